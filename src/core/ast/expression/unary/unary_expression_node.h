// `UnaryExpressionNode`, the base of one-operand nodes, and the operators `!` and unary `-`.
#pragma once

#include <cstdint>

#include "core/ast/vyl_node.h"

namespace vyl::core::ast::expression::unary {

class UnaryExpressionNode : public ExpressionNode {
 public:
  UnaryExpressionNode(SourceSection section, ExpressionNode* operandNode)
      : ExpressionNode(std::move(section)), operandNode_(adopt(operandNode)) {}

  ExpressionNode* operandNode() const { return operandNode_; }
  // `operatorNotDefined1` for an operand no case of the operator accepts.
  [[noreturn]] void fallback(const Value& operand) const;
  VYL_NODE_CHILDREN(operandNode_)

 protected:
  ExpressionNode* operandNode_;
};

// `!operand`.
class LogicalNotNode final : public UnaryExpressionNode {
 public:
  using UnaryExpressionNode::UnaryExpressionNode;
  const char* getShortName() const override { return "!"; }
  Value executeGeneric(VmFrame& frame) override { return Value::ofBoolean(executeBoolean(frame)); }
  bool executeBoolean(VmFrame& frame) override;

 private:
  bool sawOther_ = false;  // the error case has been met: the operand is evaluated generically
};

// `-operand` (a negated literal is folded by the builder and never reaches this node).
class UnaryMinusNode final : public UnaryExpressionNode {
 public:
  using UnaryExpressionNode::UnaryExpressionNode;
  const char* getShortName() const override { return "-"; }
  Value executeGeneric(VmFrame& frame) override;
  int64_t executeInt(VmFrame& frame) override;
  double executeFloat(VmFrame& frame) override;

 private:
  Value negate(const Value& operand) const;
  Value executeWithValue(const Value& operand);
  int64_t negateInt(int64_t value) const;

  // The kinds of operand met so far; while only Ints (or only Floats) have been met, the
  // operand is evaluated in that typed form.
  enum : uint8_t { kInt = 1, kFloat = 2, kOther = 4 };
  uint8_t seen_ = 0;
};

}  // namespace vyl::core::ast::expression::unary
