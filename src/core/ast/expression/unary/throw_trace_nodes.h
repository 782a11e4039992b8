// `throw(message)` and `trace(expr)`.
#pragma once

#include <string>

#include "core/ast/expression/unary/unary_expression_node.h"

namespace vyl::core::ast::expression::unary {

// Ends the evaluation with the given string as the error's literal message.
class ThrowNode final : public UnaryExpressionNode {
 public:
  using UnaryExpressionNode::UnaryExpressionNode;
  const char* getShortName() const override { return "throw"; }
  Value executeGeneric(VmFrame& frame) override;
};

// Writes "expr = value" to the evaluator's logger and yields the value unchanged.
class TraceNode final : public ExpressionNode {
 public:
  TraceNode(SourceSection section, ExpressionNode* valueNode)
      : ExpressionNode(std::move(section)), valueNode_(adopt(valueNode)) {}
  Value executeGeneric(VmFrame& frame) override;
  // Every line of `text` (trailing line feeds dropped) prefixed with `indent`.
  static std::string addIndent(const std::string& text, const std::string& indent);
  // The message logged for `value` of the expression written as `lhs`.
  static std::string traceMessage(const std::string& lhs, const std::string& rendered, bool pretty);
  VYL_NODE_CHILDREN(valueNode_)

 private:
  void doTrace(const Value& value);
  ExpressionNode* valueNode_;
};

}  // namespace vyl::core::ast::expression::unary
