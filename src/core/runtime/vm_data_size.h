// `VmDataSize` and `VmDuration`: an amount (a double) in a unit, with the unit arithmetic,
// total ordering, equality and hashing that both share.
#pragma once

#include <cmath>

#include "core/runtime/units.h"
#include "core/runtime/vm_value.h"

namespace vyl::core::runtime {

// The operations of data sizes and durations, over the unit enumeration `Unit`. Arithmetic is
// IEEE double arithmetic in the order written: conversion multiplies by the source factor
// first and divides by the target factor after; a binary operation on two quantities answers
// in the unit of greater ordinal. Nothing here raises an error: division by zero and the like
// give IEEE results.
template <class Unit>
class UnitQuantity : public VmValue {
 public:
  double getValue() const { return value_; }
  Unit getUnit() const { return unit_; }
  // The amount expressed in `target`. The same unit keeps the amount as it is: scaling up and
  // down by one factor can change its last bit or overflow, and then a quantity would compare
  // below itself (x < x), and x - x or x ~/ x would not be 0 and 1.
  // A finite amount whose count of bytes or nanoseconds lies past the Float range is scaled by
  // the ratio of the two units instead, so that 1.0e303.s in days is not infinite.
  double convertValueTo(Unit target) const {
    if (target == unit_) return value_;
    double from = static_cast<double>(unitInfo(unit_).factor);
    double to = static_cast<double>(unitInfo(target).factor);
    double product = from * value_;
    if (std::isinf(product) && std::isfinite(value_)) return value_ * (from / to);
    return product / to;
  }

  // -1, 0 or 1, a total order: -0.0 below +0.0, NaN equal to NaN and above everything.
  int compareTo(const UnitQuantity& other) const;
  // The amounts in the smallest unit are equal as doubles (so NaN equals nothing); where both
  // lie past the Float range, the amounts in the common unit decide.
  bool equals(const Value& other) override;
  int32_t hashCode() override;
  // The amount (a whole amount as Int digits), ".", the unit's symbol: 1.5.mb, 2.min.
  std::u16string toString() override;
  void force(bool) override {}

 protected:
  UnitQuantity(HeapKind kind, double value, Unit unit) : VmValue(kind), value_(value), unit_(unit) {}

  // The two amounts in the common unit (the greater ordinal), and that unit.
  struct Common {
    double a;
    double b;
    Unit unit;
  };
  Common common(const UnitQuantity& other) const {
    if (ordinal(unit_) <= ordinal(other.unit_)) return {convertValueTo(other.unit_), other.value_, other.unit_};
    return {value_, other.convertValueTo(unit_), unit_};
  }
  double inSmallestUnit() const { return static_cast<double>(unitInfo(unit_).factor) * value_; }

  double value_;
  Unit unit_;
};

class VmDataSize final : public UnitQuantity<DataSizeUnit> {
 public:
  static constexpr HeapKind kKind = HeapKind::DataSize;
  static Ref<VmDataSize> create(double value, DataSizeUnit unit) { return Ref<VmDataSize>(new VmDataSize(value, unit)); }

  Ref<VmDataSize> convertTo(DataSizeUnit target) const { return create(convertValueTo(target), target); }
  Ref<VmDataSize> add(const VmDataSize& other) const;
  Ref<VmDataSize> subtract(const VmDataSize& other) const;
  Ref<VmDataSize> multiply(double n) const { return create(value_ * n, unit_); }
  Ref<VmDataSize> divide(double n) const { return create(value_ / n, unit_); }
  double divide(const VmDataSize& other) const;
  // The truncated remainder, with the sign of the amount.
  Ref<VmDataSize> remainder(double n) const;
  Ref<VmDataSize> pow(double n) const;

  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  VmClass* getVmClass() const override;

 private:
  VmDataSize(double value, DataSizeUnit unit) : UnitQuantity(kKind, value, unit) {}
};

class VmDuration final : public UnitQuantity<DurationUnit> {
 public:
  static constexpr HeapKind kKind = HeapKind::Duration;
  static Ref<VmDuration> create(double value, DurationUnit unit) { return Ref<VmDuration>(new VmDuration(value, unit)); }

  // The amount in `target` (the duration's name for `convertValueTo`).
  double getValue(DurationUnit target) const { return convertValueTo(target); }
  using UnitQuantity::getValue;
  Ref<VmDuration> convertTo(DurationUnit target) const { return create(convertValueTo(target), target); }
  Ref<VmDuration> add(const VmDuration& other) const;
  Ref<VmDuration> subtract(const VmDuration& other) const;
  Ref<VmDuration> multiply(double n) const { return create(value_ * n, unit_); }
  Ref<VmDuration> divide(double n) const { return create(value_ / n, unit_); }
  double divide(const VmDuration& other) const;
  Ref<VmDuration> remainder(double n) const;
  Ref<VmDuration> pow(double n) const;

  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  VmClass* getVmClass() const override;

 private:
  VmDuration(double value, DurationUnit unit) : UnitQuantity(kKind, value, unit) {}
};

}  // namespace vyl::core::runtime
