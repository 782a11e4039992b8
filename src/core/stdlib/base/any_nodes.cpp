// The members of `Any`.
#include "core/stdlib/base/any_nodes.h"

#include "core/ast/node_arena.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_value.h"

namespace vyl::core::stdlib::base {

using runtime::HeapKind;

// Implements the members common to all values: class lookup, conversion to text and the
// null-guarded call of a function. Each node evaluates its receiver first and then its argument,
// if it has one. Class lookup and the function call are delegated to child nodes that the
// constructors create and adopt.
AnyNodes::getClass::getClass(ExpressionNode* receiverNode)
    : ExternalMethod0Node(receiverNode), receiverClassNode_(adopt(ast::makeNode<ast::internal::GetClassNode>())) {}

Value AnyNodes::getClass::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  return Value::ofHeap(receiverClassNode_->executeWith(frame, receiver));
}

Value AnyNodes::toString::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  if (receiver.isString()) return receiver;
  if (receiver.isObject()) {
    // These kinds are forced before `valueToString` reads them; other heap values go to it as they
    // are.
    switch (receiver.heap()->heapKind()) {
      case HeapKind::Typed:
      case HeapKind::Dynamic:
      case HeapKind::Listing:
      case HeapKind::Mapping:
      case HeapKind::Pair:
        runtime::forceValue(receiver, true);  // an undefined member is skipped, any other error passes
        break;
      default:
        break;
    }
  }
  return Value::ofString(runtime::VmString::create(runtime::valueToString(receiver)));
}

AnyNodes::ifNonNull::ifNonNull(ExpressionNode* receiverNode, ExpressionNode* transformNode)
    : ExternalMethod1Node(receiverNode, transformNode),
      applyLambdaNode_(adopt(ast::makeNode<ast::lambda::ApplyVmFunction1Node>())) {}

Value AnyNodes::ifNonNull::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value transform = arg1Node_->executeGeneric(frame);
  auto* function = transform.dyn<runtime::VmFunction>();
  // Checked ahead of the null test, so a transform that is not a function reaches the fallback
  // even when the receiver is null.
  if (!function) fallback(receiver, transform);
  if (receiver.isNull()) return receiver;
  return applyLambdaNode_->execute(function, receiver);
}

}  // namespace vyl::core::stdlib::base
