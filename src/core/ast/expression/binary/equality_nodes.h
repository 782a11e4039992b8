// `EqualNode` and `NotEqualNode`: `a == b` and `a != b` over any two values.
#pragma once

#include "core/ast/expression/binary/binary_expression_node.h"

namespace vyl::core::ast::expression::binary {

// Any two values may be compared: values of kinds that cannot be equal are unequal, so neither
// operator raises an error of its own. `!=` is the negation of `==` for every pair, NaN
// included. Numbers compare as numbers (an Int is converted to the nearest Float when it meets a
// Float; IEEE equality, so NaN equals nothing and 0.0 equals -0.0), Strings by code units,
// Booleans by truth value, and two values of one value class by that class's own equality (which
// forces objects completely, so a member error of either object propagates).
template <bool kNegated>
class EqualityNode : public TypedBinaryNode<EqualityNode<kNegated>, BinaryOperandsNode> {
 public:
  using TypedBinaryNode<EqualityNode<kNegated>, BinaryOperandsNode>::TypedBinaryNode;

  // True when the two values are of kinds that never compare equal: a number with anything
  // but a number, or two values of different classes.
  static bool isIncompatibleTypes(const Value& left, const Value& right);
  // `==` of two values.
  static bool equals(const Value& left, const Value& right);

  bool opIntInt(int64_t l, int64_t r) const { return (l == r) != kNegated; }
  bool opIntFloat(int64_t l, double r) const { return (static_cast<double>(l) == r) != kNegated; }
  bool opFloatInt(double l, int64_t r) const { return (l == static_cast<double>(r)) != kNegated; }
  bool opFloatFloat(double l, double r) const { return (l == r) != kNegated; }
  bool opBooleanBoolean(bool l, bool r) const { return (l == r) != kNegated; }
  Value evalValues(const Value& left, const Value& right);
};

class EqualNode final : public EqualityNode<false> {
 public:
  using EqualityNode::EqualityNode;
  const char* getShortName() const override { return "=="; }
};

class NotEqualNode final : public EqualityNode<true> {
 public:
  using EqualityNode::EqualityNode;
  const char* getShortName() const override { return "!="; }
};

extern template class EqualityNode<false>;
extern template class EqualityNode<true>;

}  // namespace vyl::core::ast::expression::binary
