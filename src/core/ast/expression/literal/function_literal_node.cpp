// Function literals.
#include "core/ast/expression/literal/function_literal_node.h"

#include "core/ast/internal/node_tree.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::literal {

// Turns a function literal into a new function value for the given frame, resolving its signature
// and its `this` slot lazily and reusing them from then on.
Value FunctionLiteralNode::executeGeneric(VmFrame& frame) {
  if (!functionNode_) {
    member::FunctionNode* resolved = unresolvedFunctionNode_->execute(frame);
    // The slot is found once, in the descriptor of the enclosing root, because every later
    // evaluation reads it directly.
    if (isCustomThisScope_) {
      VylRootNode* root = internal::enclosingRootNode(this);
      if (!root) throw exceptionBuilder().bug("Function literal outside any root node.").build();
      customThisSlot_ = runtime::VmUtils::findCustomThisSlot(root->frameDescriptor());
    }
    functionNode_ = resolved;  // only once resolution has fully succeeded
  }
  // An unresolved slot would still be -1 here, so this must follow the block above.
  Value thisValue = isCustomThisScope_ ? frame.auxiliarySlot(customThisSlot_) : frame.receiver();
  return Value::of(runtime::VmFunction::create(runtime::Ref<VmFrame>(&frame), std::move(thisValue),
                                               functionNode_->paramCount(), functionNode_));
}

}  // namespace vyl::core::ast::expression::literal
