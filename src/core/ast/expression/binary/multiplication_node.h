// `MultiplicationNode`: the operator `*`.
#pragma once

#include "core/ast/expression/binary/binary_expression_node.h"

namespace vyl::core::ast::expression::binary {

// Multiplies numbers (an Int product is overflow-checked) and scales a duration or a data size
// by a number on either side, keeping its unit. Nothing else: no repetition of strings or
// collections, no product of two unit values.
class MultiplicationNode final : public TypedBinaryNode<MultiplicationNode> {
 public:
  using TypedBinaryNode::TypedBinaryNode;
  const char* getShortName() const override { return "*"; }

  int64_t opIntInt(int64_t left, int64_t right) const {
    int64_t product;
    if (__builtin_mul_overflow(left, right, &product)) [[unlikely]] integerOverflow();
    return product;
  }
  double opIntFloat(int64_t left, double right) const { return static_cast<double>(left) * right; }
  double opFloatInt(double left, int64_t right) const { return left * static_cast<double>(right); }
  double opFloatFloat(double left, double right) const { return left * right; }
  Value evalValues(const Value& left, const Value& right);
};

}  // namespace vyl::core::ast::expression::binary
