// The contract of run-time type nodes, their frame-slot categories, and unresolved annotations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/ast/frame/frame_slot_nodes.h"
#include "core/ast/frame/vm_frame.h"
#include "core/ast/type/vm_type_mismatch_exception.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/vm_exception.h"
#include "core/vtype.h"

namespace vyl::core::runtime {
class VmClass;
class VmTypeAlias;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::type {

using frame::WriteFrameSlotNode;
using runtime::VmClass;
using runtime::VmTypeAlias;

class TypeNode;
class TypeVariableNode;

// Visits the nodes of a type: answer false to stop the walk.
class TypeNodeConsumer {
 public:
  virtual ~TypeNodeConsumer() = default;
  virtual bool accept(const TypeNode* typeNode) = 0;
};

// A consumer made of a callable.
template <class F>
class TypeNodeVisitor final : public TypeNodeConsumer {
 public:
  explicit TypeNodeVisitor(F f) : f_(std::move(f)) {}
  bool accept(const TypeNode* typeNode) override { return f_(typeNode); }

 private:
  F f_;
};

// A resolved type: the run-time check of a typed property, parameter, return value, listing
// element, `is`, `as` or constraint base.
//
// `execute` is the check as callers run it. It answers the value to continue with, which may
// differ from the value checked (a lazily checked listing comes back wrapped so that its
// elements are checked when read; a list holding such listings is rebuilt around them), and a
// value that does not conform raises a `VmTypeMismatchException`. The check is lazy unless a
// constraint is running (`VmLocalContext::shouldEagerTypecheck`); `is` runs `executeEagerly`.
// An accepted value costs no allocation.
class TypeNode : public VylNode {
 public:
  using VylNode::VylNode;

  // Eager while a constraint runs, else lazy. Virtual only so that test doubles can stand in
  // for a whole check.
  virtual Value execute(VmFrame& frame, const Value& value);
  // The check that may leave inner parts (listing elements, mapping values) for later.
  virtual Value executeLazily(VmFrame& frame, const Value& value);
  // The complete check now; returns the value it was given.
  virtual Value executeEagerly(VmFrame& frame, const Value& value) { return executeLazily(frame, value); }

  // The check's answer when it is known without running the check: `Pass` only when the
  // check would return the value itself, `Fail` only when it would raise a type mismatch at
  // once; `Unknown` otherwise. Unions and `is` consult it so that the common failures raise
  // no signal at all. No side effects.
  enum class QuickAnswer : uint8_t { Unknown, Pass, Fail };
  virtual QuickAnswer quickCheck(const Value& value) const { return QuickAnswer::Unknown; }

  // Checks `value` and stores the result in the slot bound by `initWriteSlotNode`. (Slots hold
  // tagged values, so a slot's kind is its value's and the Boolean, Long and Double categories
  // write the value itself.)
  virtual void executeAndSet(VmFrame& frame, const Value& value);
  // The kind a slot bound to this type starts with in its frame descriptor.
  virtual FrameSlotKind getFrameSlotKind() const { return FrameSlotKind::Illegal; }
  // Binds the node to frame slot `slot` before its first `executeAndSet`.
  virtual TypeNode* initWriteSlotNode(int32_t slot);
  int32_t writeSlot() const { return slot_; }

  // The value a property of this type has when nothing defines it, or absent for none.
  // `headerSection` and `qualifiedName` name the property (listing and mapping types build
  // their `default` member from them).
  virtual Value createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                                   const std::string& qualifiedName) {
    return Value();
  }
  // True when every value passes unchanged (so element loops over it can be left out).
  virtual bool isNoopTypeCheck() const { return false; }
  // Whether the type carries type arguments.
  virtual bool isParametric() const { return false; }
  // Whether `other` checks the same thing: the same node, or by the node's own comparison.
  bool isEquivalentTo(const TypeNode* other) const { return other == this || doIsEquivalentTo(other); }
  virtual bool doIsEquivalentTo(const TypeNode* other) const { return false; }
  // False when the type contains the `module` type of an open module (type arguments
  // included): defaults of such a type depend on the module being evaluated.
  virtual bool isFinalType() const;
  // Offers this node, then the nodes inside it, to `consumer`, stopping at the first false;
  // type arguments only when `visitTypeArguments`.
  virtual bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const {
    return consumer.accept(this);
  }
  // The class or type alias the type names, if any.
  virtual VmClass* getVmClass() const { return nullptr; }
  virtual VmTypeAlias* getVmTypeAlias() const { return nullptr; }
  // The `vyl:reflect` mirror of the type, and the mirrors of its type arguments.
  virtual Value getMirror() const;
  virtual Value getTypeArgumentMirrors() const;

  // The embedding interface's description of the type, made of the context's exported classes
  // and aliases. A type held on its own keeps them alive; `TypeLink::InGraph` is for types
  // that the declaration graph itself stores.
  VTypePtr doExport() const { return exportAs(TypeLink::Held); }
  // The class type of the named class (or the alias type of the named alias) with the exported
  // type arguments; variants that are neither override it.
  virtual VTypePtr exportAs(TypeLink link) const;
  // The type's unknown type for an absent node.
  static VTypePtr exportType(const TypeNode* typeNode, TypeLink link);
  static std::vector<VTypePtr> exportTypes(const std::vector<const TypeNode*>& typeNodes, TypeLink link);
  // The type arguments written at the use site, in order.
  virtual std::vector<const TypeNode*> useSiteTypeArguments() const { return {}; }

  // A copy of this type tree with fresh specialisation state and no slot binding (a use of a
  // type alias checks with its own copy of the alias body). Constraint expressions are shared.
  virtual TypeNode* deepCopy() const;
  // Replaces, inside this (copied) tree, each type variable by the node `substitute` makes
  // for it; the root itself is not replaced.
  void replaceTypeVariables(const std::function<TypeNode*(const TypeVariableNode&)>& substitute);

  // A plain mismatch at this node: made, not raised.
  VmTypeMismatchException::Simple typeMismatch(const Value& value, VmClass* expectedType) const {
    return VmTypeMismatchException::Simple(getSourceSection(), value, expectedType);
  }
  // Raises a constraint violation at `constraintSection` whose diagram shows the whole
  // constraint as false: the sized integer and `NonNull` types test their condition directly.
  [[noreturn]] void constraintException(const Value& value, const SourceSection& constraintSection) const;

  // The default that a property of class type `clazz` has: for an abstract or external class
  // the empty `List` (`List`, `Collection`), `Set`, `Map`, the plain null (`Null`) or none;
  // for any other class the empty `Listing` or `Mapping`, or the class's prototype.
  static Value createDefaultValue(VmClass* clazz);
  // One `UnknownType` mirror per type parameter of `clazz`.
  static Value createUnknownTypeArgumentMirrors(VmClass* clazz);
  // The node's mirror, or the `UnknownType` mirror for an absent node.
  static Value getMirror(const TypeNode* typeNode);
  // A `List` of the mirrors of `typeNodes`, in order; none of them may be absent.
  static Value getMirrors(const std::vector<TypeNode*>& typeNodes);

 protected:
  // A `DeclaredType` mirror that names `alias`, with this node's type-argument mirrors.
  Value aliasMirror(VmTypeAlias* alias) const;
  // Calls `f` on each child type-node slot (for substitutions).
  virtual void forEachTypeChild(const std::function<void(TypeNode*&)>& f) {}
  // The slot binding for the two ways of writing.
  void bindSlot(int32_t slot, bool withSection);
  // Inline: a parameter's check and store run on every call.
  void writeSlotValue(VmFrame& frame, Value value) const {
    if (!writeSlotNode_) [[unlikely]] unboundSlot();
    writeSlotNode_->executeWithValue(frame, std::move(value));
  }
  [[noreturn, gnu::cold]] void unboundSlot() const;

  int32_t slot_ = -1;
  WriteFrameSlotNode* writeSlotNode_ = nullptr;
};

// ---- the frame-slot categories ----

// Checks whose slot has a fixed kind: Boolean, Float and Number write their own way.
class FrameSlotTypeNode : public TypeNode {
 public:
  using TypeNode::TypeNode;
  TypeNode* initWriteSlotNode(int32_t slot) override {
    bindSlot(slot, true);
    return this;
  }
};

// Writes what `execute` answers into an Object slot.
class ObjectSlotTypeNode : public FrameSlotTypeNode {
 public:
  using FrameSlotTypeNode::FrameSlotTypeNode;
  void executeAndSet(VmFrame& frame, const Value& value) override;
  FrameSlotKind getFrameSlotKind() const override { return FrameSlotKind::Object; }
};

// Checks an Int and writes it unboxed into a Long slot.
class IntSlotTypeNode : public FrameSlotTypeNode {
 public:
  using FrameSlotTypeNode::FrameSlotTypeNode;
  void executeAndSet(VmFrame& frame, const Value& value) override;
  FrameSlotKind getFrameSlotKind() const override { return FrameSlotKind::Long; }
};

// An Int check by a bit mask: the value passes when `value & mask == value`.
class IntMaskSlotTypeNode : public IntSlotTypeNode {
 public:
  IntMaskSlotTypeNode(SourceSection section, int64_t mask) : IntSlotTypeNode(std::move(section)), mask_(mask) {}
  int64_t mask() const { return mask_; }

 protected:
  int64_t mask_;
};

// Checks lazily and hands the result to the generic slot writer, which keeps the slot's kind
// open until the values written decide it.
class WriteFrameSlotTypeNode : public TypeNode {
 public:
  using TypeNode::TypeNode;
  void executeAndSet(VmFrame& frame, const Value& value) override;
  TypeNode* initWriteSlotNode(int32_t slot) override {
    bindSlot(slot, false);
    return this;
  }
};

// The type `unknown`, and the type of a parameter or `let` variable declared without one:
// every value passes unchanged.
class UnknownTypeNode final : public WriteFrameSlotTypeNode {
 public:
  using WriteFrameSlotTypeNode::WriteFrameSlotTypeNode;
  Value execute(VmFrame&, const Value& value) override { return value; }
  Value executeLazily(VmFrame&, const Value& value) override { return value; }
  // An untyped parameter: stored as it is, without a check to call.
  void executeAndSet(VmFrame& frame, const Value& value) override {
    writeSlotValue(frame, value);
  }
  QuickAnswer quickCheck(const Value&) const override { return QuickAnswer::Pass; }
  bool isNoopTypeCheck() const override { return true; }
  bool doIsEquivalentTo(const TypeNode* other) const override {
    return dynamic_cast<const UnknownTypeNode*>(other) != nullptr;
  }
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  TypeNode* deepCopy() const override;
};

// The check of the base module's `UInt8` (an Int from 0 to 255), which bytes literals apply
// to each computed byte; over the current base module's alias (see scalar_type_nodes.h).
TypeNode* createUInt8TypeAliasTypeNode();

// A type annotation as the AST builder records it. Executing it in the frame of the holder's
// first execution looks the names up and builds a new type node, which the caller keeps (as
// a child); a resolution error leaves nothing behind, so the next execution tries again.
// The AST builder makes one form per kind of annotation (see unresolved_type_nodes.h).
class UnresolvedTypeNode : public VylNode {
 public:
  class Declared;
  class Parameterized;
  class TypeVariable;
  class Nullable;
  class Union;
  class UnionOfStringLiterals;
  class StringLiteral;
  class Function;
  class Module;
  class Constrained;
  class Nothing;
  class Unknown;
  class Resolved;

  using VylNode::VylNode;
  virtual TypeNode* execute(VmFrame& frame) = 0;
};

}  // namespace vyl::core::ast::type
