// The cases of `*` that scale durations and data sizes.
#include "core/ast/expression/binary/multiplication_node.h"

#include "core/runtime/vm_data_size.h"

namespace vyl::core::ast::expression::binary {

namespace {

// The number as a double, for scaling; false when the value is no number.
bool asFactor(const Value& v, double& factor) {
  if (v.isInt()) {
    factor = static_cast<double>(v.asInt());
    return true;
  }
  if (v.isFloat()) {
    factor = v.asFloat();
    return true;
  }
  return false;
}

// A duration or data size scaled by `factor`, or absent when `unitValue` is neither.
Value scale(const Value& unitValue, double factor) {
  if (auto* d = unitValue.dyn<runtime::VmDuration>()) return Value::of(d->multiply(factor));
  if (auto* s = unitValue.dyn<runtime::VmDataSize>()) return Value::of(s->multiply(factor));
  return Value();
}

}  // namespace

Value MultiplicationNode::evalValues(const Value& left, const Value& right) {
  if (uint32_t pair = numberPair(left, right)) return evalNumbers(pair, left, right);
  double factor;
  Value result;
  if (asFactor(right, factor)) {
    result = scale(left, factor);
  } else if (asFactor(left, factor)) {
    result = scale(right, factor);
  }
  if (result.isAbsent()) fallback(left, right);
  flags_ |= kOtherCase;
  return result;
}

}  // namespace vyl::core::ast::expression::binary
