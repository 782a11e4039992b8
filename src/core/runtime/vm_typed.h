// `VmTyped`: an instance of a class, every class prototype, and every module object.
#pragma once

#include "core/runtime/vm_object.h"

namespace vyl::core::runtime {

class VmClass;
class ModuleInfo;

// Its parent, when present, is a `VmTyped` too. A module object is made empty and gets its
// parent, class, members and `ModuleInfo` (as extra storage) when the module is amended or
// extended.
class VmTyped : public VmObject {
 public:
  static constexpr HeapKind kKind = HeapKind::Typed;

  VmTyped(Ref<ast::VmFrame> enclosingFrame, Ref<VmTyped> parent, Ref<VmClass> clazz, Ref<MemberMap> members);
  ~VmTyped() override;
  static Ref<VmTyped> create(Ref<ast::VmFrame> enclosingFrame, Ref<VmTyped> parent, Ref<VmClass> clazz,
                             Ref<MemberMap> members);

  void lateInitVmClass(Ref<VmClass> clazz);
  // Adds every entry of `properties` to the own members (a present key is replaced).
  void addProperties(const MemberMap& properties);

  VmTyped* getParent() const override { return static_cast<VmTyped*>(VmObject::getParent()); }
  VmClass* getVmClass() const override { return clazz_.get(); }
  bool isPrototype() const override;
  bool isModuleObject() const override;
  // The module's record; null for objects that are not modules.
  ModuleInfo* getModuleInfo() const;

  // Same class, and equal values for all the class's regular properties (after a strict
  // force of both); hidden and local properties and the parents play no part.
  bool equals(const Value& other) override;
  int32_t hashCode() override;
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;

  // Of a module object: its mirror; the mirror of the module it amends or extends (null when
  // its parent is the base module's `Module` prototype); its class and type-alias mirrors
  // (a `VmMap` from name to mirror); its imports (a `VmMap` from name to URI text).
  VmTyped* getModuleMirror();
  Value getSupermoduleMirror();
  Value getClassMirrors();
  Value getTypeAliasMirrors();
  Value getImports();

  void clearReferences() override;

 private:
  Ref<VmClass> clazz_;
};

}  // namespace vyl::core::runtime
