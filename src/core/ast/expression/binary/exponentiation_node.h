// `ExponentiationNode`: the operator `**`.
#pragma once

#include "core/ast/expression/binary/binary_expression_node.h"
#include "core/util/fdlibm_pow.h"

namespace vyl::core::ast::expression::binary {

// An Int raised to a non-negative Int is the exact Int power, or "Integer overflow."; every
// other number power is the double power function whose results are fixed bit for bit (an Int
// converted to the nearest double first, so an Int base with a negative Int exponent gives a
// Float). A duration or a data size raised to a number raises its magnitude, keeping its unit.
class ExponentiationNode final : public TypedBinaryNode<ExponentiationNode> {
 public:
  using TypedBinaryNode::TypedBinaryNode;
  const char* getShortName() const override { return "**"; }

  Value opIntInt(int64_t base, int64_t exponent) const {
    if (exponent < 0) return Value::ofFloat(util::fdlibmPow(static_cast<double>(base), static_cast<double>(exponent)));
    return Value::ofInt(intPower(base, exponent));
  }
  double opIntFloat(int64_t base, double exponent) const { return util::fdlibmPow(static_cast<double>(base), exponent); }
  double opFloatInt(double base, int64_t exponent) const { return util::fdlibmPow(base, static_cast<double>(exponent)); }
  double opFloatFloat(double base, double exponent) const { return util::fdlibmPow(base, exponent); }
  Value evalValues(const Value& left, const Value& right);

 private:
  // The exact power for an exponent >= 0. Its overflow error carries no location of its own.
  static int64_t intPower(int64_t base, int64_t exponent);
};

}  // namespace vyl::core::ast::expression::binary
