// Applying the right operand of `|>` to the left one.
#include "core/ast/expression/binary/pipe_node.h"

#include "core/ast/lambda/apply_vm_function_nodes.h"

namespace vyl::core::ast::expression::binary {

Value PipeNode::executeGeneric(VmFrame& frame) {
  Value left = leftNode_->executeGeneric(frame);
  Value right = rightNode_->executeGeneric(frame);
  auto* function = right.dyn<runtime::VmFunction>();
  if (!function) fallback(left, right);
  // The call is recorded at this node, so a stack trace points at the `|>` expression.
  return lambda::applyFunction<1>(this, function, {&left});
}

}  // namespace vyl::core::ast::expression::binary
