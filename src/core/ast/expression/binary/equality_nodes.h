// `EqualNode` and `NotEqualNode`: `a == b` and `a != b` over any two values.
#pragma once

#include "core/ast/vyl_node.h"

namespace vyl::core::ast::expression::binary {

// Values of kinds that cannot be equal compare unequal, so neither operator raises an error of
// its own; Ints and Floats compare as numbers, other values by the value model's equality.
class EqualNode : public ExpressionNode {
 public:
  EqualNode(SourceSection section, ExpressionNode* leftNode, ExpressionNode* rightNode)
      : ExpressionNode(std::move(section)), leftNode_(adopt(leftNode)), rightNode_(adopt(rightNode)) {}

  const char* getShortName() const override { return "=="; }
  Value executeGeneric(VmFrame& frame) override { return Value::ofBoolean(executeBoolean(frame)); }
  bool executeBoolean(VmFrame& frame) override;
  // Whether the two values are of kinds that never compare equal.
  static bool isIncompatibleTypes(const Value& left, const Value& right);
  // The result of `==` for two values.
  static bool equals(const Value& left, const Value& right);
  VYL_NODE_CHILDREN(leftNode_, rightNode_)

 protected:
  ExpressionNode* leftNode_;
  ExpressionNode* rightNode_;
  // While only Int operands have been met, they are asked for unwrapped values.
  bool onlyInts_ = false;
  bool sawOther_ = false;
};

class NotEqualNode final : public EqualNode {
 public:
  using EqualNode::EqualNode;
  const char* getShortName() const override { return "!="; }
  bool executeBoolean(VmFrame& frame) override { return !EqualNode::executeBoolean(frame); }
};

}  // namespace vyl::core::ast::expression::binary
