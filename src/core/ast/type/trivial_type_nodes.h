// The types that check nothing or almost nothing: `Any`, `nothing`, `NonNull` and type variables
// (`unknown` is `UnknownTypeNode`, in type_node.h).
#pragma once

#include <memory>

#include "core/ast/type/type_node.h"
#include "core/runtime/vm_type_alias.h"
#include "core/type_parameter.h"

namespace vyl::core::ast::type {

// The base module's class `Any`: every value passes, null included.
class AnyTypeNode final : public WriteFrameSlotTypeNode {
 public:
  using WriteFrameSlotTypeNode::WriteFrameSlotTypeNode;
  Value execute(VmFrame&, const Value& value) override { return value; }
  Value executeLazily(VmFrame&, const Value& value) override { return value; }
  void executeAndSet(VmFrame& frame, const Value& value) override {
    writeSlotValue(frame, value);
  }
  QuickAnswer quickCheck(const Value&) const override { return QuickAnswer::Pass; }
  bool isNoopTypeCheck() const override { return true; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const AnyTypeNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;
};

// The type `nothing`: no value passes, and nothing is written to a slot.
class NothingTypeNode final : public TypeNode {
 public:
  using TypeNode::TypeNode;
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value&) const override { return QuickAnswer::Fail; }
  void executeAndSet(VmFrame& frame, const Value& value) override { executeLazily(frame, value); }
  TypeNode* initWriteSlotNode(int32_t) override { return this; }
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const NothingTypeNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;
};

// The base module's alias `NonNull` (`Any(!(this is Null))`): every value but null passes;
// null is reported as a violation of the alias's constraint, which is never evaluated.
class NonNullTypeAliasTypeNode final : public WriteFrameSlotTypeNode {
 public:
  explicit NonNullTypeAliasTypeNode(runtime::Ref<VmTypeAlias> typeAlias)
      : WriteFrameSlotTypeNode(SourceSection::unavailable()), typeAlias_(std::move(typeAlias)) {}
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override {
    return value.isNull() ? QuickAnswer::Fail : QuickAnswer::Pass;
  }
  VmTypeAlias* getVmTypeAlias() const override { return typeAlias_.get(); }
  Value getMirror() const override;
    bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const NonNullTypeAliasTypeNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;

 private:
  runtime::Ref<VmTypeAlias> typeAlias_;
};

// A use of a type parameter of the enclosing class, method or type alias: every value passes.
// A type alias's uses put their type arguments in its place.
class TypeVariableNode final : public WriteFrameSlotTypeNode {
 public:
  TypeVariableNode(SourceSection section, std::shared_ptr<TypeParameter> typeParameter)
      : WriteFrameSlotTypeNode(std::move(section)), typeParameter_(std::move(typeParameter)) {}
  Value execute(VmFrame&, const Value& value) override { return value; }
  Value executeLazily(VmFrame&, const Value& value) override { return value; }
  QuickAnswer quickCheck(const Value&) const override { return QuickAnswer::Pass; }
  bool isNoopTypeCheck() const override { return true; }
  const std::shared_ptr<TypeParameter>& typeParameter() const { return typeParameter_; }
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  // Whatever the type parameters: a variable stands for any type.
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const TypeVariableNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;

 private:
  std::shared_ptr<TypeParameter> typeParameter_;
};

}  // namespace vyl::core::ast::type
