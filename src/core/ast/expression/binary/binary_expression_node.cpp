// The error of binary operators for a pair of operand kinds they do not define.
#include "core/ast/expression/binary/binary_expression_node.h"

#include <typeinfo>

#include "core/ast/expression/literal/scalar_literal_nodes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::binary {

runtime::MessageArgument classArgument(const Value& value) {
  runtime::VmClass* clazz = runtime::VmUtils::getClass(value);
  // Without a class the message still gets an argument to show.
  if (!clazz) return runtime::MessageArgument("?");
  return runtime::MessageArgument(Value::ofHeap(clazz));
}

// Only builds the exception; throwing it is left to the caller, as `fallback` does.
runtime::VmException operatorNotDefined(runtime::VmExceptionBuilder builder, const char* op, const Value& left,
                                        const Value& right) {
  return builder.evalError("operatorNotDefined2", {op, classArgument(left), classArgument(right)})
      .withProgramValue("Left operand", left)
      .withProgramValue("Right operand", right)
      .build();
}

// Must run whenever `rightNode_` changes, because `typed` uses `rightInt_` without evaluating the
// node. For `n + 1` it stores true and 1; a null or any other node class stores false and 0.
void BinaryOperandsNode::noteRightOperand() {
  // The literal's class is final: its exact type tells, without a cast's search.
  rightIsIntLiteral_ = rightNode_ && typeid(*rightNode_) == typeid(literal::IntLiteralNode);
  rightInt_ = rightIsIntLiteral_ ? static_cast<const literal::IntLiteralNode*>(rightNode_)->getValue().asInt() : 0;
}

void BinaryExpressionNode::fallback(const Value& left, const Value& right) {
  // Set before the throw so that it lasts: a node with `kIntInt` then holds 1 + 64 = 65, which
  // matches no typed case in `run`, and later runs read generically.
  flags_ |= kFallback;
  throw operatorNotDefined(exceptionBuilder(), getShortName(), left, right);
}

// Reached from `AdditionNode::opIntInt`, for example on 9223372036854775807 + 1.
void BinaryExpressionNode::integerOverflow() const {
  throw exceptionBuilder().evalError("integerOverflow").build();
}

void BinaryExpressionNode::divisionByZero() const {
  throw exceptionBuilder().evalError("divisionByZero").build();
}

}  // namespace vyl::core::ast::expression::binary
