// The Int power and the cases of `**` on durations and data sizes.
#include "core/ast/expression/binary/exponentiation_node.h"

#include "core/runtime/vm_data_size.h"
#include "core/util/math_utils.h"
#include "core/util/numeric_error.h"

namespace vyl::core::ast::expression::binary {

int64_t ExponentiationNode::intPower(int64_t base, int64_t exponent) {
  try {
    return util::powInt(base, exponent);
  } catch (const util::NumericError& e) {
    // The numeric helpers' error as an evaluation error, without a source section.
    throw runtime::VmExceptionBuilder().evalError(e.key()).build();
  }
}

Value ExponentiationNode::evalValues(const Value& left, const Value& right) {
  if (uint32_t pair = numberPair(left, right)) return evalNumbers(pair, left, right);
  if (right.isInt() || right.isFloat()) {
    double exponent = right.isInt() ? static_cast<double>(right.asInt()) : right.asFloat();
    if (auto* d = left.dyn<runtime::VmDuration>()) {
      flags_ |= kOtherCase;
      return Value::of(d->pow(exponent));
    }
    if (auto* s = left.dyn<runtime::VmDataSize>()) {
      flags_ |= kOtherCase;
      return Value::of(s->pow(exponent));
    }
  }
  fallback(left, right);
}

}  // namespace vyl::core::ast::expression::binary
