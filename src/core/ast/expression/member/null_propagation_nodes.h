// Null handling of expressions: `expr!!`, and the two halves of `a?.b` and `a?.m(args)`.
#pragma once

#include "core/ast/vyl_node.h"

namespace vyl::core::ast::expression::member {

// The value by which the receiver side of `?.` reports a null receiver: the operation node
// above it returns it unchanged at once, and `NullPropagatingOperationNode` turns it into the
// plain null. It is one immortal object, so the signal costs no allocation and no throw, and
// no language value equals it.
Value nullReceiverSignal();
namespace detail {
extern runtime::HeapObject* const nullReceiverMarker;
}
// Inline: every property read and method call on a receiver expression asks it.
inline bool isNullReceiverSignal(const Value& v) { return v.isObject() && v.heap() == detail::nullReceiverMarker; }

// `expr!!`: the operand's value, or `expectedNonNullValue` located at the operand.
class NonNullNode final : public ExpressionNode {
 public:
  NonNullNode(SourceSection section, ExpressionNode* operandNode)
      : ExpressionNode(std::move(section)), operandNode_(adopt(operandNode)) {}
  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(operandNode_)

 private:
  ExpressionNode* operandNode_;
};

// The receiver side of `?.`: the receiver's value, or the null-receiver signal for any null.
class PropagateNullReceiverNode final : public ExpressionNode {
 public:
  explicit PropagateNullReceiverNode(ExpressionNode* operandNode) : operandNode_(adopt(operandNode)) {}
  Value executeGeneric(VmFrame& frame) override;
  ExpressionNode* operandNode() const { return operandNode_; }
  VYL_NODE_CHILDREN(operandNode_)

 private:
  ExpressionNode* operandNode_;
};

// Around the whole `?.` operation: its value, or the plain null when the receiver was null.
class NullPropagatingOperationNode final : public ExpressionNode {
 public:
  NullPropagatingOperationNode(SourceSection section, ExpressionNode* expressionNode)
      : ExpressionNode(std::move(section)), expressionNode_(adopt(expressionNode)) {}
  Value executeGeneric(VmFrame& frame) override;
  ExpressionNode* expressionNode() const { return expressionNode_; }
  VYL_NODE_CHILDREN(expressionNode_)

 private:
  ExpressionNode* expressionNode_;
};

}  // namespace vyl::core::ast::expression::member
