// The checks of types that name a class or a module, and of `Typed` and `Dynamic`.
#pragma once

#include <array>

#include "core/ast/type/type_node.h"
#include "core/runtime/heap_object.h"

namespace vyl::core::runtime {
class VmTyped;
class VmObjectLike;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::type {

// The module that lexically encloses `object`: the last owner reached by stepping from an
// object to the owner of its enclosing frame. Null when there is none or it is no module.
runtime::VmTyped* enclosingModule(runtime::VmObjectLike* object);
// The module of the code running in `frame` (from the frame's owner); an internal error when
// the frame has none.
runtime::VmTyped* currentModule(const VylNode& node, VmFrame& frame);

// The class that class checks see for a value: null for Int, Float, Boolean and String.
VmClass* valueClassOf(const Value& value);

// A class that is neither `open` nor `abstract`: the value's class is the class (one pointer
// comparison; Int, Float, Boolean and String values have no class here and never match).
class FinalClassTypeNode final : public ObjectSlotTypeNode {
 public:
  FinalClassTypeNode(SourceSection section, runtime::Ref<VmClass> clazz)
      : ObjectSlotTypeNode(std::move(section)), clazz_(std::move(clazz)) {}
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeEagerly(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  VmClass* getVmClass() const override { return clazz_.get(); }
  Value getTypeArgumentMirrors() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;

 private:
  runtime::Ref<VmClass> clazz_;
};

// An `open` or `abstract` class: the value's class is the class or a subclass. The answer for
// each of the first three value classes met is kept; past them every check walks the
// superclass chain (the kept answers are still tried first).
class NonFinalClassTypeNode final : public ObjectSlotTypeNode {
 public:
  static constexpr int kCacheLimit = 3;

  NonFinalClassTypeNode(SourceSection section, runtime::Ref<VmClass> clazz)
      : ObjectSlotTypeNode(std::move(section)), clazz_(std::move(clazz)) {}
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeEagerly(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  VmClass* getVmClass() const override { return clazz_.get(); }
  Value getTypeArgumentMirrors() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;

  // The value classes whose answers are kept, and whether the node checks uncached now.
  int cachedClassCount() const { return cacheSize_; }
  bool isUncached() const { return uncached_; }

 private:
  struct Entry {
    runtime::Ref<VmClass> valueClass;
    bool conforms = false;
  };
  bool conforms(VmClass* valueClass);

  runtime::Ref<VmClass> clazz_;
  std::array<Entry, kCacheLimit> cache_;
  int cacheSize_ = 0;
  bool uncached_ = false;
};

// `module` where the module class at hand is final: the value is a `VmTyped` of exactly that class.
class FinalModuleTypeNode final : public ObjectSlotTypeNode {
 public:
  FinalModuleTypeNode(SourceSection section, runtime::Ref<VmClass> moduleClass)
      : ObjectSlotTypeNode(std::move(section)), moduleClass_(std::move(moduleClass)) {}
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeEagerly(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  VmClass* getVmClass() const override { return moduleClass_.get(); }
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;

 private:
  runtime::Ref<VmClass> moduleClass_;
};

// `module` of an open or abstract module: it stands for the class of the module whose code is
// running (in a module that extends this one, the extending module's class, found as the
// `module` expression finds it: from the receiver, not from the declaring owner). The only
// node that makes a type non-final.
class NonFinalModuleTypeNode final : public ObjectSlotTypeNode {
 public:
  NonFinalModuleTypeNode(SourceSection section, runtime::Ref<VmClass> moduleClass);
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeEagerly(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value createDefaultValue(VmFrame& frame, const SourceSection&, const std::string&) override;
  // The class at resolution, not the current module's.
  VmClass* getVmClass() const override { return moduleClass_.get(); }
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
  // The type alias whose body this type was written in, or null: in a check, `module` then
  // stands for the module being evaluated where the alias is declared.
  void setDeclaringAlias(const VmTypeAlias* alias) { declaringAlias_ = alias; }
  const VmTypeAlias* declaringAlias() const { return declaringAlias_; }
  VYL_NODE_CHILDREN(getModuleNode_, defaultModuleNode_)

 private:
  // The module being evaluated, found by `moduleNode`; internal error when the frame has none.
  runtime::VmTyped* currentModule(ExpressionNode* moduleNode, VmFrame& frame);

  runtime::Ref<VmClass> moduleClass_;
  // A `module` expression fixes on the nesting of the first frame it runs in. A check in an
  // alias body runs in the declaring module's frame, a default in the frame of the property
  // that uses the alias, so each keeps a node of its own.
  ExpressionNode* getModuleNode_;
  ExpressionNode* defaultModuleNode_;
  const VmTypeAlias* declaringAlias_ = nullptr;
};

// `Typed`: any typed object, module objects included.
class TypedTypeNode final : public ObjectSlotTypeNode {
 public:
  using ObjectSlotTypeNode::ObjectSlotTypeNode;
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeEagerly(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override {
    return value.isKind(runtime::HeapKind::Typed) ? QuickAnswer::Pass : QuickAnswer::Fail;
  }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const TypedTypeNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;
};

// `Dynamic`: a dynamic object; its default is the shared empty `Dynamic`.
class DynamicTypeNode final : public ObjectSlotTypeNode {
 public:
  using ObjectSlotTypeNode::ObjectSlotTypeNode;
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeEagerly(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override {
    return value.isKind(runtime::HeapKind::Dynamic) ? QuickAnswer::Pass : QuickAnswer::Fail;
  }
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const DynamicTypeNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;
};

}  // namespace vyl::core::ast::type
