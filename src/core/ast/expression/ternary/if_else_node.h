// `IfElseNode`: the conditional expression `if (c) a else b`.
#pragma once

#include "core/ast/vyl_node.h"

namespace vyl::core::ast::expression::ternary {

// The condition is evaluated in its Boolean form; exactly one branch runs.
class IfElseNode final : public ExpressionNode {
 public:
  IfElseNode(SourceSection section, ExpressionNode* conditionNode, ExpressionNode* thenNode, ExpressionNode* elseNode)
      : ExpressionNode(std::move(section)),
        conditionNode_(adopt(conditionNode)),
        thenNode_(adopt(thenNode)),
        elseNode_(adopt(elseNode)) {}

  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(conditionNode_, thenNode_, elseNode_)

 private:
  ExpressionNode* conditionNode_;
  ExpressionNode* thenNode_;
  ExpressionNode* elseNode_;
};

}  // namespace vyl::core::ast::expression::ternary
