// `VmDynamic`: an object of properties, elements and entries without a class declaration.
#pragma once

#include "core/runtime/vm_object.h"

namespace vyl::core::runtime {

class VmDynamic final : public VmObject {
 public:
  static constexpr HeapKind kKind = HeapKind::Dynamic;

  // `length` counts the elements of the whole chain (the parent's plus the literal's own);
  // element keys run from 0 to length - 1. The parent must be present.
  VmDynamic(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members, int32_t length);
  static Ref<VmDynamic> create(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members,
                               int32_t length) {
    return Ref<VmDynamic>(new VmDynamic(std::move(enclosingFrame), std::move(parent), std::move(members), length));
  }

  int32_t getLength() const { return length_; }
  // The number of regular keys in the value cache; meaningful once the object is forced.
  int32_t getRegularMemberCount();
  // Keys left out of the regular members, of equality and of hashing: a local property's
  // definition key, the identifier `default`, and local-property identifiers.
  static bool isHiddenOrLocalProperty(const MemberKey& key);

  VmClass* getVmClass() const override;
  bool isSequence() const override { return length_ != 0; }
  // The same regular keys with equal values, in any order (after a strict force of both).
  bool equals(const Value& other) override;
  int32_t hashCode() override;
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;

 private:
  int32_t cachedRegularMemberCount_ = -1;
  int32_t length_;
};

}  // namespace vyl::core::runtime
