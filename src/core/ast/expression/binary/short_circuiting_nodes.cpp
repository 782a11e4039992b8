// The logical operators and the operand-type errors of the short-circuiting operators.
#include "core/ast/expression/binary/short_circuiting_nodes.h"

#include "core/ast/expression/binary/binary_expression_node.h"

namespace vyl::core::ast::expression::binary {

void ShortCircuitingExpressionNode::fallback(const Value& left) const { throw operatorNotDefined(left); }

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

template <bool kIsOr>
bool LogicalNode<kIsOr>::eval(VmFrame& frame, bool left) {
  // kIsOr is also the left value that decides the result: with `&&` (false), a false left returns
  // at once and a true left goes on to the right operand.
  if (left == kIsOr) return left;  // false && x, true || x
  try {
    return rightNode_->executeBoolean(frame);
  } catch (UnexpectedResultException& e) {
    // e.result holds the right value already computed, so the error can show it without running
    // the operand a second time.
    throw operatorNotDefined(Value::ofBoolean(left), e.result);
  }
}

template <bool kIsOr>
bool LogicalNode<kIsOr>::executeBoolean(VmFrame& frame) {
  if (!sawOther_) {
    bool left;
    try {
      left = leftNode_->executeBoolean(frame);
    } catch (UnexpectedResultException& e) {
      // Set before fallback throws, so the next run already takes the generic path; nothing here
      // resets it.
      sawOther_ = true;
      fallback(e.result);
    }
    // Kept outside the try, so the handler above covers only the read of the left operand.
    return eval(frame, left);
  }
  Value left = leftNode_->executeGeneric(frame);
  if (!left.isBoolean()) fallback(left);
  return eval(frame, left.asBoolean());
}

// The member templates are defined in this file and the header declares these instantiations
// extern, so both must stay here for other files to link.
template class LogicalNode<false>;
template class LogicalNode<true>;

}  // namespace vyl::core::ast::expression::binary
