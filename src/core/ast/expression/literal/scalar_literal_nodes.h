// Literal nodes of the scalar kinds and interpolated strings.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ast/vyl_node.h"

namespace vyl::core::ast::internal {
class ToStringNode;
}

namespace vyl::core::ast::expression::literal {

class TrueLiteralNode final : public ExpressionNode, public ConstantNode {
 public:
  using ExpressionNode::ExpressionNode;
  Value executeGeneric(VmFrame&) override { return Value::ofBoolean(true); }
  bool executeBoolean(VmFrame&) override { return true; }
  Value getValue() const override { return Value::ofBoolean(true); }
};

class FalseLiteralNode final : public ExpressionNode, public ConstantNode {
 public:
  using ExpressionNode::ExpressionNode;
  Value executeGeneric(VmFrame&) override { return Value::ofBoolean(false); }
  bool executeBoolean(VmFrame&) override { return false; }
  Value getValue() const override { return Value::ofBoolean(false); }
};

class IntLiteralNode final : public ExpressionNode, public ConstantNode {
 public:
  IntLiteralNode(SourceSection section, int64_t value) : ExpressionNode(std::move(section)), value_(value) {}
  Value executeGeneric(VmFrame&) override { return Value::ofInt(value_); }
  int64_t executeInt(VmFrame&) override { return value_; }
  Value getValue() const override { return Value::ofInt(value_); }

 private:
  int64_t value_;
};

class FloatLiteralNode final : public ExpressionNode, public ConstantNode {
 public:
  FloatLiteralNode(SourceSection section, double value) : ExpressionNode(std::move(section)), value_(value) {}
  Value executeGeneric(VmFrame&) override { return Value::ofFloat(value_); }
  double executeFloat(VmFrame&) override { return value_; }
  Value getValue() const override { return Value::ofFloat(value_); }

 private:
  double value_;
};

// A string literal of several parts: text runs (constant Strings) and interpolations (each a
// `ToStringNode`), evaluated left to right and joined.
class InterpolatedStringLiteralNode final : public ExpressionNode {
 public:
  InterpolatedStringLiteralNode(SourceSection section, std::vector<ExpressionNode*> parts);
  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(parts_)

 private:
  std::vector<ExpressionNode*> parts_;
  // Each part's text conversion as built (null for a constant part): while it is still the part
  // (no wrapper took its place), an Int or Float operand is formatted into the result directly.
  std::vector<internal::ToStringNode*> texts_;
};

}  // namespace vyl::core::ast::expression::literal
