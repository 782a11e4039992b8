// The natural order of comparable values.
#include "core/stdlib/base/value_order.h"

#include "core/runtime/vm_class.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::stdlib::base {

using runtime::VmDataSize;
using runtime::VmDuration;

bool ValueOrder::compare(const ExternalMemberNode& node, const Value& a, const Value& b, bool greater) {
  auto order = [&](auto x, auto y) { return greater ? y < x : x < y; };
  if (a.isString() && b.isString()) return order(a.asString()->compare(*b.asString()), 0);
  if (a.isInt() && b.isInt()) return order(a.asInt(), b.asInt());
  if ((a.isInt() || a.isFloat()) && (b.isInt() || b.isFloat())) {
    double x = a.isInt() ? static_cast<double>(a.asInt()) : a.asFloat();
    double y = b.isInt() ? static_cast<double>(b.asInt()) : b.asFloat();
    return order(x, y);
  }
  if (auto* d = a.dyn<VmDuration>()) {
    if (auto* e = b.dyn<VmDuration>()) return order(d->compareTo(*e), 0);
  }
  if (auto* d = a.dyn<VmDataSize>()) {
    if (auto* e = b.dyn<VmDataSize>()) return order(d->compareTo(*e), 0);
  }
  auto classOf = [](const Value& v) {
    runtime::VmClass* c = runtime::VmUtils::getClass(v);
    return c ? Value::ofHeap(c) : Value::null();
  };
  throw node.exceptionBuilder()
      .evalError("operatorNotDefined2", {greater ? ">" : "<", classOf(a), classOf(b)})
      .withProgramValue("Left operand", a)
      .withProgramValue("Right operand", b)
      .build();
}

}  // namespace vyl::core::stdlib::base
