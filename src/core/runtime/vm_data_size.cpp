// Data sizes and durations.
#include "core/runtime/vm_data_size.h"

#include <cmath>
#include <cstring>

#include "core/runtime/base_module.h"
#include "core/util/fdlibm_pow.h"
#include "core/util/float_text.h"

namespace vyl::core::runtime {

namespace {
// Implements the arithmetic, ordering, equality, hashing and text form of amounts that carry a
// unit, once as a template and then for data sizes and durations. A binary operation first brings
// both operands into one unit through `common`, then works on plain doubles and wraps the result
// in a new object, so operands are never changed. Equality and hashing go through the smallest
// unit instead, which lets equal amounts in different units hash alike.
constexpr uint64_t kCanonicalNaN = 0x7ff8000000000000ULL;
// Gives compareTo an integer to order by when `<` and `>` both fail. Each NaN maps to one pattern,
// so sign and payload play no part. That pattern, 0x7ff8..., exceeds the 0x7ff0... of +infinity,
// while -0.0 reads as the lowest int64 and so sorts under the 0 of +0.0.
int64_t orderBits(double d) {
  if (d != d) return static_cast<int64_t>(kCanonicalNaN);
  int64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
}  // namespace

// Relies on the table being in the order of the enumeration, since the index of the matching row
// is cast to the unit. The match is exact, and an unknown symbol gives nullopt.
std::optional<DataSizeUnit> parseDataSizeUnit(std::u16string_view symbol) {
  for (int i = 0; i < static_cast<int>(std::size(kDataSizeUnits)); ++i)
    if (kDataSizeUnits[i].symbol == symbol) return static_cast<DataSizeUnit>(i);
  return std::nullopt;
}

std::optional<DurationUnit> parseDurationUnit(std::u16string_view symbol) {
  for (int i = 0; i < static_cast<int>(std::size(kDurationUnits)); ++i)
    if (kDurationUnits[i].symbol == symbol) return static_cast<DurationUnit>(i);
  return std::nullopt;
}

template <class Unit>
int UnitQuantity<Unit>::compareTo(const UnitQuantity& other) const {
  Common c = common(other);
  if (c.a < c.b) return -1;
  if (c.a > c.b) return 1;
  // Reached only when the amounts are equal or at least one is NaN, so the bits need not order
  // ordinary unequal numbers.
  int64_t x = orderBits(c.a);
  int64_t y = orderBits(c.b);
  return x == y ? 0 : (x < y ? -1 : 1);
}

template <class Unit>
bool UnitQuantity<Unit>::equals(const Value& other) {
  if (other.heap() == this) return true;
  // This check also keeps a data size from equalling a duration, and the cast below depends on it.
  if (!other.isKind(heapKind())) return false;
  const auto& o = *static_cast<const UnitQuantity*>(other.as<VmValue>());
  double a = inSmallestUnit();
  if (a != o.inSmallestUnit()) return false;
  // A finite count is decisive. Two infinite counts may stem from different amounts, so they need
  // the second comparison.
  if (!std::isinf(a)) return true;
  // Both counts overflowed (equal amounts hash alike: both hash the infinite count).
  Common c = common(o);
  return c.a == c.b;
}

template <class Unit>
int32_t UnitQuantity<Unit>::hashCode() {
  double x = inSmallestUnit();
  if (x == 0) x = 0.0;  // both zeros hash alike, as they are equal
  return hashDouble(x);
}

template <class Unit>
std::u16string UnitQuantity<Unit>::toString() {
  char amount[util::kFloatTextCapacity];
  size_t n = util::formatUnitAmount(value_, amount);
  // Widens the digits one char at a time, using the returned length rather than a terminator.
  std::u16string text(amount, amount + n);
  text += u'.';
  text += unitInfo(unit_).symbol;
  return text;
}

// The member templates are defined in this source file, so these instantiations supply the code
// that other files link against.
template class UnitQuantity<DataSizeUnit>;
template class UnitQuantity<DurationUnit>;

Ref<VmDataSize> VmDataSize::add(const VmDataSize& other) const {
  Common c = common(other);
  return create(c.a + c.b, c.unit);
}
Ref<VmDataSize> VmDataSize::subtract(const VmDataSize& other) const {
  Common c = common(other);
  return create(c.a - c.b, c.unit);
}
// The units cancel, so the result is a bare ratio and not a data size.
double VmDataSize::divide(const VmDataSize& other) const {
  Common c = common(other);
  return c.a / c.b;
}
// The unit plays no part in the calculation: an amount of -7.5 with n = 2 leaves -1.5 in the same
// unit.
Ref<VmDataSize> VmDataSize::remainder(double n) const { return create(std::fmod(value_, n), unit_); }
Ref<VmDataSize> VmDataSize::pow(double n) const { return create(util::fdlibmPow(value_, n), unit_); }
void VmDataSize::accept(VmValueVisitor& visitor) { visitor.visitDataSize(this); }
Value VmDataSize::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertDataSize(this, path);
}
VmClass* VmDataSize::getVmClass() const { return baseClass(BaseModule::ClassId::DataSize); }

Ref<VmDuration> VmDuration::add(const VmDuration& other) const {
  Common c = common(other);
  return create(c.a + c.b, c.unit);
}
Ref<VmDuration> VmDuration::subtract(const VmDuration& other) const {
  Common c = common(other);
  return create(c.a - c.b, c.unit);
}
double VmDuration::divide(const VmDuration& other) const {
  Common c = common(other);
  return c.a / c.b;
}
Ref<VmDuration> VmDuration::remainder(double n) const { return create(std::fmod(value_, n), unit_); }
Ref<VmDuration> VmDuration::pow(double n) const { return create(util::fdlibmPow(value_, n), unit_); }
void VmDuration::accept(VmValueVisitor& visitor) { visitor.visitDuration(this); }
Value VmDuration::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertDuration(this, path);
}
VmClass* VmDuration::getVmClass() const { return baseClass(BaseModule::ClassId::Duration); }

}  // namespace vyl::core::runtime
