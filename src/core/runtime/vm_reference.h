// `VmReference`: the value of `vyl:ref`'s class `Reference`, a typed deferred reference made of
// a domain object, data, the path of accesses applied so far, and its referent type.
#pragma once

#include <functional>

#include "core/runtime/iterators.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_reference_types.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_value.h"
#include "core/vtype.h"

namespace vyl::core::runtime {

// Immutable apart from the force level: an access makes a new reference and leaves this one
// as it was. The referent type is always normalised and minimised.
class VmReference final : public VmValue {
 public:
  static constexpr HeapKind kKind = HeapKind::Reference;

  // A reference made by `Reference(domain, class, data)`: an empty path, and as referent type
  // the class type of `referentClass`, normalised in the module that declares the class.
  static Ref<VmReference> create(Ref<VmTyped> domain, Value data, VmClass* referentClass);

  // Adds the candidate types of one member of the referent type to a set.
  using Candidates = std::function<void(const VTypePtr& member, VmReferenceTypes::TypeSet& set)>;
  // Makes the `Access` object of a new path step.
  using AccessSupplier = std::function<Ref<VmTyped>()>;

  // The reference one property read longer; throws `VmReferenceAccessError` when the referent
  // type has no such readable property.
  Ref<VmReference> withPropertyAccess(const Identifier* name) const;
  // The reference one subscript longer; throws `VmReferenceAccessError` when no member of the
  // referent type can be subscripted with `key`.
  Ref<VmReference> withSubscriptAccess(const Value& key) const;
  Ref<VmReference> withAccess(const Candidates& candidates, const AccessSupplier& accessSupplier) const;

  // Whether this reference fits where a `Reference` with referent type argument `type`
  // (written in the module of class `moduleClass`) is expected.
  bool referentTypeIsSubtypeOf(const VTypePtr& type, const VClass& moduleClass) const {
    return VmReferenceTypes::referentTypeIsSubtypeOf(referentType_, type, moduleClass);
  }
  // `Reference<D, T>` with the class of the domain object and the referent type.
  VTypePtr exportType() const;

  VmTyped* getDomain() const { return domain_.get(); }
  const Value& getData() const { return data_; }
  // The `Access` objects, oldest first.
  const ValueVector& getPath() const { return path_; }
  const VTypePtr& getReferentType() const { return referentType_; }

  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  // Forces the domain, the data and the accesses once; a force that fails is repeated in full
  // next time.
  void force(bool allowUndefinedValues) override;
  // The class `Reference` of `vyl:ref`.
  VmClass* getVmClass() const override;
  bool equals(const Value& other) override;
  int32_t hashCode() override;
  // What the class's `toString()` answers: the domain's rendering of the reference.
  std::u16string toString() override;

 private:
  VmReference(Ref<VmTyped> domain, Value data, ValueVector path, VTypePtr referentType)
      : VmValue(kKind), domain_(std::move(domain)), data_(std::move(data)), path_(std::move(path)),
        referentType_(std::move(referentType)) {}

  Ref<VmTyped> domain_;
  Value data_;
  ValueVector path_;
  VTypePtr referentType_;
  ForceState forced_;
};

}  // namespace vyl::core::runtime
