// The nodes of families that other parts of the evaluator supply, as the AST builder makes them
// until those parts exist.
#include "core/ast/builder/pending_nodes.h"

#include "core/stdlib/registry/external_member_registry.h"

#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_object_like.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::builder::pending {

using runtime::Identifier;
using runtime::MemberKey;
using runtime::VmObjectLike;

namespace {

// A node whose construct is not built yet: it keeps its children (so the tree is complete) and
// fails with an internal error naming the construct when it runs.
class NotImplementedNode final : public ExpressionNode {
 public:
  NotImplementedNode(SourceSection section, std::string construct, std::vector<VylNode*> children)
      : ExpressionNode(std::move(section)), construct_(std::move(construct)), children_(std::move(children)) {
    for (VylNode* c : children_) adopt(c);
  }
  Value executeGeneric(VmFrame&) override {
    throw exceptionBuilder().bug(construct_ + " is not implemented yet.").build();
  }
  VYL_NODE_CHILDREN(children_)

 private:
  std::string construct_;
  std::vector<VylNode*> children_;
};

ExpressionNode* notImplemented(SourceSection section, std::string construct, std::vector<VylNode*> children = {}) {
  return makeNode<NotImplementedNode>(std::move(section), std::move(construct), std::move(children));
}

// A resolved type whose checks are not built yet. It knows the class it stands for, which is
// all that supertypes and annotations ask of a type while classes are built.
class PendingTypeNode final : public type::TypeNode {
 public:
  PendingTypeNode(SourceSection section, runtime::VmClass* clazz) : TypeNode(std::move(section)), class_(clazz) {}
  Value execute(VmFrame&, const Value&) override { fail(); }
  void executeAndSet(VmFrame&, const Value&) override { fail(); }
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override { fail(); }
  runtime::VmClass* getVmClass() const override { return class_.get(); }

 private:
  [[noreturn]] void fail() const {
    throw exceptionBuilder().bug("Type checks and type default values are not implemented yet.").build();
  }
  runtime::Ref<runtime::VmClass> class_;
};

// An unresolved type of one of the kinds above; resolving a declared type runs its name's
// resolve node.
class PendingUnresolvedTypeNode final : public UnresolvedTypeNode {
 public:
  enum class Kind : uint8_t { Other, Declared, Parameterized, Module };
  PendingUnresolvedTypeNode(SourceSection section, Kind kind, ExpressionNode* resolveNode,
                            std::vector<VylNode*> children)
      : UnresolvedTypeNode(std::move(section)), kind_(kind), resolveNode_(adopt(resolveNode)),
        children_(std::move(children)) {
    for (VylNode* c : children_) adopt(c);
  }

  type::TypeNode* execute(VmFrame& frame) override {
    runtime::VmClass* clazz = nullptr;
    if (resolveNode_) {
      Value v = resolveNode_->executeGeneric(frame);
      if (auto* c = v.dyn<runtime::VmClass>()) {
        clazz = c;
      } else if (auto* module = v.dyn<runtime::VmTyped>(); module && module->isModuleObject()) {
        clazz = module->getVmClass();  // a module import stands for the module's class
      }
    }
    return makeNode<PendingTypeNode>(getSourceSection(), clazz);
  }
  Kind kind() const { return kind_; }
  VYL_NODE_CHILDREN(resolveNode_, children_)

 private:
  Kind kind_;
  ExpressionNode* resolveNode_;
  std::vector<VylNode*> children_;
};

class UnknownUnresolvedTypeNode final : public UnresolvedTypeNode {
 public:
  using UnresolvedTypeNode::UnresolvedTypeNode;
  type::TypeNode* execute(VmFrame&) override { return makeNode<type::UnknownTypeNode>(getSourceSection()); }
};

UnresolvedTypeNode* pendingType(SourceSection section, std::vector<VylNode*> children = {},
                                PendingUnresolvedTypeNode::Kind kind = PendingUnresolvedTypeNode::Kind::Other,
                                ExpressionNode* resolveNode = nullptr) {
  return makeNode<PendingUnresolvedTypeNode>(std::move(section), kind, resolveNode, std::move(children));
}

template <class T>
std::vector<VylNode*> nodes(const std::vector<T*>& v) {
  return std::vector<VylNode*>(v.begin(), v.end());
}

// The module object around the running code: the owner whose enclosing frame has no owner.
VmObjectLike* enclosingModule(VmFrame& frame) {
  VmObjectLike* owner = runtime::VmUtils::getOwnerOrNull(frame);
  while (owner) {
    VmObjectLike* enclosing = owner->getEnclosingFrame() ? owner->getEnclosingOwner() : nullptr;
    if (!enclosing) break;
    owner = enclosing;
  }
  return owner;
}

class ResolveSimpleDeclaredTypeNode final : public ExpressionNode {
 public:
  ResolveSimpleDeclaredTypeNode(SourceSection section, const Identifier* typeName, bool isBaseModule)
      : ExpressionNode(std::move(section)), typeName_(typeName), isBaseModule_(isBaseModule) {}

  Value executeGeneric(VmFrame& frame) override {
    VmObjectLike* module = enclosingModule(frame);
    if (module) {
      const Identifier* local = Identifier::property(typeName_->name(), true);
      Value v = runtime::VmUtils::readMemberOrNull(module, MemberKey(local), true, this);
      if (isType(v)) return v;
      v = runtime::VmUtils::readMemberOrNull(module, MemberKey(typeName_), true, this);
      if (isType(v)) return v;
    }
    if (!isBaseModule_) {
      runtime::VmClass* any = runtime::baseClass(runtime::BaseModule::ClassId::Any);
      if (runtime::VmTyped* base = any ? any->getModule() : nullptr) {
        Value v = runtime::VmUtils::readMemberOrNull(base, MemberKey(typeName_), true, this);
        if (isType(v)) return v;
      }
    }
    throw exceptionBuilder().evalError("cannotFindSimpleType", {typeName_}).build();
  }

 private:
  static bool isType(const Value& v) { return v.dyn<runtime::VmClass>() || v.dyn<runtime::VmTypeAlias>(); }
  const Identifier* typeName_;
  bool isBaseModule_;
};

}  // namespace

UnresolvedTypeNode* unknownType(SourceSection section) {
  return makeNode<UnknownUnresolvedTypeNode>(std::move(section));
}
UnresolvedTypeNode* nothingType(SourceSection section) { return pendingType(std::move(section)); }
UnresolvedTypeNode* moduleType(SourceSection section, expression::primary::GetModuleNode* getModuleNode) {
  return pendingType(std::move(section), {getModuleNode}, PendingUnresolvedTypeNode::Kind::Module);
}
UnresolvedTypeNode* stringLiteralType(SourceSection section, std::u16string) { return pendingType(std::move(section)); }
UnresolvedTypeNode* typeVariable(SourceSection section, std::shared_ptr<TypeParameter>) {
  return pendingType(std::move(section));
}
UnresolvedTypeNode* declaredType(SourceSection section, ExpressionNode* resolveTypeNode) {
  return pendingType(std::move(section), {}, PendingUnresolvedTypeNode::Kind::Declared, resolveTypeNode);
}
UnresolvedTypeNode* parameterizedType(SourceSection section, ExpressionNode* resolveTypeNode,
                                      std::vector<UnresolvedTypeNode*> typeArgumentNodes) {
  return pendingType(std::move(section), nodes(typeArgumentNodes), PendingUnresolvedTypeNode::Kind::Parameterized,
                     resolveTypeNode);
}
UnresolvedTypeNode* nullableType(SourceSection section, UnresolvedTypeNode* elementTypeNode) {
  return pendingType(std::move(section), {elementTypeNode});
}
UnresolvedTypeNode* functionType(SourceSection section, std::vector<UnresolvedTypeNode*> parameterTypeNodes,
                                 UnresolvedTypeNode* returnTypeNode) {
  std::vector<VylNode*> children = nodes(parameterTypeNodes);
  children.push_back(returnTypeNode);
  return pendingType(std::move(section), std::move(children));
}
UnresolvedTypeNode* constrainedType(SourceSection section, UnresolvedTypeNode* childNode,
                                    std::vector<ExpressionNode*> constraintCheckNodes) {
  std::vector<VylNode*> children = nodes(constraintCheckNodes);
  children.push_back(childNode);
  return pendingType(std::move(section), std::move(children));
}
UnresolvedTypeNode* unionType(SourceSection section, std::vector<UnresolvedTypeNode*> elementTypeNodes, int32_t) {
  return pendingType(std::move(section), nodes(elementTypeNodes));
}
UnresolvedTypeNode* unionOfStringLiterals(SourceSection section, std::vector<std::u16string>, int32_t) {
  return pendingType(std::move(section));
}

namespace {
bool hasKind(const UnresolvedTypeNode* node, PendingUnresolvedTypeNode::Kind kind) {
  auto* p = dynamic_cast<const PendingUnresolvedTypeNode*>(node);
  return p && p->kind() == kind;
}
}  // namespace

bool isDeclaredType(const UnresolvedTypeNode* node) { return hasKind(node, PendingUnresolvedTypeNode::Kind::Declared); }
bool isParameterizedType(const UnresolvedTypeNode* node) {
  return hasKind(node, PendingUnresolvedTypeNode::Kind::Parameterized);
}
bool isModuleType(const UnresolvedTypeNode* node) { return hasKind(node, PendingUnresolvedTypeNode::Kind::Module); }

ExpressionNode* resolveSimpleDeclaredType(SourceSection section, const Identifier* typeName, bool isBaseModule) {
  return makeNode<ResolveSimpleDeclaredTypeNode>(std::move(section), typeName, isBaseModule);
}
ExpressionNode* resolveQualifiedDeclaredType(SourceSection section, SourceSection, SourceSection, const Identifier*,
                                             const Identifier*) {
  return notImplemented(std::move(section), "Resolving a qualified type name (`module.Type`)");
}
ExpressionNode* typeConstraint(SourceSection section, ExpressionNode* constraintNode) {
  return notImplemented(std::move(section), "Checking a type constraint", {constraintNode});
}
ExpressionNode* typeCast(SourceSection section, ExpressionNode* operandNode, UnresolvedTypeNode* typeNode) {
  return notImplemented(std::move(section), "The type cast `as`", {operandNode, typeNode});
}
ExpressionNode* typeTest(SourceSection section, ExpressionNode* operandNode, UnresolvedTypeNode* typeNode) {
  return notImplemented(std::move(section), "The type test `is`", {operandNode, typeNode});
}
ExpressionNode* getParentForType(SourceSection section, UnresolvedTypeNode* typeNode, std::string) {
  return notImplemented(std::move(section), "The parent of `new Type { ... }`", {typeNode});
}

ExpressionNode* binaryOperator(parser::Operator op, SourceSection section, ExpressionNode* left,
                               ExpressionNode* right) {
  std::string symbol = runtime::utf16ToUtf8(parser::operatorText(op));
  return notImplemented(std::move(section), "The operator `" + symbol + "`", {left, right});
}
ExpressionNode* subscript(SourceSection section, ExpressionNode* receiverNode, ExpressionNode* keyNode) {
  return notImplemented(std::move(section), "The subscript operator `[]`", {receiverNode, keyNode});
}


ExpressionNode* generatorObjectLiteral(SourceSection section, std::string, std::optional<FrameDescriptor>,
                                       std::vector<UnresolvedTypeNode*> parameterTypes, bool,
                                       std::vector<VylNode*> memberNodes, ExpressionNode* parentNode) {
  std::vector<VylNode*> children = std::move(memberNodes);
  children.push_back(parentNode);
  for (auto* t : parameterTypes) children.push_back(t);
  return notImplemented(std::move(section),
                        "An object body with generators (`for`, `when`, spreads or member predicates)",
                        std::move(children));
}

namespace {
// A generated member keeps its definition alive through the node until generators exist.
class PendingGeneratorMemberNode final : public VylNode {
 public:
  PendingGeneratorMemberNode(SourceSection section, runtime::Ref<member::ObjectMember> member,
                             std::vector<VylNode*> children)
      : VylNode(std::move(section)), member_(std::move(member)), children_(std::move(children)) {
    for (VylNode* c : children_) adopt(c);
  }
  VYL_NODE_CHILDREN(children_)

 private:
  runtime::Ref<member::ObjectMember> member_;
  std::vector<VylNode*> children_;
};

VylNode* pendingMember(SourceSection section, runtime::Ref<member::ObjectMember> member,
                       std::vector<VylNode*> children = {}) {
  return makeNode<PendingGeneratorMemberNode>(std::move(section), std::move(member), std::move(children));
}
}  // namespace

VylNode* generatorPropertyNode(runtime::Ref<member::ObjectMember> member) {
  SourceSection section = member->getSourceSection();
  return pendingMember(std::move(section), std::move(member));
}
VylNode* generatorElementNode(runtime::Ref<member::ObjectMember> element, bool) {
  SourceSection section = element->getSourceSection();
  return pendingMember(std::move(section), std::move(element));
}
VylNode* generatorEntryNode(ExpressionNode* keyNode, runtime::Ref<member::ObjectMember> member, bool) {
  SourceSection section = member->getSourceSection();
  return pendingMember(std::move(section), std::move(member), {keyNode});
}
VylNode* generatorWhenNode(SourceSection section, ExpressionNode* conditionNode, std::vector<VylNode*> thenNodes,
                           std::vector<VylNode*> elseNodes) {
  std::vector<VylNode*> children = std::move(thenNodes);
  children.insert(children.end(), elseNodes.begin(), elseNodes.end());
  children.push_back(conditionNode);
  return pendingMember(std::move(section), nullptr, std::move(children));
}
VylNode* generatorPredicateMemberNode(SourceSection section, ExpressionNode* predicateNode,
                                      runtime::Ref<member::ObjectMember> member, bool) {
  return pendingMember(std::move(section), std::move(member), {predicateNode});
}
VylNode* generatorForNode(SourceSection section, FrameDescriptor, ExpressionNode* iterableNode,
                          UnresolvedTypeNode* unresolvedKeyTypeNode, UnresolvedTypeNode* unresolvedValueTypeNode,
                          std::vector<VylNode*> childNodes, type::TypeNode* keyTypeNode, type::TypeNode* valueTypeNode,
                          int32_t, int32_t, const std::vector<int32_t>&, const std::vector<int32_t>&) {
  std::vector<VylNode*> children = std::move(childNodes);
  for (VylNode* n : std::initializer_list<VylNode*>{iterableNode, unresolvedKeyTypeNode, unresolvedValueTypeNode,
                                                    keyTypeNode, valueTypeNode})
    if (n) children.push_back(n);
  return pendingMember(std::move(section), nullptr, std::move(children));
}
VylNode* generatorSpreadNode(SourceSection section, ExpressionNode* iterableNode, bool) {
  return pendingMember(std::move(section), nullptr, {iterableNode});
}
ExpressionNode* restoreForBindings(ExpressionNode* child, const std::vector<int32_t>&, const std::vector<int32_t>&) {
  return notImplemented(child->getSourceSection(), "A member generated by `for`", {child});
}

// The registry of the module that declares the member: the qualified name starts with the
// module's declared name, "vyl.<name>", which every standard module declares after its URI.
static const stdlib::registry::ExternalMemberRegistry& registryOf(const std::string& qualifiedName) {
  std::string_view module = std::string_view(qualifiedName).substr(0, qualifiedName.find('#'));
  if (module.rfind("vyl.", 0) == 0) module.remove_prefix(4);
  return stdlib::registry::MemberRegistryFactory::sharedByName(module);
}
ExpressionNode* externalPropertyBody(const std::string& qualifiedName, SourceSection headerSection) {
  return registryOf(qualifiedName).getPropertyBody(qualifiedName, headerSection);
}
ExpressionNode* externalFunctionBody(const std::string& qualifiedName, SourceSection headerSection,
                                     int32_t parameterCount) {
  return registryOf(qualifiedName).getFunctionBody(qualifiedName, headerSection, parameterCount);
}

}  // namespace vyl::core::ast::builder::pending
