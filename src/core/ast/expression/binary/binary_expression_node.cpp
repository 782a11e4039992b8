// The error of binary operators for a pair of operand kinds they do not define.
#include "core/ast/expression/binary/binary_expression_node.h"

#include "core/runtime/vm_class.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::binary {

runtime::MessageArgument classArgument(const Value& value) {
  runtime::VmClass* clazz = runtime::VmUtils::getClass(value);
  if (!clazz) return runtime::MessageArgument("?");
  return runtime::MessageArgument(Value::ofHeap(clazz));
}

void BinaryExpressionNode::fallback(const Value& left, const Value& right) {
  flags_ |= kFallback;
  throw exceptionBuilder()
      .evalError("operatorNotDefined2", {getShortName(), classArgument(left), classArgument(right)})
      .withProgramValue("Left operand", left)
      .withProgramValue("Right operand", right)
      .build();
}

void BinaryExpressionNode::integerOverflow() const {
  throw exceptionBuilder().evalError("integerOverflow").build();
}

void BinaryExpressionNode::divisionByZero() const {
  throw exceptionBuilder().evalError("divisionByZero").build();
}

}  // namespace vyl::core::ast::expression::binary
