// `is`, `as`, and the parent of `new T { ... }`: type annotations used inside an expression.
#pragma once

#include <string>

#include "core/ast/type/type_node.h"

namespace vyl::core::ast::type {

// Each holds its annotation unresolved and resolves it on its first execution, before the
// operand is evaluated (so a wrong type name is reported even where the operand would fail);
// a failed resolution is tried again on the next execution.
class TypeResolvingNode : public ExpressionNode {
 public:
  TypeResolvingNode(SourceSection section, UnresolvedTypeNode* unresolvedTypeNode)
      : ExpressionNode(std::move(section)), unresolvedTypeNode_(adopt(unresolvedTypeNode)) {}
  // The resolved type node (resolving it first when needed).
  TypeNode* getTypeNode(VmFrame& frame);

 protected:
  UnresolvedTypeNode* unresolvedTypeNode_;
  TypeNode* typeNode_ = nullptr;
};

// `expr is T`: whether the value conforms, by the complete (eager) check. A mismatch answers
// false; any other error (one raised while a listing's element is read) propagates.
class TypeTestNode final : public TypeResolvingNode {
 public:
  TypeTestNode(SourceSection section, ExpressionNode* valueNode, UnresolvedTypeNode* unresolvedTypeNode)
      : TypeResolvingNode(std::move(section), unresolvedTypeNode), valueNode_(adopt(valueNode)) {}
  bool executeBoolean(VmFrame& frame) override;
  Value executeGeneric(VmFrame& frame) override { return Value::ofBoolean(executeBoolean(frame)); }
  VYL_NODE_CHILDREN(valueNode_, unresolvedTypeNode_, typeNode_)

 private:
  ExpressionNode* valueNode_;
};

// `expr as T`: the checked value (lazy or eager by the thread's flag, so it may be a checked
// view of a listing), or the type-mismatch error at once.
class TypeCastNode final : public TypeResolvingNode {
 public:
  TypeCastNode(SourceSection section, ExpressionNode* valueNode, UnresolvedTypeNode* unresolvedTypeNode)
      : TypeResolvingNode(std::move(section), unresolvedTypeNode), valueNode_(adopt(valueNode)) {}
  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(valueNode_, unresolvedTypeNode_, typeNode_)

 private:
  ExpressionNode* valueNode_;
};

// The object that `new T { ... }` amends: the type's default (a class's prototype, an empty
// listing...). Kept after the first execution when the type is final. A type without a
// default cannot be instantiated: `cannotInstantiateType`, or the abstract- or
// external-class error for such a class.
class GetParentForTypeNode final : public TypeResolvingNode {
 public:
  // `qualifiedName`: the scope that holds the `new` expression (names a listing's `default`).
  GetParentForTypeNode(SourceSection section, UnresolvedTypeNode* unresolvedTypeNode, std::string qualifiedName)
      : TypeResolvingNode(std::move(section), unresolvedTypeNode), qualifiedName_(std::move(qualifiedName)) {}
  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(unresolvedTypeNode_, typeNode_)

 private:
  std::string qualifiedName_;
  Value defaultValue_;
  int8_t holdsTypeVariable_ = -1;  // not known yet
};

}  // namespace vyl::core::ast::type
