// `RemainderNode`: the operator `%`.
#pragma once

#include <cmath>

#include "core/ast/expression/binary/binary_expression_node.h"

namespace vyl::core::ast::expression::binary {

// The remainder of a division whose quotient is truncated toward zero, so it takes the sign of
// the left operand. Two Ints give an Int ("Division by zero." for a zero divisor; the minimum
// Int % -1 is 0); any mix with a Float gives the exact Float remainder (NaN for a zero divisor,
// never an error). A duration or data size % a number keeps its unit.
class RemainderNode final : public TypedBinaryNode<RemainderNode> {
 public:
  using TypedBinaryNode::TypedBinaryNode;
  const char* getShortName() const override { return "%"; }

  int64_t opIntInt(int64_t left, int64_t right) const {
    if (right == 0) [[unlikely]] divisionByZero();
    return right == -1 ? 0 : left % right;  // the minimum Int % -1 would trap
  }
  double opIntFloat(int64_t left, double right) const { return std::fmod(static_cast<double>(left), right); }
  double opFloatInt(double left, int64_t right) const { return std::fmod(left, static_cast<double>(right)); }
  double opFloatFloat(double left, double right) const { return std::fmod(left, right); }
  Value evalValues(const Value& left, const Value& right);
};

}  // namespace vyl::core::ast::expression::binary
