// The cases of `/` on durations and data sizes.
#include "core/ast/expression/binary/division_node.h"

#include "core/runtime/vm_data_size.h"

namespace vyl::core::ast::expression::binary {

namespace {

// Divides durations and data sizes once number pairs are ruled out. divideQuantity yields a
// quantity for a number divisor, a Float ratio for a divisor of the same kind, and otherwise an
// absent value that evalValues passes on to the fallback.
template <class Quantity>
Value divideQuantity(Quantity* left, const Value& right) {
  if (right.isInt()) return Value::of(left->divide(static_cast<double>(right.asInt())));
  if (right.isFloat()) return Value::of(left->divide(right.asFloat()));
  if (auto* r = right.template dyn<Quantity>()) return Value::ofFloat(left->divide(*r));
  return Value();
}

}  // namespace

Value DivisionNode::evalValues(const Value& left, const Value& right) {
  if (uint32_t pair = numberPair(left, right)) return evalNumbers(pair, left, right);
  Value result;
  if (auto* d = left.dyn<runtime::VmDuration>()) {
    result = divideQuantity(d, right);
  } else if (auto* s = left.dyn<runtime::VmDataSize>()) {
    result = divideQuantity(s, right);
  }
  // This comes before the flag is set, so a rejected pair, such as a number divided by a duration,
  // records no case.
  if (result.isAbsent()) fallback(left, right);
  flags_ |= kOtherCase;
  return result;
}

}  // namespace vyl::core::ast::expression::binary
