// `FunctionLiteralNode`: `(params) -> body`, a new function value on every evaluation.
#pragma once

#include "core/ast/member/function_nodes.h"

namespace vyl::core::ast::expression::literal {

// The function closes over the frame of the evaluation and its `this` (inside a custom-`this`
// scope, the value being tested). Its types are resolved on the first evaluation that
// succeeds; every function value of the literal shares the resolved `FunctionNode`.
class FunctionLiteralNode final : public ExpressionNode {
 public:
  FunctionLiteralNode(SourceSection section, member::UnresolvedFunctionNode* unresolvedFunctionNode,
                      bool isCustomThisScope)
      : ExpressionNode(std::move(section)),
        unresolvedFunctionNode_(adopt(unresolvedFunctionNode)),
        isCustomThisScope_(isCustomThisScope) {}

  Value executeGeneric(VmFrame& frame) override;
  member::FunctionNode* functionNode() const { return functionNode_; }
  VYL_NODE_CHILDREN(unresolvedFunctionNode_)

 private:
  member::UnresolvedFunctionNode* unresolvedFunctionNode_;
  member::FunctionNode* functionNode_ = nullptr;
  int32_t customThisSlot_ = -1;
  bool isCustomThisScope_;
};

}  // namespace vyl::core::ast::expression::literal
