// Uses of type aliases: instantiating the body, checking in the declaring module's context,
// and the identity-function default of `Mixin`.
#include "core/ast/type/type_alias_type_node.h"

#include <optional>

#include "core/ast/node_arena.h"
#include "core/ast/type/class_type_nodes.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/ast/type/reference_type_node.h"
#include "core/ast/type/trivial_type_nodes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::ast::type {

namespace {
bool isBaseModuleAlias(const VmTypeAlias& alias, std::string_view simpleName) {
  runtime::VmTyped* module = alias.getModule();
  VmClass* moduleClass = module ? module->getVmClass() : nullptr;
  return alias.getSimpleName() == simpleName && moduleClass &&
         moduleClass->getClassInfo().moduleName() == "vyl.base";
}

// Whether the type tree under `node` holds a reference type.
bool containsReferenceType(const VylNode* node) {
  if (dynamic_cast<const ReferenceTypeNode*>(node)) return true;
  bool found = false;
  node->forEachChild([&](VylNode* child) { found = found || containsReferenceType(child); });
  return found;
}

// The same without making the bodies of copied uses: such a body is the alias's body with the
// use's arguments put in, so it holds a reference type only when one of them does.
bool mayContainReferenceType(const VylNode* node) {
  if (dynamic_cast<const ReferenceTypeNode*>(node)) return true;
  if (auto* use = dynamic_cast<const TypeAliasTypeNode*>(node); use && !use->hasAliasedTypeNode()) {
    for (const TypeNode* argument : use->typeArgumentNodes())
      if (mayContainReferenceType(argument)) return true;
    return use->getVmTypeAlias()->bodyMayContainReferenceType(
        [](const TypeNode* body) { return mayContainReferenceType(body); });
  }
  bool found = false;
  node->forEachChild([&](VylNode* child) { found = found || mayContainReferenceType(child); });
  return found;
}
}  // namespace

TypeAliasTypeNode* TypeAliasTypeNode::create(SourceSection section, runtime::Ref<VmTypeAlias> typeAlias,
                                             std::vector<TypeNode*> typeArgumentNodes) {
  if (!typeAlias->getTypeNode()) {
    throw runtime::VmExceptionBuilder().evalError("cyclicTypeAlias").withSourceSection(section).build();
  }
  size_t parameterCount = typeAlias->getTypeParameters().size();
  if (!typeArgumentNodes.empty() && typeArgumentNodes.size() != parameterCount) {
    throw runtime::VmExceptionBuilder()
        .evalError("wrongTypeArgumentCount", {runtime::MessageArgument::ofInt(static_cast<int64_t>(parameterCount)),
                                              runtime::MessageArgument::ofInt(
                                                  static_cast<int64_t>(typeArgumentNodes.size()))})
        .withSourceSection(section)
        .build();
  }
  TypeNode* aliased = typeAlias->instantiate(typeArgumentNodes);
  auto* use = makeNode<TypeAliasTypeNode>(std::move(section), std::move(typeAlias), std::move(typeArgumentNodes), aliased);
  // A type argument may put a constraint into the referent type of a reference in the body.
  // (The walk makes the bodies of the copied uses inside; most bodies hold no reference.)
  std::function<void(VylNode*)> validateReferences = [&](VylNode* node) {
    if (auto* reference = dynamic_cast<ReferenceTypeNode*>(node)) reference->validate(*use);
    node->forEachChild(validateReferences);
  };
  if (mayContainReferenceType(aliased)) validateReferences(aliased);
  return use;
}

TypeAliasTypeNode::TypeAliasTypeNode(SourceSection section, runtime::Ref<VmTypeAlias> typeAlias,
                                     std::vector<TypeNode*> typeArgumentNodes, TypeNode* aliasedTypeNode)
    : TypeNode(std::move(section)),
      typeAlias_(std::move(typeAlias)),
      typeArgumentNodes_(std::move(typeArgumentNodes)),
      aliasedTypeNode_(adopt(aliasedTypeNode)) {
  for (TypeNode* n : typeArgumentNodes_)
    if (!n->parent()) adopt(n);
}

template <class Check>
Value TypeAliasTypeNode::inAliasContext(VmFrame& frame, Check check) {
  // The alias's constraints see this use's type arguments in place of its type variables.
  // (The body's own code runs with the declaring module's receiver and owner by itself, see
  // `markDeclaredIn`; the type arguments put into it keep the caller's.)
  std::optional<AliasTypeArguments::Scope> arguments;
  if (!typeArgumentNodes_.empty()) arguments.emplace(typeAlias_->getTypeParameters(), typeArgumentNodes_, &frame);
  return check();
}

void markDeclaredIn(VylNode* node, const VmTypeAlias* alias) {
  if (auto* constrained = dynamic_cast<ConstrainedTypeNode*>(node)) {
    if (!constrained->declaringAlias()) constrained->setDeclaringAlias(alias);
  } else if (auto* module = dynamic_cast<NonFinalModuleTypeNode*>(node)) {
    if (!module->declaringAlias()) module->setDeclaringAlias(alias);
  } else if (auto* reference = dynamic_cast<ReferenceTypeNode*>(node)) {
    if (!reference->declaringAlias()) reference->setDeclaringAlias(alias);
  } else if (auto* use = dynamic_cast<TypeAliasTypeNode*>(node)) {
    // Its arguments were written in this body too (their copies inside its body are reached
    // below; the nodes of the other alias's own body are marked with that alias already).
    for (TypeNode* argument : use->typeArgumentNodes()) markDeclaredIn(argument, alias);
    // A body not made yet will be made from marked nodes only: the other alias's body and
    // copies of these arguments.
    if (!use->hasAliasedTypeNode()) return;
  }
  node->forEachChild([&](VylNode* child) { markDeclaredIn(child, alias); });
}

Value TypeAliasTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  if (passesAsChar(value)) return value;
  return inAliasContext(frame, [&] { return aliased()->executeLazily(frame, value); });
}

Value TypeAliasTypeNode::executeEagerly(VmFrame& frame, const Value& value) {
  if (passesAsChar(value)) return value;
  return inAliasContext(frame, [&] { return aliased()->executeEagerly(frame, value); });
}

void TypeAliasTypeNode::executeAndSet(VmFrame& frame, const Value& value) {
  inAliasContext(frame, [&] {
    aliased()->executeAndSet(frame, value);
    return Value();
  });
}

TypeNode* TypeAliasTypeNode::initWriteSlotNode(int32_t slot) {
  aliased()->initWriteSlotNode(slot);
  // The body writes the slot; the use only names it, so that a function call puts the argument
  // there before any parameter's constraint reads it, and stores an argument that passes at a
  // glance there itself.
  slot_ = slot;
  return this;
}

Value TypeAliasTypeNode::createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                                            const std::string& qualifiedName) {
  if (isBaseModuleAlias(*typeAlias_, "Mixin")) {
    TypeNode* argumentType = typeArgumentNodes_.size() == 1 ? typeArgumentNodes_.front() : nullptr;
    auto* root = makeNode<IdentityMixinNode>(getSourceSection(), qualifiedName, argumentType);
    if (mixinDefaultReadsFrame()) root->checkIn(frame);
    return Value::of(runtime::VmFunction::create(VmFrame::createEmpty(), Value(), 1, root));
  }
  return aliased()->createDefaultValue(frame, headerSection, qualifiedName);
}

bool TypeAliasTypeNode::mixinDefaultReadsFrame() const {
  if (mixinDefaultReadsFrame_ < 0) {
    // Constraints may read the frame's variables, receiver and owner; `module` of an open module
    // and a reference type's check find the module from the frame's receiver.
    mixinDefaultReadsFrame_ = typeArgumentNodes_.size() == 1 && isBaseModuleAlias(*typeAlias_, "Mixin") &&
                              (containsConstraints(typeArgumentNodes_.front()) ||
                               !typeArgumentNodes_.front()->isFinalType() ||
                               containsReferenceType(typeArgumentNodes_.front()));
  }
  return mixinDefaultReadsFrame_ != 0;
}

bool TypeAliasTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  if (auto* o = dynamic_cast<const TypeAliasTypeNode*>(other)) return aliased()->isEquivalentTo(o->aliased());
  return aliased()->isEquivalentTo(other);
}

Value TypeAliasTypeNode::getMirror() const { return aliasMirror(typeAlias_.get()); }

Value TypeAliasTypeNode::getTypeArgumentMirrors() const { return getMirrors(typeArgumentNodes_); }

TypeNode* TypeAliasTypeNode::deepCopy() const {
  std::vector<TypeNode*> arguments;
  for (TypeNode* n : typeArgumentNodes_) arguments.push_back(n->deepCopy());
  // The copy's body is made from the alias when it is first needed (see `aliased`).
  return makeNode<TypeAliasTypeNode>(getSourceSection(), typeAlias_, std::move(arguments), nullptr);
}

bool TypeAliasTypeNode::findIsBaseChar() const { return isBaseModuleAlias(*typeAlias_, "Char"); }

bool TypeAliasTypeNode::isOneCodePoint(const Value& string) {
  const runtime::VmString* s = string.asString();
  size_t units = s->view().size();
  return units == 1 || (units == 2 && s->codePointCount() == 1);
}

void TypeAliasTypeNode::instantiateBody() const {
  // The same instantiation as the use's own, with the arguments as this copy has them (type
  // variables substituted into them already): a fresh copy of the body, as a copy of the
  // original use's body would be.
  auto* self = const_cast<TypeAliasTypeNode*>(this);
  aliasedTypeNode_ = self->adopt(typeAlias_->instantiate(typeArgumentNodes_));
}

Value IdentityMixinNode::executeImpl(VmFrame& frame) {
  if (frame.argumentCount() != 3) {
    throw exceptionBuilder()
        .evalError("wrongFunctionArgumentCount",
                   {runtime::MessageArgument::ofInt(1),
                    runtime::MessageArgument::ofInt(static_cast<int64_t>(frame.argumentCount()) - 2)})
        .build();
  }
  const Value& value = frame.argument(2);
  if (!argumentTypeNode_) return value;
  if (!aliasUsesFound_) {
    // The type argument may lie in the body of a use of another alias, whose constraints read
    // that use's type arguments.
    aliasUses_.find(argumentTypeNode_);
    aliasUsesFound_ = true;
  }
  if (aliasUses_.empty()) return check(frame, value);
  return aliasUses_.run([&] { return check(frame, value); });
}

Value IdentityMixinNode::check(VmFrame& frame, const Value& value) {
  if (!checkFrame_) return argumentTypeNode_->execute(frame, value);
  VmFrame::ReceiverAndOwnerScope kept(*checkFrame_, checkReceiver_, checkOwner_);
  return argumentTypeNode_->execute(*checkFrame_, value);
}

void IdentityMixinNode::checkIn(VmFrame& frame) {
  checkFrame_ = runtime::Ref<VmFrame>(&frame);
  checkReceiver_ = frame.receiver();
  checkOwner_ = frame.owner();
}

}  // namespace vyl::core::ast::type
