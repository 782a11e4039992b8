// Applying function values: `applyToList` and the `apply` methods of `Function0` to `Function5`.
#include "core/stdlib/base/function_nodes.h"

#include "core/ast/node_arena.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/vm_list.h"

namespace vyl::core::stdlib::base {

using ast::makeNode;
using runtime::VmFunction;

// Receiver and list are both evaluated, in that order, before either type is checked, because the
// fallback needs both values.
Value FunctionNodes::applyToList::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value argumentList = arg1Node_->executeGeneric(frame);
  auto* function = receiver.dyn<VmFunction>();
  auto* list = argumentList.dyn<runtime::VmList>();
  if (!function || !list) fallback(receiver, argumentList);
  std::vector<Value> args;
  // The two extra slots are for the function's `this` value and the function itself. A list of 3
  // elements therefore makes 5 arguments.
  args.reserve(static_cast<size_t>(list->getLength()) + 2);
  // The order is fixed: `this` value, function, then the list elements from index 0. An empty list
  // leaves just the first two.
  args.push_back(function->getThisValue());
  args.push_back(receiver);
  for (int64_t i = 0; i < list->getLength(); ++i) args.push_back(list->get(i));
  // The count passed on includes the two leading values. No comparison with the function's
  // parameter count is made here.
  return ast::callRoot(function->getCallTarget(), args.data(), static_cast<uint32_t>(args.size()), this);
}

// The apply node is created and adopted once, when this node is built, so repeated executions go
// through the same child node and not a new one each time.
Function0Nodes::apply::apply(ExpressionNode* r)
    : ExternalMethod0Node(r), applyLambdaNode_(adopt(makeNode<ast::lambda::ApplyVmFunction0Node>())) {}
Value Function0Nodes::apply::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* f = receiver.dyn<VmFunction>();
  // With no arguments there is just the receiver to report, hence `unsupported` where the versions
  // with arguments use `fallback`.
  if (!f) unsupported(receiver);
  // Unlike `applyToList`, no argument array is built here; the apply node takes the function
  // directly.
  return applyLambdaNode_->execute(f);
}

Function1Nodes::apply::apply(ExpressionNode* r, ExpressionNode* p1)
    : ExternalMethod1Node(r, p1), applyLambdaNode_(adopt(makeNode<ast::lambda::ApplyVmFunction1Node>())) {}
Value Function1Nodes::apply::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value a1 = arg1Node_->executeGeneric(frame);
  auto* f = receiver.dyn<VmFunction>();
  // The test comes after the argument has been evaluated, so an error raised by the argument
  // expression appears before a complaint about the receiver's type.
  if (!f) fallback(receiver, a1);
  return applyLambdaNode_->execute(f, a1);
}

Function2Nodes::apply::apply(ExpressionNode* r, ExpressionNode* p1, ExpressionNode* p2)
    : ExternalMethod2Node(r, p1, p2), applyLambdaNode_(adopt(makeNode<ast::lambda::ApplyVmFunction2Node>())) {}
Value Function2Nodes::apply::executeGeneric(VmFrame& frame) {
  // Evaluation runs from left to right, receiver first. Changing the order would change which
  // error or side effect is seen first.
  Value receiver = receiverNode_->executeGeneric(frame);
  Value a1 = arg1Node_->executeGeneric(frame);
  Value a2 = arg2Node_->executeGeneric(frame);
  auto* f = receiver.dyn<VmFunction>();
  if (!f) fallback(receiver, a1, a2);
  // Arguments go on in the order they were written; their own types are not looked at in this
  // method.
  return applyLambdaNode_->execute(f, a1, a2);
}

Function3Nodes::apply::apply(ExpressionNode* r, ExpressionNode* p1, ExpressionNode* p2, ExpressionNode* p3)
    : ExternalMethod3Node(r, p1, p2, p3), applyLambdaNode_(adopt(makeNode<ast::lambda::ApplyVmFunction3Node>())) {}
Value Function3Nodes::apply::executeGeneric(VmFrame& frame) {
  // Each value is kept in a local, so the fallback and the call see the same results and no
  // expression is evaluated twice.
  Value receiver = receiverNode_->executeGeneric(frame);
  Value a1 = arg1Node_->executeGeneric(frame);
  Value a2 = arg2Node_->executeGeneric(frame);
  Value a3 = arg3Node_->executeGeneric(frame);
  auto* f = receiver.dyn<VmFunction>();
  if (!f) fallback(receiver, a1, a2, a3);
  return applyLambdaNode_->execute(f, a1, a2, a3);
}

// The base class takes the receiver and the four argument nodes; the apply node is the one child
// this class adds itself.
Function4Nodes::apply::apply(ExpressionNode* r, ExpressionNode* p1, ExpressionNode* p2, ExpressionNode* p3,
                             ExpressionNode* p4)
    : ExternalMethod4Node(r, p1, p2, p3, p4),
      applyLambdaNode_(adopt(makeNode<ast::lambda::ApplyVmFunction4Node>())) {}
Value Function4Nodes::apply::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value a1 = arg1Node_->executeGeneric(frame);
  Value a2 = arg2Node_->executeGeneric(frame);
  Value a3 = arg3Node_->executeGeneric(frame);
  Value a4 = arg4Node_->executeGeneric(frame);
  auto* f = receiver.dyn<VmFunction>();
  // All four arguments are handed over with the receiver, so the fallback has the full call to
  // work with.
  if (!f) fallback(receiver, a1, a2, a3, a4);
  return applyLambdaNode_->execute(f, a1, a2, a3, a4);
}

Function5Nodes::apply::apply(ExpressionNode* r, ExpressionNode* p1, ExpressionNode* p2, ExpressionNode* p3,
                             ExpressionNode* p4, ExpressionNode* p5)
    : ExternalMethod5Node(r, p1, p2, p3, p4, p5),
      applyLambdaNode_(adopt(makeNode<ast::lambda::ApplyVmFunction5Node>())) {}
// Follows the same steps as the smaller arities: evaluate everything, check the receiver, then
// delegate. A change to one of these methods most likely belongs in its siblings too.
Value Function5Nodes::apply::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value a1 = arg1Node_->executeGeneric(frame);
  Value a2 = arg2Node_->executeGeneric(frame);
  Value a3 = arg3Node_->executeGeneric(frame);
  Value a4 = arg4Node_->executeGeneric(frame);
  Value a5 = arg5Node_->executeGeneric(frame);
  auto* f = receiver.dyn<VmFunction>();
  if (!f) fallback(receiver, a1, a2, a3, a4, a5);
  return applyLambdaNode_->execute(f, a1, a2, a3, a4, a5);
}

}  // namespace vyl::core::stdlib::base
