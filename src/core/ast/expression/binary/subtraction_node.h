// `SubtractionNode`: the binary operator `-`.
#pragma once

#include "core/ast/expression/binary/binary_expression_node.h"

namespace vyl::core::ast::expression::binary {

// Subtracts numbers (an Int difference is overflow-checked) and two durations or two data
// sizes, answering in the larger of their units.
class SubtractionNode final : public TypedBinaryNode<SubtractionNode> {
 public:
  using TypedBinaryNode::TypedBinaryNode;
  const char* getShortName() const override { return "-"; }

  int64_t opIntInt(int64_t left, int64_t right) const {
    int64_t difference;
    if (__builtin_sub_overflow(left, right, &difference)) [[unlikely]] integerOverflow();
    return difference;
  }
  double opIntFloat(int64_t left, double right) const { return static_cast<double>(left) - right; }
  double opFloatInt(double left, int64_t right) const { return left - static_cast<double>(right); }
  double opFloatFloat(double left, double right) const { return left - right; }
  Value evalValues(const Value& left, const Value& right);
};

}  // namespace vyl::core::ast::expression::binary
