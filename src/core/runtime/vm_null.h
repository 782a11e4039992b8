// `VmNull`: a null that carries a default value (the plain null lives inline in `Value`).
#pragma once

#include "core/runtime/vm_value.h"

namespace vyl::core::runtime {

// The default is what an object literal amends when its parent is this null. Every null
// without a default is the plain null, `Value::null()`; all nulls are equal and hash to 0.
class VmNull final : public VmValue {
 public:
  static constexpr HeapKind kKind = HeapKind::Null;

  // The plain null for an absent default, else a null carrying it.
  static Value withDefault(Value defaultValue);
  // The plain null for the absent value, else the value itself.
  static Value lift(Value value) { return value.isAbsent() ? Value::null() : std::move(value); }
  // The default of any null value: the carried default, or for the plain null the shared
  // empty `Dynamic` of the current context.
  static Value getDefaultValue(const Value& nullValue);

  const Value& defaultValue() const { return defaultValue_; }

  bool equals(const Value& other) override { return other.isNull(); }
  int32_t hashCode() override { return 0; }
  std::u16string toString() override { return u"null"; }
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  void force(bool) override {}
  VmClass* getVmClass() const override;

 private:
  explicit VmNull(Value defaultValue) : VmValue(kKind), defaultValue_(std::move(defaultValue)) {}
  Value defaultValue_;
};

}  // namespace vyl::core::runtime
