// The members of `DataSize` and `Duration`.
#include "core/stdlib/base/unit_nodes.h"

#include "core/util/float_text.h"
#include "core/util/math_utils.h"

namespace vyl::core::stdlib::base::unit_members {

using runtime::DataSizeUnit;
using runtime::VmDataSize;
using runtime::VmDuration;

namespace {

// The pointer only selects the overload by its type and is not read. That lets `toUnit` be one
// template for both quantities.
std::optional<DataSizeUnit> parseUnit(VmDataSize*, std::u16string_view text) { return runtime::parseDataSizeUnit(text); }
std::optional<runtime::DurationUnit> parseUnit(VmDuration*, std::u16string_view text) {
  return runtime::parseDurationUnit(text);
}

}  // namespace

// A whole amount is an Int where the Int holds it exactly; anything else stays a Float.
template <class Q>
Value value(P& node, const Value& r) {
  double x = receiverAs<Q>(node, r)->getValue();
  // The range test must precede the cast, which is undefined for a double outside int64. The lower
  // bound, -2^63, is itself an Int; the upper, 2^63, is one past the largest Int and so excluded.
  // 3.0 gives Int 3, 2.5 stays a Float.
  if (util::MathUtils::isMathematicalInteger(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
    return Value::ofInt(static_cast<int64_t>(x));
  }
  return Value::ofFloat(x);
}
template <class Q>
Value unit(P& node, const Value& r) {
  return runtime::makeString(runtime::unitInfo(receiverAs<Q>(node, r)->getUnit()).symbol);
}
template <class Q>
Value isPositive(P& node, const Value& r) {
  // Zero counts as positive here, negative zero too; a NaN amount gives false.
  return Value::ofBoolean(receiverAs<Q>(node, r)->getValue() >= 0.0);
}
template <class Q>
Value toUnit(M1& node, const Value& r, const Value& unitText) {
  auto* q = r.dyn<Q>();
  // The lines below use `q` and the text without another test, so `fallback` must not return.
  if (!q || !unitText.isString()) node.fallback(r, unitText);
  auto target = parseUnit(q, unitText.asString()->view());
  if (!target) throw node.exceptionBuilder().bug("Unknown unit text.").build();
  return Value::of(q->convertTo(*target));
}
template <class Q>
Value isBetween(M2& node, const Value& r, const Value& start, const Value& end) {
  auto* q = r.dyn<Q>();
  auto* s = start.dyn<Q>();
  auto* e = end.dyn<Q>();
  if (!q || !s || !e) node.fallback(r, start, end);
  // Both ends belong to the range, so 5 lies between 5 and 10. The lower test looks for exactly
  // -1, so `compareTo` has to report "less" as -1 and not as just some negative number.
  if (q->compareTo(*s) == -1) return Value::ofBoolean(false);
  return Value::ofBoolean(q->compareTo(*e) <= 0);
}
// The header only declares the templates, so each pairing it names needs an instantiation here;
// leaving one out shows up as a link error.
template Value value<VmDataSize>(P&, const Value&);
template Value value<VmDuration>(P&, const Value&);
template Value unit<VmDataSize>(P&, const Value&);
template Value unit<VmDuration>(P&, const Value&);
template Value isPositive<VmDataSize>(P&, const Value&);
template Value isPositive<VmDuration>(P&, const Value&);
template Value toUnit<VmDataSize>(M1&, const Value&, const Value&);
template Value toUnit<VmDuration>(M1&, const Value&, const Value&);
template Value isBetween<VmDataSize>(M2&, const Value&, const Value&, const Value&);
template Value isBetween<VmDuration>(M2&, const Value&, const Value&, const Value&);

Value isBinaryUnit(P& node, const Value& r) {
  // Relies on the order of the enum: ordinal 0 belongs to both families, odd ordinals are decimal,
  // and even ones are binary.
  return Value::ofBoolean(runtime::ordinal(receiverAs<VmDataSize>(node, r)->getUnit()) % 2 == 0);
}
Value isDecimalUnit(P& node, const Value& r) {
  int o = runtime::ordinal(receiverAs<VmDataSize>(node, r)->getUnit());
  return Value::ofBoolean(o == 0 || o % 2 == 1);
}
Value toBinaryUnit(M0& node, const Value& r) {
  VmDataSize* q = receiverAs<VmDataSize>(node, r);
  int o = runtime::ordinal(q->getUnit());
  // A unit already in the binary family returns the receiver itself. Otherwise the binary partner
  // is the next ordinal, so 3 becomes 4.
  if (o == 0 || o % 2 == 0) return r;
  return Value::of(q->convertTo(static_cast<DataSizeUnit>(o + 1)));
}
Value toDecimalUnit(M0& node, const Value& r) {
  VmDataSize* q = receiverAs<VmDataSize>(node, r);
  int o = runtime::ordinal(q->getUnit());
  // Ordinal 0 has to stop here, as subtracting 1 would give -1, which is no unit. An even ordinal
  // steps back to its decimal partner: 4 becomes 3.
  if (o == 0 || o % 2 == 1) return r;
  return Value::of(q->convertTo(static_cast<DataSizeUnit>(o - 1)));
}
Value isoString(P& node, const Value& r) {
  VmDuration* d = receiverAs<VmDuration>(node, r);
  auto text = util::durationToIsoString(d->getValue(), runtime::unitInfo(d->getUnit()).factor);
  // No text means the amount has no ISO form, which is reported as an evaluation error on the
  // receiver.
  if (!text) throw node.exceptionBuilder().evalError("cannotConvertToIsoDuration", {r}).build();
  return Value::ofString(runtime::VmString::fromAscii(*text));
}

}  // namespace vyl::core::stdlib::base::unit_members
