// The cases of `-` beyond numbers.
#include "core/ast/expression/binary/subtraction_node.h"

#include "core/runtime/vm_data_size.h"

namespace vyl::core::ast::expression::binary {

Value SubtractionNode::evalValues(const Value& left, const Value& right) {
  if (uint32_t pair = numberPair(left, right)) return evalNumbers(pair, left, right);
  // The right operand must be of the left one's kind. A duration minus a data size, or either
  // minus a plain number, matches no inner test and drops to fallback.
  if (auto* l = left.dyn<runtime::VmDuration>()) {
    if (auto* r = right.dyn<runtime::VmDuration>()) {
      // Recorded only once both operands have matched, so a failing pair does not mark this case.
      flags_ |= kOtherCase;
      return Value::of(l->subtract(*r));
    }
  } else if (auto* l = left.dyn<runtime::VmDataSize>()) {
    if (auto* r = right.dyn<runtime::VmDataSize>()) {
      flags_ |= kOtherCase;
      return Value::of(l->subtract(*r));
    }
  }
  fallback(left, right);
}

}  // namespace vyl::core::ast::expression::binary
