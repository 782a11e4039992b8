// The checks of the base module's scalar classes and of its sized integer aliases.
#pragma once

#include "core/ast/type/type_node.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/heap_object.h"

namespace vyl::core::ast::type {

// Each check tests the value's representation and converts nothing; eager and lazy are one.
#define VYL_ONE_CHECK                                                                       \
  Value execute(VmFrame& frame, const Value& value) final { return executeLazily(frame, value); } \
  Value executeEagerly(VmFrame& frame, const Value& value) final { return executeLazily(frame, value); }

class BooleanTypeNode final : public FrameSlotTypeNode {
 public:
  using FrameSlotTypeNode::FrameSlotTypeNode;
  VYL_ONE_CHECK
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override { return value.isBoolean() ? QuickAnswer::Pass : QuickAnswer::Fail; }
  void executeAndSet(VmFrame& frame, const Value& value) override;
  FrameSlotKind getFrameSlotKind() const override { return FrameSlotKind::Boolean; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
};

// Accepts a Float only: an Int is no Float.
class FloatTypeNode final : public FrameSlotTypeNode {
 public:
  using FrameSlotTypeNode::FrameSlotTypeNode;
  VYL_ONE_CHECK
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override { return value.isFloat() ? QuickAnswer::Pass : QuickAnswer::Fail; }
  void executeAndSet(VmFrame& frame, const Value& value) override;
  FrameSlotKind getFrameSlotKind() const override { return FrameSlotKind::Double; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
};

// An Int or a Float; the first value written decides the slot's kind.
class NumberTypeNode final : public FrameSlotTypeNode {
 public:
  using FrameSlotTypeNode::FrameSlotTypeNode;
  VYL_ONE_CHECK
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override { return value.isInt() || value.isFloat() ? QuickAnswer::Pass : QuickAnswer::Fail; }
  void executeAndSet(VmFrame& frame, const Value& value) override;
  FrameSlotKind getFrameSlotKind() const override { return FrameSlotKind::Illegal; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
};

class StringTypeNode final : public ObjectSlotTypeNode {
 public:
  using ObjectSlotTypeNode::ObjectSlotTypeNode;
  VYL_ONE_CHECK
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override { return value.isString() ? QuickAnswer::Pass : QuickAnswer::Fail; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
};

class IntTypeNode final : public IntSlotTypeNode {
 public:
  using IntSlotTypeNode::IntSlotTypeNode;
  VYL_ONE_CHECK
  Value executeLazily(VmFrame& frame, const Value& value) override;
  // The most common parameter check, without the detour through `execute`.
  void executeAndSet(VmFrame& frame, const Value& value) override {
    if (!value.isInt()) [[unlikely]] IntTypeNode::executeLazily(frame, value);  // raises the mismatch
    writeSlotValue(frame, value);
  }
  QuickAnswer quickCheck(const Value& value) const override { return value.isInt() ? QuickAnswer::Pass : QuickAnswer::Fail; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
};

// `Int8`, `Int16` and `Int32`: an Int equal to its low `Bits` bits sign-extended. The node
// stands for the base module's alias and reports as its declaration does: a value that is no
// Int against the alias's `Int`, one out of range as a violation of its constraint, which is
// never evaluated. Its own section is the annotation's, which only names the type (in a
// union's explanation, say); no error is located there.
template <int Bits>
class SignedIntTypeAliasTypeNode final : public IntSlotTypeNode {
 public:
  explicit SignedIntTypeAliasTypeNode(runtime::Ref<VmTypeAlias> typeAlias,
                                      SourceSection section = SourceSection::unavailable())
      : IntSlotTypeNode(std::move(section)), typeAlias_(std::move(typeAlias)) {}
  VYL_ONE_CHECK
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override { return accepts(value) ? QuickAnswer::Pass : QuickAnswer::Fail; }
  VmClass* getVmClass() const override;
  VmTypeAlias* getVmTypeAlias() const override { return typeAlias_.get(); }
  Value getMirror() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const SignedIntTypeAliasTypeNode*>(other) != nullptr;
  }
  TypeNode* deepCopy() const override;

 private:
  // Shifting the low bits up and back (arithmetically) sign-extends them.
  static bool accepts(const Value& value) {
    constexpr int shift = 64 - Bits;
    return value.isInt() &&
           static_cast<int64_t>(static_cast<uint64_t>(value.asInt()) << shift) >> shift == value.asInt();
  }
  runtime::Ref<VmTypeAlias> typeAlias_;
};

using Int8TypeAliasTypeNode = SignedIntTypeAliasTypeNode<8>;
using Int16TypeAliasTypeNode = SignedIntTypeAliasTypeNode<16>;
using Int32TypeAliasTypeNode = SignedIntTypeAliasTypeNode<32>;

// `UInt8`, `UInt16`, `UInt32` and `UInt`: an Int that its mask leaves unchanged (every
// negative value fails); reported as the alias's declaration does, like the signed ones, and
// named by the annotation's section like them. The check of bytes has no annotation.
class UIntTypeAliasTypeNode final : public IntMaskSlotTypeNode {
 public:
  static constexpr int64_t kUInt8Mask = 0xFF;
  static constexpr int64_t kUInt16Mask = 0xFFFF;
  static constexpr int64_t kUInt32Mask = 0xFFFFFFFF;
  static constexpr int64_t kUIntMask = INT64_MAX;

  UIntTypeAliasTypeNode(runtime::Ref<VmTypeAlias> typeAlias, int64_t mask,
                        SourceSection section = SourceSection::unavailable())
      : IntMaskSlotTypeNode(std::move(section), mask), typeAlias_(std::move(typeAlias)) {}
  // The `UInt8` check of bytes (the elements of `Bytes(...)` and of `List.toBytes`), over
  // the current base module's alias.
  static UIntTypeAliasTypeNode* createUInt8();

  VYL_ONE_CHECK
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override { return (value.isInt() && (value.asInt() & mask_) == value.asInt()) ? QuickAnswer::Pass : QuickAnswer::Fail; }
  VmClass* getVmClass() const override;
  VmTypeAlias* getVmTypeAlias() const override { return typeAlias_.get(); }
  Value getMirror() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;

 private:
  runtime::Ref<VmTypeAlias> typeAlias_;
};

// The base module's alias `UInt8`, `UInt16`, `UInt32` and `UInt` all take this node.
using UInt8TypeAliasTypeNode = UIntTypeAliasTypeNode;

}  // namespace vyl::core::ast::type
