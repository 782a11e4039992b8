// The operators whose right operand runs only on demand: `&&`, `||` and `??`.
#pragma once

#include "core/ast/vyl_node.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::ast::expression::binary {

class ShortCircuitingExpressionNode : public ExpressionNode {
 public:
  ShortCircuitingExpressionNode(SourceSection section, ExpressionNode* rightNode, ExpressionNode* leftNode)
      : ExpressionNode(std::move(section)), rightNode_(adopt(rightNode)), leftNode_(adopt(leftNode)) {}

  // `operatorNotDefinedLeft` for a left value the operator does not accept.
  [[noreturn]] void fallback(const Value& left) const { throw operatorNotDefined(left); }
  runtime::VmException operatorNotDefined(const Value& left) const;
  runtime::VmException operatorNotDefined(const Value& left, const Value& right) const;
  VYL_NODE_CHILDREN(rightNode_, leftNode_)

 protected:
  ExpressionNode* rightNode_;
  ExpressionNode* leftNode_;
};

// `a && b` and `a || b`, on Booleans only.
class LogicalAndNode final : public ShortCircuitingExpressionNode {
 public:
  using ShortCircuitingExpressionNode::ShortCircuitingExpressionNode;
  const char* getShortName() const override { return "&&"; }
  Value executeGeneric(VmFrame& frame) override { return Value::ofBoolean(executeBoolean(frame)); }
  bool executeBoolean(VmFrame& frame) override;
};

class LogicalOrNode final : public ShortCircuitingExpressionNode {
 public:
  using ShortCircuitingExpressionNode::ShortCircuitingExpressionNode;
  const char* getShortName() const override { return "||"; }
  Value executeGeneric(VmFrame& frame) override { return Value::ofBoolean(executeBoolean(frame)); }
  bool executeBoolean(VmFrame& frame) override;
};

// `a ?? b`: the left value unless it is null (a null carrying a default included).
class NullCoalescingNode final : public ShortCircuitingExpressionNode {
 public:
  using ShortCircuitingExpressionNode::ShortCircuitingExpressionNode;
  const char* getShortName() const override { return "??"; }
  Value executeGeneric(VmFrame& frame) override;
};

}  // namespace vyl::core::ast::expression::binary
