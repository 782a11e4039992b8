// `DivisionNode`: the operator `/`.
#pragma once

#include "core/ast/expression/binary/binary_expression_node.h"

namespace vyl::core::ast::expression::binary {

// Divides numbers, always into a Float, with IEEE results for a zero divisor (no error of its
// own); divides a duration or a data size by a number, keeping its unit; and gives the ratio of
// two durations or two data sizes as a Float, the smaller unit converted into the larger first.
class DivisionNode final : public TypedBinaryNode<DivisionNode> {
 public:
  using TypedBinaryNode::TypedBinaryNode;
  const char* getShortName() const override { return "/"; }

  double opIntInt(int64_t left, int64_t right) const { return static_cast<double>(left) / static_cast<double>(right); }
  double opIntFloat(int64_t left, double right) const { return static_cast<double>(left) / right; }
  double opFloatInt(double left, int64_t right) const { return left / static_cast<double>(right); }
  double opFloatFloat(double left, double right) const { return left / right; }
  Value evalValues(const Value& left, const Value& right);
};

}  // namespace vyl::core::ast::expression::binary
