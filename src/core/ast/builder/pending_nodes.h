// The factories through which the AST builder makes nodes of families that other parts of the
// evaluator supply: types, binary operators, collection literals, generators and the bodies of
// `external` members.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ast/member/object_member.h"
#include "core/ast/type/type_node.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/identifier.h"
#include "core/type_parameter.h"
#include "parser/operator.h"

namespace vyl::core::ast::expression::primary {
class GetModuleNode;
}

namespace vyl::core::ast::builder::pending {

using type::UnresolvedTypeNode;

// ---- types (the unresolved type nodes and their resolution) ----
UnresolvedTypeNode* unknownType(SourceSection section);
UnresolvedTypeNode* nothingType(SourceSection section);
UnresolvedTypeNode* moduleType(SourceSection section);
UnresolvedTypeNode* stringLiteralType(SourceSection section, std::u16string literal);
UnresolvedTypeNode* typeVariable(SourceSection section, std::shared_ptr<TypeParameter> typeParameter);
// `resolveTypeNode` yields the class or type alias the name denotes.
UnresolvedTypeNode* declaredType(SourceSection section, ExpressionNode* resolveTypeNode);
UnresolvedTypeNode* parameterizedType(SourceSection section, ExpressionNode* resolveTypeNode,
                                      std::vector<UnresolvedTypeNode*> typeArgumentNodes);
UnresolvedTypeNode* nullableType(SourceSection section, UnresolvedTypeNode* elementTypeNode);
UnresolvedTypeNode* functionType(SourceSection section, std::vector<UnresolvedTypeNode*> parameterTypeNodes,
                                 UnresolvedTypeNode* returnTypeNode);
UnresolvedTypeNode* constrainedType(SourceSection section, UnresolvedTypeNode* childNode,
                                    std::vector<ExpressionNode*> constraintCheckNodes);
UnresolvedTypeNode* unionType(SourceSection section, std::vector<UnresolvedTypeNode*> elementTypeNodes,
                              int32_t defaultIndex);
UnresolvedTypeNode* unionOfStringLiterals(SourceSection section, std::vector<std::u16string> stringLiterals,
                                          int32_t defaultIndex);
bool isDeclaredType(const UnresolvedTypeNode* node);
bool isParameterizedType(const UnresolvedTypeNode* node);
bool isModuleType(const UnresolvedTypeNode* node);

// The class or type alias of a simple name: the enclosing module's local members, then its own
// and inherited members, then (outside the base module) the base module.
ExpressionNode* resolveSimpleDeclaredType(SourceSection section, const runtime::Identifier* typeName,
                                          bool isBaseModule);
ExpressionNode* resolveQualifiedDeclaredType(SourceSection section, SourceSection moduleNameSection,
                                             SourceSection typeNameSection, const runtime::Identifier* moduleName,
                                             const runtime::Identifier* typeName);
ExpressionNode* typeConstraint(SourceSection section, ExpressionNode* constraintNode);
ExpressionNode* typeCast(SourceSection section, ExpressionNode* operandNode, UnresolvedTypeNode* typeNode);
ExpressionNode* typeTest(SourceSection section, ExpressionNode* operandNode, UnresolvedTypeNode* typeNode);
ExpressionNode* getParentForType(SourceSection section, UnresolvedTypeNode* typeNode, std::string qualifiedName);

// ---- operators ----
ExpressionNode* binaryOperator(parser::Operator op, SourceSection section, ExpressionNode* left,
                               ExpressionNode* right);
ExpressionNode* subscript(SourceSection section, ExpressionNode* receiverNode, ExpressionNode* keyNode);

// The kinds of collection literal (`List(...)`, `Set(...)`, `Map(...)`, `Bytes(...)`).
enum class Collection : uint8_t { List, Set, Map, Bytes };

// ---- generators (object bodies whose members are collected when they run) ----
ExpressionNode* generatorObjectLiteral(SourceSection section, std::string qualifiedScopeName,
                                       std::optional<FrameDescriptor> parametersDescriptor,
                                       std::vector<UnresolvedTypeNode*> parameterTypes, bool isCustomThisScope,
                                       std::vector<VylNode*> memberNodes, ExpressionNode* parentNode);
VylNode* generatorPropertyNode(runtime::Ref<member::ObjectMember> member);
VylNode* generatorElementNode(runtime::Ref<member::ObjectMember> element, bool isFrameStored);
VylNode* generatorEntryNode(ExpressionNode* keyNode, runtime::Ref<member::ObjectMember> member, bool isFrameStored);
VylNode* generatorWhenNode(SourceSection section, ExpressionNode* conditionNode, std::vector<VylNode*> thenNodes,
                           std::vector<VylNode*> elseNodes);
VylNode* generatorPredicateMemberNode(SourceSection section, ExpressionNode* predicateNode,
                                      runtime::Ref<member::ObjectMember> member, bool isFrameStored);
VylNode* generatorForNode(SourceSection section, FrameDescriptor generatorDescriptor, ExpressionNode* iterableNode,
                          UnresolvedTypeNode* unresolvedKeyTypeNode, UnresolvedTypeNode* unresolvedValueTypeNode,
                          std::vector<VylNode*> childNodes, type::TypeNode* keyTypeNode, type::TypeNode* valueTypeNode,
                          int32_t keySlot, int32_t valueSlot, const std::vector<int32_t>& forGeneratorSlots,
                          const std::vector<int32_t>& bindingSlots);
VylNode* generatorSpreadNode(SourceSection section, ExpressionNode* iterableNode, bool nullable);
// The body of a member generated inside a `for`: restores the loop bindings it was made with.
ExpressionNode* restoreForBindings(ExpressionNode* child, const std::vector<int32_t>& bindingSlots,
                                   const std::vector<int32_t>& forGeneratorSlots);

// ---- the bodies of `external` members of standard-library modules ----
ExpressionNode* externalPropertyBody(const std::string& qualifiedName, SourceSection headerSection);
ExpressionNode* externalFunctionBody(const std::string& qualifiedName, SourceSection headerSection,
                                     int32_t parameterCount);

}  // namespace vyl::core::ast::builder::pending
