// The literals `List(...)`, `Set(...)`, `Map(...)` and `Bytes(...)` that could not be folded into
// constants when the tree was built.
#pragma once

#include <vector>

#include "core/ast/type/type_node.h"
#include "core/ast/vyl_node.h"

namespace vyl::core::ast::expression::literal {

// Each evaluates its arguments once, left to right, into the value model's builder.
class ListLiteralNode final : public ExpressionNode {
 public:
  ListLiteralNode(SourceSection section, std::vector<ExpressionNode*> elements);
  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(elements_)

 private:
  std::vector<ExpressionNode*> elements_;
};

// A value equal to an earlier one is dropped: the first occurrence keeps its place.
class SetLiteralNode final : public ExpressionNode {
 public:
  SetLiteralNode(SourceSection section, std::vector<ExpressionNode*> elements);
  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(elements_)

 private:
  std::vector<ExpressionNode*> elements_;
};

// Keys at the even positions, each followed by its value (the builder rejects an odd count); a
// repeated key keeps its first position and takes the last value.
class MapLiteralNode final : public ExpressionNode {
 public:
  MapLiteralNode(SourceSection section, std::vector<ExpressionNode*> keysAndValues);
  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(keysAndValues_)

 private:
  std::vector<ExpressionNode*> keysAndValues_;
};

// Each value is checked against `UInt8` before the next is evaluated; a failed check reports
// an extra stack frame at the offending argument.
class BytesLiteralNode final : public ExpressionNode {
 public:
  BytesLiteralNode(SourceSection section, std::vector<ExpressionNode*> elements);
  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(elements_, typeNode_)

 private:
  std::vector<ExpressionNode*> elements_;
  type::TypeNode* typeNode_ = nullptr;  // made on the first evaluation
};

}  // namespace vyl::core::ast::expression::literal
