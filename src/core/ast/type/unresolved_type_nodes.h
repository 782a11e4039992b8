// The annotation forms the AST builder records, and the nodes that look type names up.
//
// For the builder: make one node per annotation with `makeNode<...>` as listed below, keep it
// as a child of the node that holds the annotation, and resolve it with `execute(frame)` on
// that holder's first execution (keeping the type node it returns as a child).
//
//   name (one part, no type arguments, a type parameter in scope)  TypeVariable
//   name, `module.Name`                                             Declared over a resolver
//   name<A, B>                                                      Parameterized over a resolver
//   T?                                                              Nullable
//   A | B (not all string literals) / "a" | "b"                     Union / UnionOfStringLiterals
//   "text"                                                          StringLiteral
//   (A, B) -> R                                                     Function
//   module                                                          Module
//   T(c1, c2)                                                       Constrained over TypeConstraintNodes
//   nothing / unknown                                               Nothing / Unknown
//
// A one-part name gets a `ResolveSimpleDeclaredTypeNode`, a two-part name
// `importName.TypeName` a `ResolveQualifiedDeclaredTypeNode`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ast/type/type_constraint_node.h"
#include "core/ast/type/type_node.h"
#include "core/runtime/identifier.h"
#include "core/type_parameter.h"

namespace vyl::core::runtime {
class VmTyped;
class VmObjectLike;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::type {

// Finds the value a type name denotes: a class, a type alias, or a module object (an import
// used as a type). Member values are read from the module's cache, or computed and cached.
class ResolveDeclaredTypeNode : public ExpressionNode {
 public:
  using ExpressionNode::ExpressionNode;

  // The module that lexically encloses `owner`.
  runtime::VmTyped* getEnclosingModule(runtime::VmObjectLike* owner) const;
  // The module that `module` imports as `moduleName` (an import's local-form name).
  runtime::VmTyped* getImport(runtime::VmTyped* module, const runtime::Identifier* moduleName,
                              const SourceSection& moduleNameSection);
  // The type that `module` itself declares or imports as `typeName`; absent when it has no
  // member of that name, `notAType` when the member is no type.
  Value getType(runtime::VmTyped* module, const runtime::Identifier* typeName, const SourceSection& section);

 private:
  Value memberValue(runtime::VmTyped* module, const runtime::MemberKey& key, member::ObjectMember* member);
};

// A one-part name: the enclosing module's local types and imports, its own types, the base
// module's (unless this is the base module), then each supermodule's, nearest first.
class ResolveSimpleDeclaredTypeNode final : public ResolveDeclaredTypeNode {
 public:
  ResolveSimpleDeclaredTypeNode(SourceSection section, const runtime::Identifier* typeName, bool isBaseModule)
      : ResolveDeclaredTypeNode(std::move(section)), typeName_(typeName), isBaseModule_(isBaseModule) {}
  Value executeGeneric(VmFrame& frame) override;
  const runtime::Identifier* typeName() const { return typeName_; }

 private:
  const runtime::Identifier* typeName_;
  bool isBaseModule_;
};

// `importName.TypeName`: the import of the enclosing module, then the type in the imported
// module or its supermodules (local types of the imported module are not visible).
class ResolveQualifiedDeclaredTypeNode final : public ResolveDeclaredTypeNode {
 public:
  // `moduleName` in its local-member form (imports are local members), `typeName` ordinary.
  ResolveQualifiedDeclaredTypeNode(SourceSection section, SourceSection moduleNameSection,
                                   SourceSection typeNameSection, const runtime::Identifier* moduleName,
                                   const runtime::Identifier* typeName)
      : ResolveDeclaredTypeNode(std::move(section)),
        moduleNameSection_(std::move(moduleNameSection)),
        typeNameSection_(std::move(typeNameSection)),
        moduleName_(moduleName),
        typeName_(typeName) {}
  Value executeGeneric(VmFrame& frame) override;

 private:
  SourceSection moduleNameSection_;
  SourceSection typeNameSection_;
  const runtime::Identifier* moduleName_;
  const runtime::Identifier* typeName_;
};

// A named type without type arguments: the base module's scalar classes, `Any`, `Typed` and
// `Dynamic` and its sized integer aliases and `NonNull` get dedicated nodes; other classes a
// class node, other aliases an alias use, a module its class's node.
// `resolveTypeNode` is usually a `ResolveDeclaredTypeNode`; any node that yields the class,
// alias or module will do (the builder's implicit supertypes).
class UnresolvedTypeNode::Declared final : public UnresolvedTypeNode {
 public:
  Declared(SourceSection section, ExpressionNode* resolveTypeNode)
      : UnresolvedTypeNode(std::move(section)), resolveTypeNode_(adopt(resolveTypeNode)) {}
  TypeNode* execute(VmFrame& frame) override;
  VYL_NODE_CHILDREN(resolveTypeNode_)

 private:
  ExpressionNode* resolveTypeNode_;
};

// `Name<A, B>`: the base module's collection, listing, mapping, pair and function classes,
// `Class`, `VarArgs`, `Reference` of `vyl:ref`, or a type alias with type arguments.
class UnresolvedTypeNode::Parameterized final : public UnresolvedTypeNode {
 public:
  Parameterized(SourceSection section, ExpressionNode* resolveTypeNode,
                std::vector<UnresolvedTypeNode*> typeArgumentNodes);
  TypeNode* execute(VmFrame& frame) override;
  VYL_NODE_CHILDREN(resolveTypeNode_, typeArgumentNodes_)

 private:
  void checkNumberOfTypeArguments(VmClass* clazz) const;
  TypeNode* argument(VmFrame& frame, size_t i) { return typeArgumentNodes_.at(i)->execute(frame); }

  ExpressionNode* resolveTypeNode_;
  std::vector<UnresolvedTypeNode*> typeArgumentNodes_;
};

class UnresolvedTypeNode::TypeVariable final : public UnresolvedTypeNode {
 public:
  TypeVariable(SourceSection section, std::shared_ptr<TypeParameter> typeParameter)
      : UnresolvedTypeNode(std::move(section)), typeParameter_(std::move(typeParameter)) {}
  TypeNode* execute(VmFrame& frame) override;

 private:
  std::shared_ptr<TypeParameter> typeParameter_;
};

class UnresolvedTypeNode::Nullable final : public UnresolvedTypeNode {
 public:
  Nullable(SourceSection section, UnresolvedTypeNode* elementTypeNode)
      : UnresolvedTypeNode(std::move(section)), elementTypeNode_(adopt(elementTypeNode)) {}
  TypeNode* execute(VmFrame& frame) override;
  VYL_NODE_CHILDREN(elementTypeNode_)

 private:
  UnresolvedTypeNode* elementTypeNode_;
};

// `defaultIndex`: the member marked `*` in source order, -1 for none.
class UnresolvedTypeNode::Union final : public UnresolvedTypeNode {
 public:
  Union(SourceSection section, std::vector<UnresolvedTypeNode*> elementTypeNodes, int32_t defaultIndex);
  TypeNode* execute(VmFrame& frame) override;
  VYL_NODE_CHILDREN(elementTypeNodes_)

 private:
  std::vector<UnresolvedTypeNode*> elementTypeNodes_;
  int32_t defaultIndex_;
};

// `stringLiterals` as written, repeats included; `defaultIndex` counts them.
class UnresolvedTypeNode::UnionOfStringLiterals final : public UnresolvedTypeNode {
 public:
  UnionOfStringLiterals(SourceSection section, std::vector<std::u16string> stringLiterals, int32_t defaultIndex)
      : UnresolvedTypeNode(std::move(section)), stringLiterals_(std::move(stringLiterals)), defaultIndex_(defaultIndex) {}
  TypeNode* execute(VmFrame& frame) override;

 private:
  std::vector<std::u16string> stringLiterals_;
  int32_t defaultIndex_;
};

class UnresolvedTypeNode::StringLiteral final : public UnresolvedTypeNode {
 public:
  StringLiteral(SourceSection section, std::u16string literal)
      : UnresolvedTypeNode(std::move(section)), literal_(std::move(literal)) {}
  TypeNode* execute(VmFrame& frame) override;

 private:
  std::u16string literal_;
};

// `(A, B) -> R`. Function values have at most five parameters, so a type of more is refused
// here (`functionTypeTooManyParameters`), before any name in it is looked up.
class UnresolvedTypeNode::Function final : public UnresolvedTypeNode {
 public:
  Function(SourceSection section, std::vector<UnresolvedTypeNode*> parameterTypeNodes,
           UnresolvedTypeNode* returnTypeNode);
  TypeNode* execute(VmFrame& frame) override;
  VYL_NODE_CHILDREN(parameterTypeNodes_, returnTypeNode_)

 private:
  std::vector<UnresolvedTypeNode*> parameterTypeNodes_;
  UnresolvedTypeNode* returnTypeNode_;
};

// `module`: the class of the module whose code holds the annotation, found from the frame's
// owner (the module a check runs for is found by the type node, on each check).
class UnresolvedTypeNode::Module final : public UnresolvedTypeNode {
 public:
  explicit Module(SourceSection section) : UnresolvedTypeNode(std::move(section)) {}
  TypeNode* execute(VmFrame& frame) override;
};

// `T(c1, c2, ...)`: the base type, then one `TypeConstraintNode` per constraint expression in
// source order (built in a custom-`this` scope). The constraint nodes stay this node's
// children; every resolution hands the same ones on.
class UnresolvedTypeNode::Constrained final : public UnresolvedTypeNode {
 public:
  Constrained(SourceSection section, UnresolvedTypeNode* childNode, std::vector<TypeConstraintNode*> constraintNodes);
  TypeNode* execute(VmFrame& frame) override;
  VYL_NODE_CHILDREN(childNode_, constraintNodes_)

 private:
  UnresolvedTypeNode* childNode_;
  std::vector<TypeConstraintNode*> constraintNodes_;
};

class UnresolvedTypeNode::Nothing final : public UnresolvedTypeNode {
 public:
  using UnresolvedTypeNode::UnresolvedTypeNode;
  TypeNode* execute(VmFrame& frame) override;
};

class UnresolvedTypeNode::Unknown final : public UnresolvedTypeNode {
 public:
  using UnresolvedTypeNode::UnresolvedTypeNode;
  TypeNode* execute(VmFrame& frame) override;
};

// An already resolved type (made when a type alias's argument replaces a type variable).
class UnresolvedTypeNode::Resolved final : public UnresolvedTypeNode {
 public:
  Resolved(SourceSection section, TypeNode* typeNode) : UnresolvedTypeNode(std::move(section)), typeNode_(typeNode) {}
  TypeNode* execute(VmFrame&) override { return typeNode_; }

 private:
  TypeNode* typeNode_;
};

}  // namespace vyl::core::ast::type
