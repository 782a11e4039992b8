// `VmReference`: the value of `vyl:ref`'s class `Reference`, a typed deferred reference made of
// a domain object, data, the path of accesses applied so far, and its referent type.
#pragma once

#include "core/runtime/iterators.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_value.h"

namespace vyl::core::runtime {

// Immutable apart from the forced flag. The referent type is kept as the class it was made for;
// deriving the types of accesses (and the accesses themselves) belongs to the reference type
// computation, which is not built yet.
class VmReference final : public VmValue {
 public:
  static constexpr HeapKind kKind = HeapKind::Reference;

  // A reference made by `Reference(domain, class, data)`: an empty path.
  static Ref<VmReference> create(Ref<VmTyped> domain, Value data, Ref<VmClass> referentClass) {
    return Ref<VmReference>(new VmReference(std::move(domain), std::move(data), ValueVector(), std::move(referentClass)));
  }
  // The same reference with one more `Access` object at the end of its path.
  Ref<VmReference> withAccess(Ref<VmTyped> access) const;

  VmTyped* getDomain() const { return domain_.get(); }
  const Value& getData() const { return data_; }
  // The `Access` objects, oldest first.
  const ValueVector& getPath() const { return path_; }
  VmClass* getReferentClass() const { return referentClass_.get(); }

  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  // Forces the domain, the data and the accesses once; the flag is set before, and stays set
  // when forcing fails.
  void force(bool allowUndefinedValues) override;
  // The class `Reference` of `vyl:ref`.
  VmClass* getVmClass() const override;
  bool equals(const Value& other) override;
  int32_t hashCode() override;
  // What the class's `toString()` answers: the domain's rendering of the reference.
  std::u16string toString() override;

 private:
  VmReference(Ref<VmTyped> domain, Value data, ValueVector path, Ref<VmClass> referentClass)
      : VmValue(kKind), domain_(std::move(domain)), data_(std::move(data)), path_(std::move(path)),
        referentClass_(std::move(referentClass)) {}

  Ref<VmTyped> domain_;
  Value data_;
  ValueVector path_;
  Ref<VmClass> referentClass_;
  bool forced_ = false;
};

}  // namespace vyl::core::runtime
