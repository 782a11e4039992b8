// `&&`, `||` and `??`.
#include "core/ast/expression/binary/short_circuiting_nodes.h"

#include "core/runtime/vm_class.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::binary {

namespace {

runtime::MessageArgument classArgument(const Value& v) {
  runtime::VmClass* c = runtime::VmUtils::getClass(v);
  return c ? runtime::MessageArgument(Value::ofHeap(c)) : runtime::MessageArgument("?");
}

}  // namespace

runtime::VmException ShortCircuitingExpressionNode::operatorNotDefined(const Value& left) const {
  return exceptionBuilder()
      .evalError("operatorNotDefinedLeft", {getShortName(), classArgument(left)})
      .withProgramValue("Left operand", left)
      .build();
}

runtime::VmException ShortCircuitingExpressionNode::operatorNotDefined(const Value& left, const Value& right) const {
  return exceptionBuilder()
      .evalError("operatorNotDefined2", {getShortName(), classArgument(left), classArgument(right)})
      .withProgramValue("Left operand", left)
      .withProgramValue("Right operand", right)
      .build();
}

bool LogicalAndNode::executeBoolean(VmFrame& frame) {
  bool left;
  try {
    left = leftNode_->executeBoolean(frame);
  } catch (const UnexpectedResultException& e) {
    fallback(e.result);
  }
  if (!left) return false;
  try {
    return rightNode_->executeBoolean(frame);
  } catch (const UnexpectedResultException& e) {
    throw operatorNotDefined(Value::ofBoolean(true), e.result);
  }
}

bool LogicalOrNode::executeBoolean(VmFrame& frame) {
  bool left;
  try {
    left = leftNode_->executeBoolean(frame);
  } catch (const UnexpectedResultException& e) {
    fallback(e.result);
  }
  if (left) return true;
  try {
    return rightNode_->executeBoolean(frame);
  } catch (const UnexpectedResultException& e) {
    throw operatorNotDefined(Value::ofBoolean(false), e.result);
  }
}

Value NullCoalescingNode::executeGeneric(VmFrame& frame) {
  Value left = leftNode_->executeGeneric(frame);
  if (left.isNull()) return rightNode_->executeGeneric(frame);
  return left;
}

}  // namespace vyl::core::ast::expression::binary
