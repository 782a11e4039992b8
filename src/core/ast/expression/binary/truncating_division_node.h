// `TruncatingDivisionNode`: the operator `~/`.
#pragma once

#include "core/ast/expression/binary/binary_expression_node.h"

namespace vyl::core::ast::expression::binary {

// The quotient truncated toward zero, as an Int. Two Ints: "Division by zero." for a zero
// divisor (tested first), "Integer overflow." for the minimum Int ~/ -1. Any mix with a Float:
// the Float quotient truncated, where a NaN or infinite quotient and one outside the Int range
// are errors naming the quotient. A duration or data size ~/ a number keeps its unit (with a
// whole amount); two durations or two data sizes give the Int count, the smaller unit converted
// into the larger first.
class TruncatingDivisionNode final : public TypedBinaryNode<TruncatingDivisionNode> {
 public:
  using TypedBinaryNode::TypedBinaryNode;
  const char* getShortName() const override { return "~/"; }

  int64_t opIntInt(int64_t left, int64_t right) const {
    if (right == 0) [[unlikely]] divisionByZero();
    if (right == -1 && left == INT64_MIN) [[unlikely]] integerOverflow();
    return left / right;
  }
  int64_t opIntFloat(int64_t left, double right) const { return truncatingDivide(static_cast<double>(left), right); }
  int64_t opFloatInt(double left, int64_t right) const { return truncatingDivide(left, static_cast<double>(right)); }
  int64_t opFloatFloat(double left, double right) const { return truncatingDivide(left, right); }
  Value evalValues(const Value& left, const Value& right);

  // x / y in Float arithmetic, truncated to an Int.
  int64_t truncatingDivide(double x, double y) const;
};

}  // namespace vyl::core::ast::expression::binary
