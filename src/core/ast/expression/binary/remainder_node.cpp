// The cases of `%` on durations and data sizes.
#include "core/ast/expression/binary/remainder_node.h"

#include "core/runtime/vm_data_size.h"

namespace vyl::core::ast::expression::binary {

// Two numbers go to evalNumbers, and only a numeric divisor is accepted for a duration or data
// size. A duration % a duration, or a number % a duration, therefore ends in fallback.
Value RemainderNode::evalValues(const Value& left, const Value& right) {
  if (uint32_t pair = numberPair(left, right)) return evalNumbers(pair, left, right);
  if (right.isInt() || right.isFloat()) {
    // An Int divisor is widened to double, so a magnitude above 2^53 may be rounded.
    double divisor = right.isInt() ? static_cast<double>(right.asInt()) : right.asFloat();
    if (auto* d = left.dyn<runtime::VmDuration>()) {
      flags_ |= kOtherCase;
      return Value::of(d->remainder(divisor));
    }
    if (auto* s = left.dyn<runtime::VmDataSize>()) {
      flags_ |= kOtherCase;
      return Value::of(s->remainder(divisor));
    }
  }
  fallback(left, right);
}

}  // namespace vyl::core::ast::expression::binary
