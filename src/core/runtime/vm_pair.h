// `VmPair`: the value of the base module's class `Pair`.
#pragma once

#include "core/runtime/vm_value.h"

namespace vyl::core::runtime {

class VmPair final : public VmValue {
 public:
  static constexpr HeapKind kKind = HeapKind::Pair;

  static Ref<VmPair> create(Value first, Value second) {
    return Ref<VmPair>(new VmPair(std::move(first), std::move(second)));
  }

  const Value& getFirst() const { return first_; }
  const Value& getSecond() const { return second_; }

  // Component-wise, first then second; nothing is forced here.
  bool equals(const Value& other) override;
  // 31 * hash(first) + hash(second), kept once computed: the components never change, and a
  // pair built of pairs that share their components (`Pair(p, p)`, again and again) would
  // otherwise hash each shared component once per path to it, exponentially many times.
  int32_t hashCode() override;
  std::u16string toString() override;
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  // Forces both components; a failed force is retried in full.
  void force(bool allowUndefinedValues) override;
  VmClass* getVmClass() const override;

  // Iteration yields `first`, then `second`.
  class Iterator {
   public:
    explicit Iterator(const VmPair* pair) : pair_(pair) {}
    bool hasNext() const { return pos_ < 2; }
    // Past the second component: an internal error "VmPair only has two elements.".
    Value next();

   private:
    const VmPair* pair_;
    int32_t pos_ = 0;
  };
  Iterator iterator() const { return Iterator(this); }

 private:
  VmPair(Value first, Value second) : VmValue(kKind), first_(std::move(first)), second_(std::move(second)) {}
  Value first_;
  Value second_;
  ForceState forced_;
  bool hashed_ = false;
  int32_t hash_ = 0;
};

}  // namespace vyl::core::runtime
