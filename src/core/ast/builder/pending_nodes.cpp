// The nodes of families that other parts of the evaluator supply (types, operators, generators,
// external member bodies), made through one factory per construct.
#include "core/ast/builder/pending_nodes.h"

#include "core/stdlib/registry/external_member_registry.h"

#include "core/ast/expression/binary/addition_node.h"
#include "core/ast/expression/binary/comparison_nodes.h"
#include "core/ast/expression/binary/division_node.h"
#include "core/ast/expression/binary/exponentiation_node.h"
#include "core/ast/expression/binary/multiplication_node.h"
#include "core/ast/expression/binary/pipe_node.h"
#include "core/ast/expression/binary/remainder_node.h"
#include "core/ast/expression/binary/subscript_node.h"
#include "core/ast/expression/binary/subtraction_node.h"
#include "core/ast/expression/binary/truncating_division_node.h"
#include "core/ast/expression/generator/generator_for_node.h"
#include "core/ast/expression/generator/generator_member_nodes.h"
#include "core/ast/expression/generator/generator_object_literal_node.h"
#include "core/ast/expression/generator/generator_predicate_member_node.h"
#include "core/ast/expression/generator/generator_spread_node.h"
#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/node_arena.h"
#include "core/ast/type/type_test_nodes.h"
#include "core/ast/type/unresolved_type_nodes.h"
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
namespace generator = expression::generator;

namespace {

// The members of a generator body, which only the generator factories below make.
std::vector<generator::GeneratorMemberNode*> generatorMembers(const std::vector<VylNode*>& nodes) {
  // Narrows a list of general nodes to member generators, keeping their order. The builder passes
  // these lists as VylNode*, so the real type is checked here, once, before a generator node
  // stores them.
  std::vector<generator::GeneratorMemberNode*> result;
  result.reserve(nodes.size());
  for (VylNode* n : nodes) {
    // The cast gives null both for a node of another class and for a null pointer, so either one
    // raises the error. It is reported as a bug because the builder, not the user's source, chose
    // the node.
    auto* m = dynamic_cast<generator::GeneratorMemberNode*>(n);
    if (!m) throw runtime::VmExceptionBuilder().bug("A member of a generator body is not a member generator.").build();
    result.push_back(m);
  }
  return result;
}

template <class T>
std::vector<VylNode*> nodes(const std::vector<T*>& v) {
  return std::vector<VylNode*>(v.begin(), v.end());
}

}  // namespace

// Types: the unresolved annotation forms and the nodes of `is`, `as` and `new T {}`.
using type::UnresolvedTypeNode;

// Like the factories below, returns a raw pointer from makeNode. Nothing here deletes a node, so
// callers must not take ownership of the result.
UnresolvedTypeNode* unknownType(SourceSection section) {
  return makeNode<UnresolvedTypeNode::Unknown>(std::move(section));
}
UnresolvedTypeNode* nothingType(SourceSection section) {
  return makeNode<UnresolvedTypeNode::Nothing>(std::move(section));
}
UnresolvedTypeNode* moduleType(SourceSection section) {
  return makeNode<UnresolvedTypeNode::Module>(std::move(section));
}
// The node keeps the text itself; there is no separate expression node for the literal.
UnresolvedTypeNode* stringLiteralType(SourceSection section, std::u16string literal) {
  return makeNode<UnresolvedTypeNode::StringLiteral>(std::move(section), std::move(literal));
}
// The shared_ptr is taken by value and moved into the node, so the node is one of the owners of
// the type parameter.
UnresolvedTypeNode* typeVariable(SourceSection section, std::shared_ptr<TypeParameter> typeParameter) {
  return makeNode<UnresolvedTypeNode::TypeVariable>(std::move(section), std::move(typeParameter));
}

// The name arrives as an expression made by one of the resolve factories below, which leaves the
// resolution of the name to that node.
UnresolvedTypeNode* declaredType(SourceSection section, ExpressionNode* resolveTypeNode) {
  return makeNode<UnresolvedTypeNode::Declared>(std::move(section), resolveTypeNode);
}
// The name and the arguments are separate children: for `Foo<A, B>` resolveTypeNode stands for
// `Foo` alone and the vector holds A and B in that order.
UnresolvedTypeNode* parameterizedType(SourceSection section, ExpressionNode* resolveTypeNode,
                                      std::vector<UnresolvedTypeNode*> typeArgumentNodes) {
  return makeNode<UnresolvedTypeNode::Parameterized>(std::move(section), resolveTypeNode,
                                                     std::move(typeArgumentNodes));
}
// The section covers the whole nullable type, question mark included, while the element node keeps
// its own.
UnresolvedTypeNode* nullableType(SourceSection section, UnresolvedTypeNode* elementTypeNode) {
  return makeNode<UnresolvedTypeNode::Nullable>(std::move(section), elementTypeNode);
}
// The return type is not part of the vector, so the vector's size is the number of parameters and
// may be zero.
UnresolvedTypeNode* functionType(SourceSection section, std::vector<UnresolvedTypeNode*> parameterTypeNodes,
                                 UnresolvedTypeNode* returnTypeNode) {
  return makeNode<UnresolvedTypeNode::Function>(std::move(section), std::move(parameterTypeNodes), returnTypeNode);
}
// Each constraint expression (as `typeConstraint` handed it back) becomes one constraint node.
UnresolvedTypeNode* constrainedType(SourceSection section, UnresolvedTypeNode* childNode,
                                    std::vector<ExpressionNode*> constraintCheckNodes) {
  // Each constraint node reports at its own expression, not at the whole type: for `A(p, q)` a
  // problem with `q` is placed at `q`. The order of the constraints is kept.
  std::vector<type::TypeConstraintNode*> constraints;
  for (ExpressionNode* e : constraintCheckNodes)
    constraints.push_back(makeNode<type::TypeConstraintNode>(e->getSourceSection(), e));
  return makeNode<UnresolvedTypeNode::Constrained>(std::move(section), childNode, std::move(constraints));
}
// defaultIndex is a position in elementTypeNodes, so callers must not drop, merge or reorder
// members after computing it.
UnresolvedTypeNode* unionType(SourceSection section, std::vector<UnresolvedTypeNode*> elementTypeNodes,
                              int32_t defaultIndex) {
  return makeNode<UnresolvedTypeNode::Union>(std::move(section), std::move(elementTypeNodes), defaultIndex);
}
// Only for unions whose members are all string literals; visitUnionType decides that. Members are
// plain strings without sections of their own, so the union's section is the only location kept.
UnresolvedTypeNode* unionOfStringLiterals(SourceSection section, std::vector<std::u16string> stringLiterals,
                                          int32_t defaultIndex) {
  return makeNode<UnresolvedTypeNode::UnionOfStringLiterals>(std::move(section), std::move(stringLiterals),
                                                             defaultIndex);
}

// dynamic_cast accepts null, so a missing type node gives false here and in the two tests that
// follow.
bool isDeclaredType(const UnresolvedTypeNode* node) {
  return dynamic_cast<const UnresolvedTypeNode::Declared*>(node) != nullptr;
}
// Tests the node's form, not the type it resolves to: `Foo<A>` passes, while an alias name
// standing for `Foo<A>` does not.
bool isParameterizedType(const UnresolvedTypeNode* node) {
  return dynamic_cast<const UnresolvedTypeNode::Parameterized*>(node) != nullptr;
}
// True for the `module` type form, the node that moduleType makes.
bool isModuleType(const UnresolvedTypeNode* node) {
  return dynamic_cast<const UnresolvedTypeNode::Module*>(node) != nullptr;
}

// The flag says whether the name is written in the base module itself; it is passed on for the
// node to use when it resolves the name.
ExpressionNode* resolveSimpleDeclaredType(SourceSection section, const Identifier* typeName, bool isBaseModule) {
  return makeNode<type::ResolveSimpleDeclaredTypeNode>(std::move(section), typeName, isBaseModule);
}
// For `m.Foo` the three sections are the whole name, `m` and `Foo`, in that order. The sections
// share a type, as do the two identifiers, so swapped arguments would still compile.
ExpressionNode* resolveQualifiedDeclaredType(SourceSection section, SourceSection moduleNameSection,
                                             SourceSection typeNameSection, const Identifier* moduleName,
                                             const Identifier* typeName) {
  return makeNode<type::ResolveQualifiedDeclaredTypeNode>(std::move(section), std::move(moduleNameSection),
                                                          std::move(typeNameSection), moduleName, typeName);
}
// The constraint expression itself: `constrainedType` makes the constraint node around it.
ExpressionNode* typeConstraint(SourceSection, ExpressionNode* constraintNode) { return constraintNode; }
// Serves `as`, and also `new` with type arguments, where the operand is the finished object and
// the section is that of the type.
ExpressionNode* typeCast(SourceSection section, ExpressionNode* operandNode, UnresolvedTypeNode* typeNode) {
  return makeNode<type::TypeCastNode>(std::move(section), operandNode, typeNode);
}
// Takes the same arguments as typeCast but makes the node for `is`, which tests the operand
// against the type instead of casting it.
ExpressionNode* typeTest(SourceSection section, ExpressionNode* operandNode, UnresolvedTypeNode* typeNode) {
  return makeNode<type::TypeTestNode>(std::move(section), operandNode, typeNode);
}
// qualifiedName is that of the scope where `new` stands, so it can't be derived from typeNode.
ExpressionNode* getParentForType(SourceSection section, UnresolvedTypeNode* typeNode, std::string qualifiedName) {
  return makeNode<type::GetParentForTypeNode>(std::move(section), typeNode, std::move(qualifiedName));
}

// Maps an arithmetic, comparison or pipe operator to its node. Operands are passed in source
// order, which matters for operators such as MINUS: `5 - 3` must not become `3 - 5`. A new
// operator needs a case here unless the builder makes its node elsewhere.
ExpressionNode* binaryOperator(parser::Operator op, SourceSection section, ExpressionNode* left,
                               ExpressionNode* right) {
  namespace binary = expression::binary;
  using parser::Operator;
  // Each case returns at once, so the section is moved from at most once and is still intact for
  // the error after the switch.
  switch (op) {
    case Operator::PLUS:
      return makeNode<binary::AdditionNode>(std::move(section), left, right);
    case Operator::MINUS:
      return makeNode<binary::SubtractionNode>(std::move(section), left, right);
    case Operator::MULT:
      return makeNode<binary::MultiplicationNode>(std::move(section), left, right);
    case Operator::DIV:
      // DIV and INT_DIV have different nodes because the results differ: 7 and 2 give 3.5 with the
      // first and 3 with the second.
      return makeNode<binary::DivisionNode>(std::move(section), left, right);
    case Operator::INT_DIV:
      return makeNode<binary::TruncatingDivisionNode>(std::move(section), left, right);
    case Operator::MOD:
      return makeNode<binary::RemainderNode>(std::move(section), left, right);
    case Operator::POW:
      return makeNode<binary::ExponentiationNode>(std::move(section), left, right);
    case Operator::LT:
      return makeNode<binary::LessThanNode>(std::move(section), left, right);
    case Operator::GT:
      return makeNode<binary::GreaterThanNode>(std::move(section), left, right);
    case Operator::LTE:
      return makeNode<binary::LessThanOrEqualNode>(std::move(section), left, right);
    case Operator::GTE:
      return makeNode<binary::GreaterThanOrEqualNode>(std::move(section), left, right);
    case Operator::PIPE:
      return makeNode<binary::PipeNode>(std::move(section), left, right);
    // Operators without a case leave the switch and meet the error below.
    default:
      break;
  }
  // `==`, `!=`, `&&`, `||` and `??` are made by the builder itself; IS, AS and the postfix and
  // access operators have nodes of their own.
  throw runtime::VmExceptionBuilder().unreachableCode().withSourceSection(section).build();
}
// For `a[k]`, `a` is the receiver and `k` the key; both are expressions, so the key need not be a
// constant.
ExpressionNode* subscript(SourceSection section, ExpressionNode* receiverNode, ExpressionNode* keyNode) {
  return makeNode<expression::binary::SubscriptNode>(std::move(section), receiverNode, keyNode);
}


// The constructor takes isCustomThisScope before the parameter descriptor, unlike this factory, so
// the order of arguments changes on the way. A member that is not a generator raises the error in
// generatorMembers before a node exists.
ExpressionNode* generatorObjectLiteral(SourceSection section, std::string qualifiedScopeName,
                                       std::optional<FrameDescriptor> parametersDescriptor,
                                       std::vector<UnresolvedTypeNode*> parameterTypes, bool isCustomThisScope,
                                       std::vector<VylNode*> memberNodes, ExpressionNode* parentNode) {
  return makeNode<generator::GeneratorObjectLiteralNode>(std::move(section), std::move(qualifiedScopeName),
                                                         isCustomThisScope, std::move(parametersDescriptor),
                                                         std::move(parameterTypes), generatorMembers(memberNodes),
                                                         parentNode);
}

// A property needs no key expression and, unlike elements and entries, no isFrameStored flag; the
// member is all the node receives.
VylNode* generatorPropertyNode(runtime::Ref<member::ObjectMember> member) {
  return makeNode<generator::GeneratorPropertyNode>(std::move(member));
}
// An element carries no key here, in contrast to an entry.
VylNode* generatorElementNode(runtime::Ref<member::ObjectMember> element, bool isFrameStored) {
  return makeNode<generator::GeneratorElementNode>(std::move(element), isFrameStored);
}
// The key is an expression kept beside the member, so it can be computed when the object is
// generated instead of being fixed in the member.
VylNode* generatorEntryNode(ExpressionNode* keyNode, runtime::Ref<member::ObjectMember> member, bool isFrameStored) {
  return makeNode<generator::GeneratorEntryNode>(keyNode, std::move(member), isFrameStored);
}
// The two branches are narrowed separately, so a wrong node in either one raises the error. With
// no `else` branch, an empty vector stays empty and is valid.
VylNode* generatorWhenNode(SourceSection section, ExpressionNode* conditionNode, std::vector<VylNode*> thenNodes,
                           std::vector<VylNode*> elseNodes) {
  return makeNode<generator::GeneratorWhenNode>(std::move(section), conditionNode, generatorMembers(thenNodes),
                                                generatorMembers(elseNodes));
}
// Takes a predicate where an entry has a key, so one such node can stand for several members, or
// for none. It also carries a section, which the entry node does not.
VylNode* generatorPredicateMemberNode(SourceSection section, ExpressionNode* predicateNode,
                                      runtime::Ref<member::ObjectMember> member, bool isFrameStored) {
  return makeNode<generator::GeneratorPredicateMemberNode>(std::move(section), predicateNode, std::move(member),
                                                           isFrameStored);
}
// The types of the loop variables are passed in two forms, unresolved nodes and TypeNodes, and
// both are handed on as given. The constructor takes the child nodes after the unresolved types,
// and the slot arguments keep their order. forGeneratorSlots comes before bindingSlots here, the
// reverse of restoreForBindings; both are int32_t vectors, so a swap would compile.
VylNode* generatorForNode(SourceSection section, FrameDescriptor generatorDescriptor, ExpressionNode* iterableNode,
                          UnresolvedTypeNode* unresolvedKeyTypeNode, UnresolvedTypeNode* unresolvedValueTypeNode,
                          std::vector<VylNode*> childNodes, type::TypeNode* keyTypeNode, type::TypeNode* valueTypeNode,
                          int32_t keySlot, int32_t valueSlot, const std::vector<int32_t>& forGeneratorSlots,
                          const std::vector<int32_t>& bindingSlots) {
  return makeNode<generator::GeneratorForNode>(std::move(section), std::move(generatorDescriptor), iterableNode,
                                               unresolvedKeyTypeNode, unresolvedValueTypeNode,
                                               generatorMembers(childNodes), keyTypeNode, valueTypeNode, keySlot,
                                               valueSlot, forGeneratorSlots, bindingSlots);
}
// A spread has no member list to narrow: its members come from the iterable's value. The nullable
// flag tells the two spellings of the spread apart.
VylNode* generatorSpreadNode(SourceSection section, ExpressionNode* iterableNode, bool nullable) {
  return makeNode<generator::GeneratorSpreadNode>(std::move(section), iterableNode, nullable);
}
// Wraps an expression that uses `for` variables. bindingSlots comes first here, the reverse of
// generatorForNode, and the two lists must belong to the same loops.
ExpressionNode* restoreForBindings(ExpressionNode* child, const std::vector<int32_t>& bindingSlots,
                                   const std::vector<int32_t>& forGeneratorSlots) {
  return makeNode<generator::RestoreForBindingsNode>(child, bindingSlots, forGeneratorSlots);
}

// The registry of the module that declares the member: the qualified name starts with the
// module's declared name, "vyl.<name>", which every standard module declares after its URI.
static const stdlib::registry::ExternalMemberRegistry& registryOf(const std::string& qualifiedName) {
  // Keeps the part before '#': "vyl.math#pi" gives "vyl.math". Without a '#', find returns npos
  // and substr keeps the whole name. The view points into qualifiedName, so it must not be stored
  // beyond the life of that string.
  std::string_view module = std::string_view(qualifiedName).substr(0, qualifiedName.find('#'));
  // rfind with position 0 matches only at the start, which makes it a prefix test; 4 is the length
  // of "vyl.". So "vyl.math" becomes "math", and a name without the prefix is looked up unchanged.
  if (module.rfind("vyl.", 0) == 0) module.remove_prefix(4);
  return stdlib::registry::MemberRegistryFactory::sharedByName(module);
}
// The module part only selects the registry. The lookup inside it uses the full qualified name, so
// the prefix must not be stripped here.
ExpressionNode* externalPropertyBody(const std::string& qualifiedName, SourceSection headerSection) {
  return registryOf(qualifiedName).getPropertyBody(qualifiedName, headerSection);
}
// Works like externalPropertyBody, but also passes the number of declared parameters, which the
// function lookup takes along with the name.
ExpressionNode* externalFunctionBody(const std::string& qualifiedName, SourceSection headerSection,
                                     int32_t parameterCount) {
  return registryOf(qualifiedName).getFunctionBody(qualifiedName, headerSection, parameterCount);
}

}  // namespace vyl::core::ast::builder::pending
