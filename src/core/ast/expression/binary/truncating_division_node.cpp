// The Float quotient's conversion and the cases of `~/` on durations and data sizes.
#include "core/ast/expression/binary/truncating_division_node.h"

#include <cmath>

#include "core/runtime/vm_data_size.h"
#include "core/util/math_utils.h"

namespace vyl::core::ast::expression::binary {

int64_t TruncatingDivisionNode::truncatingDivide(double x, double y) const {
  double quotient = x / y;
  if (std::optional<int64_t> n = util::MathUtils::roundToLongTowardZero(quotient)) return *n;
  const char* key = std::isfinite(quotient) ? "cannotConvertLargeFloat" : "cannotConvertNonFiniteFloat";
  throw exceptionBuilder().evalError(key, {runtime::MessageArgument::program("Float", Value::ofFloat(quotient))}).build();
}

namespace {

// `~/` of a duration or data size by a number or by a value of its own kind; absent when the
// divisor is neither.
template <class Quantity>
Value divideQuantity(const TruncatingDivisionNode& node, Quantity* left, const Value& right) {
  if (right.isInt() || right.isFloat()) {
    double divisor = right.isInt() ? static_cast<double>(right.asInt()) : right.asFloat();
    int64_t amount = node.truncatingDivide(left->getValue(), divisor);
    return Value::of(Quantity::create(static_cast<double>(amount), left->getUnit()));
  }
  if (auto* r = right.template dyn<Quantity>()) {
    // Both amounts in the larger unit (converting an amount to its own unit keeps it as it is).
    if (ordinal(left->getUnit()) <= ordinal(r->getUnit()))
      return Value::ofInt(node.truncatingDivide(left->convertValueTo(r->getUnit()), r->getValue()));
    return Value::ofInt(node.truncatingDivide(left->getValue(), r->convertValueTo(left->getUnit())));
  }
  return Value();
}

}  // namespace

Value TruncatingDivisionNode::evalValues(const Value& left, const Value& right) {
  if (uint32_t pair = numberPair(left, right)) return evalNumbers(pair, left, right);
  Value result;
  if (auto* d = left.dyn<runtime::VmDuration>()) {
    result = divideQuantity(*this, d, right);
  } else if (auto* s = left.dyn<runtime::VmDataSize>()) {
    result = divideQuantity(*this, s, right);
  }
  if (result.isAbsent()) fallback(left, right);
  flags_ |= kOtherCase;
  return result;
}

}  // namespace vyl::core::ast::expression::binary
