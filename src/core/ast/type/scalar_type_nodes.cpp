// Boolean, number and string checks, and the sized integer aliases of the base module.
#include "core/ast/type/scalar_type_nodes.h"

#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::type {

using Id = runtime::BaseModule::ClassId;
using runtime::baseClass;

namespace {
// True when `other` is a T node. The scalar nodes carry no state that tells two of them apart, so
// for them the node class settles equivalence, and a null `other` yields false because
// `dynamic_cast` of null is null.
template <class T>
bool sameClass(const TypeNode* other) {
  return dynamic_cast<const T*>(other) != nullptr;
}

}  // namespace

// ---- Boolean ----

Value BooleanTypeNode::executeLazily(VmFrame&, const Value& value) {
  if (value.isBoolean()) [[likely]] return value;
  throw typeMismatch(value, baseClass(Id::Boolean));
}

void BooleanTypeNode::executeAndSet(VmFrame& frame, const Value& value) {
  // The check has to come first: it throws on a mismatch, so a rejected value never reaches the
  // slot. Its result can be dropped because an accepted value comes back unchanged.
  executeLazily(frame, value);
  writeSlotValue(frame, value);
}

VmClass* BooleanTypeNode::getVmClass() const { return baseClass(Id::Boolean); }
bool BooleanTypeNode::doIsEquivalentTo(const TypeNode* other) const { return sameClass<BooleanTypeNode>(other); }
// The copy is built from the source section alone, so a slot assigned to this node is not passed
// on to it.
TypeNode* BooleanTypeNode::deepCopy() const { return makeNode<BooleanTypeNode>(getSourceSection()); }

// ---- Float ----

Value FloatTypeNode::executeLazily(VmFrame&, const Value& value) {
  if (value.isFloat()) [[likely]] return value;
  throw typeMismatch(value, baseClass(Id::Float));
}

void FloatTypeNode::executeAndSet(VmFrame& frame, const Value& value) {
  executeLazily(frame, value);
  writeSlotValue(frame, value);
}

VmClass* FloatTypeNode::getVmClass() const { return baseClass(Id::Float); }
bool FloatTypeNode::doIsEquivalentTo(const TypeNode* other) const { return sameClass<FloatTypeNode>(other); }
TypeNode* FloatTypeNode::deepCopy() const { return makeNode<FloatTypeNode>(getSourceSection()); }

// ---- Number ----

Value NumberTypeNode::executeLazily(VmFrame&, const Value& value) {
  // Both representations pass as they are: Int 1 stays an Int and Float 1.0 stays a Float, so code
  // behind this check must handle either.
  if (value.isInt() || value.isFloat()) [[likely]] return value;
  throw typeMismatch(value, baseClass(Id::Number));
}

void NumberTypeNode::executeAndSet(VmFrame& frame, const Value& value) {
  // A tagged slot takes an Int after a Float and the reverse, so no kind has to widen.
  executeLazily(frame, value);
  writeSlotValue(frame, value);
}

VmClass* NumberTypeNode::getVmClass() const { return baseClass(Id::Number); }
bool NumberTypeNode::doIsEquivalentTo(const TypeNode* other) const { return sameClass<NumberTypeNode>(other); }
TypeNode* NumberTypeNode::deepCopy() const { return makeNode<NumberTypeNode>(getSourceSection()); }

// ---- String ----

Value StringTypeNode::executeLazily(VmFrame&, const Value& value) {
  if (value.isString()) [[likely]] return value;
  throw typeMismatch(value, baseClass(Id::String));
}

VmClass* StringTypeNode::getVmClass() const { return baseClass(Id::String); }
bool StringTypeNode::doIsEquivalentTo(const TypeNode* other) const { return sameClass<StringTypeNode>(other); }
TypeNode* StringTypeNode::deepCopy() const { return makeNode<StringTypeNode>(getSourceSection()); }

// ---- Int ----

Value IntTypeNode::executeLazily(VmFrame&, const Value& value) {
  if (value.isInt()) [[likely]] return value;
  throw typeMismatch(value, baseClass(Id::Int));
}

VmClass* IntTypeNode::getVmClass() const { return baseClass(Id::Int); }
bool IntTypeNode::doIsEquivalentTo(const TypeNode* other) const { return sameClass<IntTypeNode>(other); }
TypeNode* IntTypeNode::deepCopy() const { return makeNode<IntTypeNode>(getSourceSection()); }

// ---- sized integers ----

template <int Bits>
Value SignedIntTypeAliasTypeNode<Bits>::executeLazily(VmFrame&, const Value& value) {
  // Must precede the range test, since `accepts` is also false for a value that is no Int, which
  // would then be reported as a constraint violation instead of a type mismatch.
  if (!value.isInt()) [[unlikely]] {
    throw VmTypeMismatchException::Simple(typeAlias_->getBaseTypeSection(), value, baseClass(Id::Int));
  }
  // With 8 bits the shift is 56: 127 and -128 survive the round trip, while 200 (0xC8) comes back
  // as -56, differs from the input and fails.
  if (accepts(value)) [[likely]] return value;
  constraintException(value, typeAlias_->getConstraintSection());
}

template <int Bits>
VmClass* SignedIntTypeAliasTypeNode<Bits>::getVmClass() const {
  // The sized aliases have no class of their own; their values are ordinary Ints, whatever the
  // width.
  return baseClass(Id::Int);
}

template <int Bits>
Value SignedIntTypeAliasTypeNode<Bits>::getMirror() const {
  return aliasMirror(typeAlias_.get());
}

template <int Bits>
TypeNode* SignedIntTypeAliasTypeNode<Bits>::deepCopy() const {
  // Inside the template the bare class name means the same `Bits`, so the copy keeps its width. It
  // refers to the same alias and keeps the annotation's section.
  return makeNode<SignedIntTypeAliasTypeNode>(typeAlias_, getSourceSection());
}

// The member bodies above are defined in this source file, so other translation units can link
// only against the widths instantiated here. A new width needs its own line.
template class SignedIntTypeAliasTypeNode<8>;
template class SignedIntTypeAliasTypeNode<16>;
template class SignedIntTypeAliasTypeNode<32>;

Value UIntTypeAliasTypeNode::executeLazily(VmFrame&, const Value& value) {
  if (!value.isInt()) [[unlikely]] {
    throw VmTypeMismatchException::Simple(typeAlias_->getBaseTypeSection(), value, baseClass(Id::Int));
  }
  // The mask must leave every bit in place. With 0xFF, 255 passes, 256 becomes 0 and fails, and -1
  // becomes 255 and fails. With `INT64_MAX` only the sign bit is cleared, so just the negatives
  // fail.
  if ((value.asInt() & mask_) == value.asInt()) [[likely]] return value;
  constraintException(value, typeAlias_->getConstraintSection());
}

UIntTypeAliasTypeNode* UIntTypeAliasTypeNode::createUInt8() {
  // The base module is reached through its class `Any`; a missing class and a missing module both
  // end in the same error below.
  VmClass* any = baseClass(Id::Any);
  runtime::VmTyped* base = any ? any->getModule() : nullptr;
  if (!base) throw runtime::VmExceptionBuilder().bug("The `UInt8` check needs the base module.").build();
  Value alias = runtime::VmUtils::readMember(base, runtime::MemberKey(runtime::Identifier::get("UInt8")));
  // `typeAlias` is null when the member is something other than a type alias, which is raised as a
  // bug and not as a user error.
  auto* typeAlias = alias.dyn<VmTypeAlias>();
  if (!typeAlias) throw runtime::VmExceptionBuilder().bug("The base module has no type alias `UInt8`.").build();
  // No section is passed, so the node gets the unavailable one. Errors are unaffected, as
  // `executeLazily` takes its locations from the alias.
  return makeNode<UIntTypeAliasTypeNode>(runtime::Ref<VmTypeAlias>(typeAlias), kUInt8Mask);
}

TypeNode* createUInt8TypeAliasTypeNode() { return UIntTypeAliasTypeNode::createUInt8(); }

VmClass* UIntTypeAliasTypeNode::getVmClass() const { return baseClass(Id::Int); }
Value UIntTypeAliasTypeNode::getMirror() const { return aliasMirror(typeAlias_.get()); }

bool UIntTypeAliasTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const UIntTypeAliasTypeNode*>(other);
  // One class serves all the unsigned widths, so the mask has to be compared too; by class alone
  // `UInt8` and `UInt16` would count as equivalent.
  return o && o->mask_ == mask_;
}

TypeNode* UIntTypeAliasTypeNode::deepCopy() const {
  return makeNode<UIntTypeAliasTypeNode>(typeAlias_, mask_, getSourceSection());
}

}  // namespace vyl::core::ast::type
