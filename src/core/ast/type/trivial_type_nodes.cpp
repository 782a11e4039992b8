// `Any`, `nothing`, `NonNull` and type variables.
#include "core/ast/type/trivial_type_nodes.h"

#include <optional>

#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_type_alias.h"
#include "core/stdlib/reflect/mirror_factories.h"

namespace vyl::core::ast::type {

using stdlib::reflect::MirrorFactories;

VmClass* AnyTypeNode::getVmClass() const { return runtime::baseClass(runtime::BaseModule::ClassId::Any); }
TypeNode* AnyTypeNode::deepCopy() const { return makeNode<AnyTypeNode>(getSourceSection()); }

Value NothingTypeNode::executeLazily(VmFrame&, const Value& value) {
  // Throws for every value, null included. `executeAndSet` relies on this: it calls only this
  // check and has no slot write.
  throw VmTypeMismatchException::Nothing(getSourceSection(), value);
}
Value NothingTypeNode::getMirror() const { return Value::of(MirrorFactories::nothingType()); }
TypeNode* NothingTypeNode::deepCopy() const { return makeNode<NothingTypeNode>(getSourceSection()); }

Value NonNullTypeAliasTypeNode::executeLazily(VmFrame&, const Value& value) {
  // The location comes from the alias's constraint, not from this node's section, which is only
  // the annotation's.
  if (value.isNull()) [[unlikely]] constraintException(value, typeAlias_->getConstraintSection());
  return value;
}
Value NonNullTypeAliasTypeNode::getMirror() const { return aliasMirror(typeAlias_.get()); }
TypeNode* NonNullTypeAliasTypeNode::deepCopy() const { return makeNode<NonNullTypeAliasTypeNode>(typeAlias_, getSourceSection()); }

// Each thread has its own chain of running uses, and null means that none is being checked.
// `Scope` objects push and pop entries that live inside them, so scopes must end in reverse order
// of their creation.
constinit thread_local const AliasTypeArguments::Use* AliasTypeArguments::current_ = nullptr;

Value TypeVariableNode::getMirror() const {
  return Value::of(MirrorFactories::typeVariable(Value::of(MirrorFactories::typeParameter(typeParameter_))));
}
Value TypeVariableNode::checkBound(VmFrame& frame, const Value& value, Entry entry) {
  AliasTypeArguments::Binding binding = AliasTypeArguments::find(typeParameter_.get());
  // Some alias use is running, but none that supplies an argument for this parameter, as for a
  // variable of a class or method. The value then passes unchecked.
  if (!binding.argument) return value;
  // Inside the alias's constraints, which run with the declaring module's receiver and owner.
  std::optional<VmFrame::ReceiverAndOwnerScope> caller;
  // Receiver and owner fill the first two frame arguments, so a shorter frame has nothing to swap.
  // `caller` must stay alive until the argument's check returns, because that check reads them
  // from the frame.
  if (binding.receiver && frame.argumentCount() >= 2) caller.emplace(frame, *binding.receiver, *binding.owner);
  switch (entry) {
    case Entry::Execute: return binding.argument->execute(frame, value);
    case Entry::Lazily: return binding.argument->executeLazily(frame, value);
    case Entry::Eagerly: break;
  }
  return binding.argument->executeEagerly(frame, value);
}

Value TypeVariableNode::createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                                           const std::string& qualifiedName) {
  // Unlike the execute methods, which test this before calling `checkBound`, this method is
  // entered directly and needs its own quick exit. The empty `Value` means there is no default.
  if (!AliasTypeArguments::anyRunning()) [[likely]] return Value();
  AliasTypeArguments::Binding binding = AliasTypeArguments::find(typeParameter_.get());
  if (!binding.argument) return Value();
  std::optional<VmFrame::ReceiverAndOwnerScope> caller;
  if (binding.receiver && frame.argumentCount() >= 2) caller.emplace(frame, *binding.receiver, *binding.owner);
  return binding.argument->createDefaultValue(frame, headerSection, qualifiedName);
}

bool containsTypeVariable(const VylNode* typeNode) {
  if (dynamic_cast<const TypeVariableNode*>(typeNode)) return true;
  bool found = false;
  // Once `found` is set, the remaining siblings are still visited but no longer searched.
  // `typeNode` must not be null.
  typeNode->forEachChild([&](VylNode* child) { found = found || containsTypeVariable(child); });
  return found;
}

// The copy shares the type parameter object. `AliasTypeArguments::find` compares parameters by
// address, so a variable with a cloned parameter would never find its argument and would let every
// value pass.
TypeNode* TypeVariableNode::deepCopy() const { return makeNode<TypeVariableNode>(getSourceSection(), typeParameter_); }

}  // namespace vyl::core::ast::type
