// `LetExprNode`: `let (name = value) body`, binding the value in a slot of the current frame.
#pragma once

#include <string>

#include "core/ast/type/type_node.h"

namespace vyl::core::ast::expression::binary {

class LetExprNode final : public ExpressionNode {
 public:
  // `slot` -1: the `_` placeholder, whose value is evaluated and dropped.
  LetExprNode(SourceSection section, std::string qualifiedName, type::UnresolvedTypeNode* unresolvedTypeNode,
              ExpressionNode* bodyNode, int32_t slot, ExpressionNode* valueNode)
      : ExpressionNode(std::move(section)),
        qualifiedName_(std::move(qualifiedName)),
        unresolvedTypeNode_(adopt(unresolvedTypeNode)),
        bodyNode_(adopt(bodyNode)),
        slot_(slot),
        valueNode_(adopt(valueNode)) {}

  Value executeGeneric(VmFrame& frame) override;
  type::TypeNode* getTypeNode(VmFrame& frame);
  VYL_NODE_CHILDREN(unresolvedTypeNode_, bodyNode_, typeNode_, valueNode_)

 private:
  std::string qualifiedName_;
  type::UnresolvedTypeNode* unresolvedTypeNode_;
  ExpressionNode* bodyNode_;
  type::TypeNode* typeNode_ = nullptr;
  int32_t slot_;
  ExpressionNode* valueNode_;
};

}  // namespace vyl::core::ast::expression::binary
