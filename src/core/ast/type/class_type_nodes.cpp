// Class, module, `Typed` and `Dynamic` checks and their defaults.
#include "core/ast/type/class_type_nodes.h"

#include "core/ast/type/constrained_type_node.h"

#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/node_arena.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_object_like.h"
#include "core/runtime/vm_typed.h"
#include "core/stdlib/reflect/mirror_factories.h"

namespace vyl::core::ast::type {

using stdlib::reflect::MirrorFactories;

using Id = runtime::BaseModule::ClassId;
using runtime::Ref;
using runtime::VmTyped;

namespace {

// The class of a value object; null for Int, Float, Boolean and String, which are no objects.
inline VmClass* classOf(const Value& value) {
  // The qualified call names `VmTyped`'s own `getVmClass`, which avoids virtual dispatch on this
  // path.
  if (value.isKind(runtime::HeapKind::Typed)) return value.as<VmTyped>()->VmTyped::getVmClass();
  if (runtime::VmValue* v = runtime::asVmValue(value)) return v->getVmClass();
  // A null value that gets here has the `Null` class, so a null pointer result means a value
  // without a class, not a null value.
  return value.isNull() ? runtime::baseClass(Id::Null) : nullptr;
}

}  // namespace

VmClass* valueClassOf(const Value& value) { return classOf(value); }

VmTyped* enclosingModule(runtime::VmObjectLike* object) {
  while (object) {
    VmFrame* frame = object->getEnclosingFrame();
    runtime::VmObjectLike* owner = frame ? runtime::asObjectLike(frame->owner()) : nullptr;
    // `object` stays at the last object reached instead of becoming null, so the test after the
    // loop sees the outermost one.
    if (!owner) break;
    object = owner;
  }
  // A null argument skips the loop and gives null, as does an outermost object that is not typed.
  return object && object->isTyped() ? static_cast<VmTyped*>(object) : nullptr;
}

VmTyped* currentModule(const VylNode& node, VmFrame& frame) {
  // Starting from the owner finds the module in which the running code was written, which can
  // differ from the receiver's module.
  VmTyped* module = enclosingModule(runtime::asObjectLike(frame.owner()));
  if (!module) throw node.exceptionBuilder().bug("The code being checked belongs to no module.").build();
  return module;
}

// ---- final class ----

Value FinalClassTypeNode::executeLazily(VmFrame&, const Value& value) {
  if (classOf(value) == clazz_.get()) [[likely]] return value;
  throw typeMismatch(value, clazz_.get());
}

// Makes the same comparison as `executeLazily`, so the two agree, and needs no frame or cache;
// `Unknown` is therefore not a possible answer.
TypeNode::QuickAnswer FinalClassTypeNode::quickCheck(const Value& value) const {
  return classOf(value) == clazz_.get() ? QuickAnswer::Pass : QuickAnswer::Fail;
}

Value FinalClassTypeNode::createDefaultValue(VmFrame&, const SourceSection&, const std::string&) {
  return TypeNode::createDefaultValue(clazz_.get());
}
Value FinalClassTypeNode::getTypeArgumentMirrors() const { return createUnknownTypeArgumentMirrors(clazz_.get()); }

// The cast gives null for a null `other` and for other node types, so this node is not equivalent
// to a `NonFinalClassTypeNode`, even one for the same class.
bool FinalClassTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const FinalClassTypeNode*>(other);
  return o && o->clazz_ == clazz_;
}

TypeNode* FinalClassTypeNode::deepCopy() const { return makeNode<FinalClassTypeNode>(getSourceSection(), clazz_); }

// ---- non-final class ----

bool NonFinalClassTypeNode::conforms(VmClass* valueClass) {
  // Scans only the filled entries. Negative answers are kept too, so a class that keeps failing
  // does not walk the superclass chain again.
  for (int i = 0; i < cacheSize_; ++i)
    if (cache_[i].valueClass.get() == valueClass) return cache_[i].conforms;
  // This must also hold for the class itself, since there is no separate equality test.
  bool answer = clazz_->isSuperclassOf(valueClass);
  if (!uncached_) {
    if (cacheSize_ < kCacheLimit) {
      // The entry holds a `Ref`, so the value class stays alive and a later pointer match cannot
      // come from a new class at a reused address.
      cache_[cacheSize_++] = Entry{Ref<VmClass>(valueClass), answer};
    } else {
      // With value classes A, B and C in the three entries, D lands here: its answer is returned
      // but not kept, and each later D walks the chain again.
      uncached_ = true;  // the kept entries stay and are still tried first
    }
  }
  return answer;
}

Value NonFinalClassTypeNode::executeLazily(VmFrame&, const Value& value) {
  VmClass* valueClass = classOf(value);
  // Values without a class are turned away before `conforms`, which would otherwise look up and
  // cache a null class.
  if (valueClass && conforms(valueClass)) [[likely]] return value;
  throw typeMismatch(value, clazz_.get());
}

// This method is const and only reads the cache. The first value of a class gives `Unknown`; once
// `executeLazily` has stored that class, the same question gives `Pass` or `Fail`.
TypeNode::QuickAnswer NonFinalClassTypeNode::quickCheck(const Value& value) const {
  VmClass* valueClass = classOf(value);
  if (!valueClass) return QuickAnswer::Fail;
  for (int i = 0; i < cacheSize_; ++i)
    if (cache_[i].valueClass.get() == valueClass) return cache_[i].conforms ? QuickAnswer::Pass : QuickAnswer::Fail;
  return QuickAnswer::Unknown;  // the check itself keeps the answer
}

Value NonFinalClassTypeNode::createDefaultValue(VmFrame&, const SourceSection&, const std::string&) {
  return TypeNode::createDefaultValue(clazz_.get());
}
Value NonFinalClassTypeNode::getTypeArgumentMirrors() const {
  return createUnknownTypeArgumentMirrors(clazz_.get());
}

bool NonFinalClassTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const NonFinalClassTypeNode*>(other);
  return o && o->clazz_ == clazz_;
}

// The copy starts with an empty cache and learns its answers anew.
TypeNode* NonFinalClassTypeNode::deepCopy() const {
  return makeNode<NonFinalClassTypeNode>(getSourceSection(), clazz_);
}

// ---- modules ----

Value FinalModuleTypeNode::executeLazily(VmFrame&, const Value& value) {
  // The kind test must come first, because it guards the cast to `VmTyped`.
  if (value.isKind(runtime::HeapKind::Typed) && value.as<VmTyped>()->getVmClass() == moduleClass_.get()) {
    return value;
  }
  throw typeMismatch(value, moduleClass_.get());
}

TypeNode::QuickAnswer FinalModuleTypeNode::quickCheck(const Value& value) const {
  return value.isKind(runtime::HeapKind::Typed) && value.as<VmTyped>()->getVmClass() == moduleClass_.get()
             ? QuickAnswer::Pass
             : QuickAnswer::Fail;
}

Value FinalModuleTypeNode::createDefaultValue(VmFrame&, const SourceSection&, const std::string&) {
  return TypeNode::createDefaultValue(moduleClass_.get());
}
Value FinalModuleTypeNode::getMirror() const { return Value::of(MirrorFactories::moduleType()); }

// Two `module` types are equivalent only if they stand for the same module class, though both are
// written alike.
bool FinalModuleTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const FinalModuleTypeNode*>(other);
  return o && o->moduleClass_ == moduleClass_;
}

TypeNode* FinalModuleTypeNode::deepCopy() const {
  return makeNode<FinalModuleTypeNode>(getSourceSection(), moduleClass_);
}

// `makeNode` uses the thread's current arena, so constructing this node needs an active
// `NodeArena::Scope`.
NonFinalModuleTypeNode::NonFinalModuleTypeNode(SourceSection section, runtime::Ref<VmClass> moduleClass)
    : ObjectSlotTypeNode(std::move(section)),
      moduleClass_(std::move(moduleClass)),
      getModuleNode_(adopt(makeNode<expression::primary::GetModuleNode>(getSourceSection()))),
      defaultModuleNode_(adopt(makeNode<expression::primary::GetModuleNode>(getSourceSection()))) {}

// Hides the free function of the same name inside this class. That one walks outwards from the
// frame's owner, while this one runs a `module` expression; a result that is not a `VmTyped` is an
// internal error.
VmTyped* NonFinalModuleTypeNode::currentModule(ExpressionNode* moduleNode, VmFrame& frame) {
  auto* module = moduleNode->executeGeneric(frame).dyn<VmTyped>();
  if (!module) throw exceptionBuilder().bug("The code being checked belongs to no module.").build();
  return module;
}

Value NonFinalModuleTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  VmClass* current;
  {
    // The braces end this scope right after the module lookup, so the test and the mismatch error
    // below run outside it.
    DeclaringModuleScope declaringModule(frame, declaringAlias_);
    current = currentModule(getModuleNode_, frame)->getVmClass();
  }
  // The module class at hand or a subclass passes. If module B extends A, a B value passes while A
  // is running, but an A value is refused while B is running.
  if (value.isKind(runtime::HeapKind::Typed) && current && current->isSuperclassOf(value.as<VmTyped>()->getVmClass())) {
    return value;
  }
  throw typeMismatch(value, current);
}

// No `DeclaringModuleScope` is opened here: the default belongs to the module of the given frame,
// even when the type was written in an alias body.
Value NonFinalModuleTypeNode::createDefaultValue(VmFrame& frame, const SourceSection&, const std::string&) {
  return TypeNode::createDefaultValue(currentModule(defaultModuleNode_, frame)->getVmClass());
}
Value NonFinalModuleTypeNode::getMirror() const { return Value::of(MirrorFactories::moduleType()); }

// Compares the classes known at resolution, since there is no frame here from which to find the
// running module.
bool NonFinalModuleTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const NonFinalModuleTypeNode*>(other);
  return o && o->moduleClass_ == moduleClass_;
}

TypeNode* NonFinalModuleTypeNode::deepCopy() const {
  auto* copy = makeNode<NonFinalModuleTypeNode>(getSourceSection(), moduleClass_);
  // The constructor does not take the alias, so it is carried over by hand; without it, checks by
  // the copy would look up `module` in the wrong frame. The two module nodes are made afresh,
  // because each fixes on the first frame it runs in.
  copy->declaringAlias_ = declaringAlias_;
  return copy;
}

// ---- Typed, Dynamic ----

Value TypedTypeNode::executeLazily(VmFrame&, const Value& value) {
  // The heap kind alone decides, so no superclass chain is walked.
  if (value.isKind(runtime::HeapKind::Typed)) [[likely]] return value;
  throw typeMismatch(value, runtime::baseClass(Id::Typed));
}
VmClass* TypedTypeNode::getVmClass() const { return runtime::baseClass(Id::Typed); }
TypeNode* TypedTypeNode::deepCopy() const { return makeNode<TypedTypeNode>(getSourceSection()); }

Value DynamicTypeNode::executeLazily(VmFrame&, const Value& value) {
  if (value.isKind(runtime::HeapKind::Dynamic)) [[likely]] return value;
  throw typeMismatch(value, runtime::baseClass(Id::Dynamic));
}

Value DynamicTypeNode::createDefaultValue(VmFrame&, const SourceSection&, const std::string&) {
  // The shared empty object comes from the current base module, so a default cannot be given
  // before there is one.
  runtime::BaseModule* base = runtime::BaseModule::current();
  if (!base) throw exceptionBuilder().bug("The default of `Dynamic` needs the base module.").build();
  return Value::ofHeap(base->getEmptyDynamic());
}
// The class is looked up on each call, as the node stores none.
VmClass* DynamicTypeNode::getVmClass() const { return runtime::baseClass(Id::Dynamic); }
TypeNode* DynamicTypeNode::deepCopy() const { return makeNode<DynamicTypeNode>(getSourceSection()); }

}  // namespace vyl::core::ast::type
