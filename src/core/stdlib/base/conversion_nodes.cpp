// `Typed.toDynamic`, `Dynamic.toTyped` and `Map.toTyped`.
#include "core/stdlib/base/conversion_nodes.h"

#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::stdlib::base::conversion_members {

using runtime::BaseModule;
using runtime::HeapObject;
using runtime::MemberMap;
using runtime::VmClass;

namespace {

// `Typed` or one of its subclasses, and one that can have instances.
void checkConvertible(ExternalMemberNode& node, VmClass* clazz) {
  // The exact class is compared first, so `Typed` itself gets past this test and goes on to the
  // checks for abstract and external classes below.
  VmClass* typed = runtime::baseClass(BaseModule::ClassId::Typed);
  if (clazz != typed && !clazz->isSubclassOf(typed)) {
    throw node.exceptionBuilder().evalError("notASubclassOfTyped", {Value::ofHeap(clazz)}).build();
  }
  // Abstract is tested before external, so a class that is both is reported as abstract. A null
  // key means that neither applies, and the function then returns normally.
  const char* key = clazz->isAbstract()   ? "cannotInstantiateAbstractClass"
                    : clazz->isExternal() ? "cannotInstantiateExternalClass"
                                          : nullptr;
  if (key) throw node.exceptionBuilder().evalError(key, {Value::ofHeap(clazz)}).build();
}

// A typed instance of `clazz` whose type-checked properties delegate to `source`.
template <class Delegate>
Value typedOver(VmClass* clazz, MemberMap* (VmClass::*table)(const VmClass::BodyMaker&), Ref<HeapObject> source) {
  // The caller picks the table with a member pointer, and the lambda supplies the body for an
  // object member. It captures nothing, so the bodies hold no reference to this particular source;
  // they reach it through the extra storage of the object being read.
  MemberMap* members = (clazz->*table)([](ast::member::ObjectMember& member) -> ast::member::MemberNode* {
    return ast::makeNode<ast::member::TypeCheckedPropertyNode>(ast::FrameDescriptor(), Ref<ast::member::Member>(&member),
                                                              ast::makeNode<Delegate>());
  });
  // The class's own prototype is passed as the parent, and the delegating members are laid on top
  // of it.
  Ref<runtime::VmTyped> made = runtime::VmTyped::create(runtime::VmUtils::createEmptyMaterializedFrame(),
                                                        Ref<runtime::VmTyped>(clazz->prototype()), Ref<VmClass>(clazz),
                                                        Ref<MemberMap>(members));
  // The delegate bodies read from here, so the source must be in place before the object is handed
  // out.
  made->setExtraStorage(std::move(source));
  return Value::of(made);
}

}  // namespace

Value typedToDynamic(Method0Base<>& node, const Value& r) {
  auto* typed = r.dyn<runtime::VmTyped>();
  // The pointer is used on the next line, so this relies on `unsupported` not returning.
  if (!typed) node.unsupported(r);
  VmClass* clazz = typed->getVmClass();
  // Unlike `typedOver`, this wraps the delegate in an untyped member node, so the properties of
  // the resulting Dynamic carry no type check.
  MemberMap* members = clazz->getTypedToDynamicMembers([](ast::member::ObjectMember& member) -> ast::member::MemberNode* {
    return ast::makeNode<ast::member::UntypedObjectMemberNode>(
        ast::FrameDescriptor(), Ref<ast::member::Member>(&member), ast::makeNode<ast::member::DelegateToExtraStorageObjNode>());
  });
  VmClass* dynamicClass = runtime::baseClass(BaseModule::ClassId::Dynamic);
  Ref<runtime::VmDynamic> made =
      runtime::VmDynamic::create(runtime::VmUtils::createEmptyMaterializedFrame(), Ref<runtime::VmObject>(dynamicClass->prototype()),
                                 Ref<MemberMap>(members), 0);
  made->setExtraStorage(Ref<HeapObject>(typed));
  return Value::of(made);
}

Value dynamicToTyped(Method1Base<>& node, const Value& r, const Value& clazzV) {
  auto* dynamic = r.dyn<runtime::VmDynamic>();
  auto* clazz = clazzV.dyn<VmClass>();
  // A wrong receiver and a wrong class argument end in the same fallback, which is given both
  // values.
  if (!dynamic || !clazz) node.fallback(r, clazzV);
  checkConvertible(node, clazz);
  // The delegate and the table getter belong together. `mapToTyped` passes the pair for maps;
  // mixing the two would give members that expect the other kind of source.
  return typedOver<ast::member::DelegateToExtraStorageObjOrParentNode>(clazz, &VmClass::getDynamicToTypedMembers,
                                                                      Ref<HeapObject>(dynamic));
}

Value mapToTyped(Method1Base<>& node, const Value& r, const Value& clazzV) {
  auto* map = r.dyn<runtime::VmMap>();
  auto* clazz = clazzV.dyn<VmClass>();
  if (!map || !clazz) node.fallback(r, clazzV);
  // The class is checked before any member table is requested, so an unsuitable class fails here
  // and not while an object is being built.
  checkConvertible(node, clazz);
  return typedOver<ast::member::DelegateToExtraStorageMapOrParentNode>(clazz, &VmClass::getMapToTypedMembers,
                                                                      Ref<HeapObject>(map));
}

}  // namespace vyl::core::stdlib::base::conversion_members
