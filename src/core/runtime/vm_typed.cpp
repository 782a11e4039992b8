// Typed objects and module objects: class, equality and hashing over regular properties.
#include "core/runtime/vm_typed.h"

#include "core/runtime/module_info.h"
#include "core/runtime/partial_hashes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/ast/expression/unary/import_nodes.h"
#include "core/ast/expression_node_wrapper.h"
#include "core/ast/member/member_node.h"
#include "core/ast/member/object_member.h"
#include "core/ast/member/vm_modifier.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::runtime {

// Gives typed objects their class, equality and hash, and lets those that are modules describe
// their declarations and imports. Equality and hashing first force the object, then read the
// cached values of the regular properties its class lists, so both depend on the class being set.
// An object counts as a module when its extra storage is a `ModuleInfo`. Asking any other object
// for its module mirror, declaration mirrors or imports throws, while a missing supermodule is
// answered with null.
VmTyped::VmTyped(Ref<ast::VmFrame> enclosingFrame, Ref<VmTyped> parent, Ref<VmClass> clazz, Ref<MemberMap> members)
    : VmObject(kKind, std::move(enclosingFrame), std::move(parent), std::move(members)), clazz_(std::move(clazz)) {}

VmTyped::~VmTyped() = default;

Ref<VmTyped> VmTyped::create(Ref<ast::VmFrame> enclosingFrame, Ref<VmTyped> parent, Ref<VmClass> clazz,
                             Ref<MemberMap> members) {
  return Ref<VmTyped>(new VmTyped(std::move(enclosingFrame), std::move(parent), std::move(clazz), std::move(members)));
}

// For an object created before its class exists. Set the class before the first `hashCode`: a hash
// kept without one covers no properties and is returned unchanged afterwards.
void VmTyped::lateInitVmClass(Ref<VmClass> clazz) { clazz_ = std::move(clazz); }

void VmTyped::addProperties(const MemberMap& properties) { getMembers()->putAll(properties); }

bool VmTyped::isPrototype() const { return clazz_ && clazz_->prototype() == this; }

// Null both when there is no extra storage and when it is of another kind.
ModuleInfo* VmTyped::getModuleInfo() const { return dynamic_cast<ModuleInfo*>(getExtraStorage()); }

bool VmTyped::isModuleObject() const { return getModuleInfo() != nullptr; }

bool VmTyped::equals(const Value& other) {
  if (other.heap() == this) return true;
  VmTyped* o = other.dyn<VmTyped>();
  // Classes are compared by identity, so an object of a subclass never equals one of its base
  // class, even with the same property values.
  if (!o || o->clazz_ != clazz_) return false;
  // Both sides are forced before the loop because it reads cached values and evaluates nothing
  // itself.
  force(false);
  o->force(false);
  if (!clazz_) return true;
  for (const auto& entry : clazz_->getAllRegularPropertyNames()) {
    if (!valueEquals(getCachedValue(entry.key), o->getCachedValue(entry.key))) return false;
  }
  return true;
}

int32_t VmTyped::hashCode() {
  if (hashKept_) return cachedHash_;
  force(false);
  // Taken after the force, so that only hashes computed in the loop below can change the count.
  const uint64_t partial = PartialHashes::count();
  uint32_t h = 0;
  if (clazz_) {
    // Equal objects share a class and so walk the same names in the same order. Property hashes 5
    // and 7 give 31 * 5 + 7 = 162.
    for (const auto& entry : clazz_->getAllRegularPropertyNames())
      h = 31 * h + static_cast<uint32_t>(valueHash(getCachedValue(entry.key)));
  }
  // Kept only when no property's hash covered an object whose force is under way.
  if (PartialHashes::count() == partial) keepHash(h);
  // Tells a `hashCode` further up the call chain that this result is partial: the count it
  // compares has moved, so it does not keep its own hash.
  if (isBeingForced()) PartialHashes::note();
  return static_cast<int32_t>(h);
}

void VmTyped::accept(VmValueVisitor& visitor) { visitor.visitTyped(this); }

Value VmTyped::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertTyped(this, path);
}

VmTyped* VmTyped::getModuleMirror() {
  ModuleInfo* info = getModuleInfo();
  if (!info) throw VmExceptionBuilder().bug("getModuleMirror() asked of an object that is not a module.").build();
  return info->getMirror(this);
}

Value VmTyped::getSupermoduleMirror() {
  VmTyped* parent = getParent();
  VmClass* moduleClass = baseClass(BaseModule::ClassId::Module);
  // The prototype of the base `Module` class is where the parent chain of modules ends, so it is
  // not reported as a supermodule.
  if (!parent || (moduleClass && parent == moduleClass->prototype())) return Value::null();
  return parent->isModuleObject() ? Value::ofHeap(parent->getModuleMirror()) : Value::null();
}

namespace {
// The mirrors of the module's own, non-local class (or type-alias) declarations, in order.
Value declarationMirrors(VmTyped* module, bool classes) {
  ModuleInfo* info = module->getModuleInfo();
  if (!info) throw VmExceptionBuilder().bug("Declaration mirrors asked of an object that is not a module.").build();
  // Answered before any member is read.
  if (info->isAmend()) return Value::ofHeap(VmMap::empty());
  VmMap::Builder b;
  for (const auto& entry : *module->getMembers()) {
    ast::member::ObjectMember* member = entry.value.get();
    int32_t m = member->getModifiers();
    if (ast::member::VmModifier::isLocal(m)) continue;
    if (classes ? !ast::member::VmModifier::isClass(m) : !ast::member::VmModifier::isTypeAlias(m)) continue;
    // Reading may evaluate the member, so the modifier tests come first and spare the unrelated
    // ones.
    Value v = VmUtils::readMember(module, entry.key);
    Value mirror;
    // The mirror is chosen by the value's actual type; a value that is neither a class nor an
    // alias gets no entry.
    if (auto* c = v.dyn<VmClass>()) mirror = Value::ofHeap(c->getMirror());
    else if (auto* a = v.dyn<VmTypeAlias>()) mirror = Value::ofHeap(a->getMirror());
    else continue;
    b.add(Value::ofString(Ref<VmString>(member->getName()->nameString())), mirror);
  }
  return Value::of(b.build());
}
}  // namespace

Value VmTyped::getClassMirrors() { return declarationMirrors(this, true); }
Value VmTyped::getTypeAliasMirrors() { return declarationMirrors(this, false); }
Value VmTyped::getImports() {
  if (!isModuleObject()) throw VmExceptionBuilder().bug("Imports asked of an object that is not a module.").build();
  // Plain imports only: a glob import stands for many modules, and its members come with
  // the mapping it evaluates to.
  VmMap::Builder b;
  for (const auto& entry : *getMembers()) {
    ast::member::ObjectMember* member = entry.value.get();
    if (!member->isImport() || !member->memberNode()) continue;
    ast::ExpressionNode* body = member->memberNode()->bodyNode();
    // The import node may sit inside a wrapper, and one layer is removed before the type is
    // tested.
    if (auto* wrapper = dynamic_cast<ast::ExpressionNodeWrapper*>(body)) body = wrapper->getDelegateNode();
    auto* import = dynamic_cast<ast::expression::unary::ImportNode*>(body);
    if (!import) continue;
    // The URI comes from the syntax node and the member is not read, so listing imports does not
    // evaluate them.
    b.add(Value::ofString(Ref<VmString>(member->getName()->nameString())), makeStringUtf8(import->importUri()));
  }
  return Value::of(b.build());
}

// The base class drops its references first, then the class goes. From then on `isPrototype` is
// false.
void VmTyped::clearReferences() {
  VmObject::clearReferences();
  clazz_.reset();
}

}  // namespace vyl::core::runtime
