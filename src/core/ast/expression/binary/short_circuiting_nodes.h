// The operators whose right operand is evaluated only on demand: `&&`, `||` and `??`.
#pragma once

#include <cstdint>

#include "core/ast/vyl_node.h"

namespace vyl::core::ast::expression::binary {

// The base of `&&`, `||` and `??`: it holds the right operand, which the operator evaluates
// only when the left value does not decide the result, and the two operand-type errors of the
// logical operators.
class ShortCircuitingExpressionNode : public ExpressionNode {
 public:
  ShortCircuitingExpressionNode(SourceSection section, ExpressionNode* rightNode)
      : ExpressionNode(std::move(section)), rightNode_(adopt(rightNode)) {}

  ExpressionNode* rightNode() const { return rightNode_; }

  // Raises the error of `operatorNotDefined(left)`.
  [[noreturn, gnu::cold]] void fallback(const Value& left) const;
  // "Operator `op` is not defined for left operand type `L`.", with "Left operand".
  runtime::VmException operatorNotDefined(const Value& left) const;
  // "Operator `op` is not defined for operand types `L` and `R`.", with both operands.
  runtime::VmException operatorNotDefined(const Value& left, const Value& right) const;

 protected:
  ExpressionNode* rightNode_;
};

// `&&` and `||` on Booleans, evaluating the right operand only when the left value does not
// decide. A left or right value of any other kind is an error; nothing stands in for a Boolean.
template <bool kIsOr>
class LogicalNode : public ShortCircuitingExpressionNode {
 public:
  LogicalNode(SourceSection section, ExpressionNode* rightNode, ExpressionNode* leftNode)
      : ShortCircuitingExpressionNode(std::move(section), rightNode), leftNode_(adopt(leftNode)) {}

  ExpressionNode* leftNode() const { return leftNode_; }

  Value executeGeneric(VmFrame& frame) override { return Value::ofBoolean(executeBoolean(frame)); }
  bool executeBoolean(VmFrame& frame) override;
  // The operator applied to a Boolean left value.
  bool eval(VmFrame& frame, bool left);
  VYL_NODE_CHILDREN(rightNode_, leftNode_)

 private:
  ExpressionNode* leftNode_;
  // A non-Boolean left value has been met: the left operand is then read generically, so that a
  // node meeting such values does not raise the typed-read signal on every run.
  bool sawOther_ = false;
};

class LogicalAndNode final : public LogicalNode<false> {
 public:
  using LogicalNode::LogicalNode;
  const char* getShortName() const override { return "&&"; }
};

class LogicalOrNode final : public LogicalNode<true> {
 public:
  using LogicalNode::LogicalNode;
  const char* getShortName() const override { return "||"; }
};

extern template class LogicalNode<false>;
extern template class LogicalNode<true>;

// `left ?? right`: the left value unless it is null (the plain null, or a null that carries a
// default, whose default is ignored); then the right operand's value. The left value is returned
// as it came, neither forced nor copied.
class NullCoalescingNode final : public ShortCircuitingExpressionNode {
 public:
  NullCoalescingNode(SourceSection section, ExpressionNode* rightNode, ExpressionNode* leftNode)
      : ShortCircuitingExpressionNode(std::move(section), rightNode), leftNode_(adopt(leftNode)) {}

  const char* getShortName() const override { return "??"; }
  ExpressionNode* leftNode() const { return leftNode_; }
  Value executeGeneric(VmFrame& frame) override {
    Value left = leftNode_->executeGeneric(frame);
    if (left.isNull()) return rightNode_->executeGeneric(frame);
    return left;
  }
  VYL_NODE_CHILDREN(rightNode_, leftNode_)

 private:
  ExpressionNode* leftNode_;
};

}  // namespace vyl::core::ast::expression::binary
