// `PipeNode`: `value |> function`.
#pragma once

#include "core/ast/expression/binary/binary_expression_node.h"

namespace vyl::core::ast::expression::binary {

// Evaluates both operands, then applies the right value, which must be a function, to the left
// value (any value, null included) as its only argument; the function itself checks its
// parameter count and type. Any other right value is `operatorNotDefined2`.
class PipeNode final : public BinaryExpressionNode {
 public:
  using BinaryExpressionNode::BinaryExpressionNode;
  const char* getShortName() const override { return "|>"; }
  Value executeGeneric(VmFrame& frame) override;
};

}  // namespace vyl::core::ast::expression::binary
