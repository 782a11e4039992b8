// `AdditionNode`: the operator `+`.
#pragma once

#include "core/ast/expression/binary/binary_expression_node.h"

namespace vyl::core::ast::expression::binary {

// Adds numbers (an Int sum is overflow-checked; an Int meeting a Float is converted to the
// nearest Float), concatenates Strings, Lists and Sets (the result has the left operand's
// kind) and Bytes, merges Maps (a shared key keeps its left position and takes the right
// value), and adds two durations or two data sizes in the larger of their units.
class AdditionNode final : public TypedBinaryNode<AdditionNode> {
 public:
  using TypedBinaryNode::TypedBinaryNode;
  const char* getShortName() const override { return "+"; }

  int64_t opIntInt(int64_t left, int64_t right) const {
    int64_t sum;
    if (__builtin_add_overflow(left, right, &sum)) [[unlikely]] integerOverflow();
    return sum;
  }
  double opIntFloat(int64_t left, double right) const { return static_cast<double>(left) + right; }
  double opFloatInt(double left, int64_t right) const { return left + static_cast<double>(right); }
  double opFloatFloat(double left, double right) const { return left + right; }
  Value evalValues(const Value& left, const Value& right);
};

}  // namespace vyl::core::ast::expression::binary
