// `EmptyObjectLiteralNode`: an object body with no members, which adds nothing to its parent.
#pragma once

#include "core/ast/vyl_node.h"

namespace vyl::core::ast::expression::literal {

// Answers an existing value: the parent object itself, a class's prototype (after the
// instantiability check), the shared empty `Listing`, `Mapping` or `Dynamic` for those classes,
// or a null's default.
class EmptyObjectLiteralNode final : public ExpressionNode {
 public:
  EmptyObjectLiteralNode(SourceSection section, ExpressionNode* parentNode)
      : ExpressionNode(std::move(section)), parentNode_(adopt(parentNode)) {}

  Value executeGeneric(VmFrame& frame) override;
  ExpressionNode* getParentNode() const { return parentNode_; }
  VYL_NODE_CHILDREN(parentNode_)

 private:
  ExpressionNode* parentNode_;
};

}  // namespace vyl::core::ast::expression::literal
