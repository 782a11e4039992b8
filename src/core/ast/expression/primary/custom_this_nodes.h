// The custom `this` of type constraints and member predicates: its read, and the root node that
// runs such an expression in a frame of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ast/vyl_root_node.h"

namespace vyl::core::ast::expression::primary {

// The first root node above `node` (the one whose frames `node` runs in), or null.
const VylRootNode* enclosingRootNode(const VylNode* node);
// The auxiliary slot that the frames of `node`'s root hold the custom `this` in.
int32_t findCustomThisSlot(const VylNode* node);

// `this` inside a constraint or predicate: the value under test, kept in an auxiliary slot.
class CustomThisNode final : public ExpressionNode {
 public:
  explicit CustomThisNode(SourceSection section = SourceSection::unavailable())
      : ExpressionNode(std::move(section)) {}
  Value executeGeneric(VmFrame& frame) override;
  int32_t customThisSlot() const { return customThisSlot_; }

 private:
  int32_t customThisSlot_ = -1;
};

// The body of the root node made by `ExecuteCustomThisWithRootNode`: stores the custom `this`
// (argument 2) in its slot, copies the caller's loop and binding slots from the caller's frame
// (argument 3), then evaluates the expression.
class WithCustomThisExpression final : public ExpressionNode {
 public:
  WithCustomThisExpression(ExpressionNode* expressionNode, const std::vector<int32_t>& forGeneratorSlots,
                           const std::vector<int32_t>& bindingSlots);
  Value executeGeneric(VmFrame& frame) override;
  const std::vector<int32_t>& slotsToCopy() const { return slotsToCopy_; }
  VYL_NODE_CHILDREN(expressionNode_)

 private:
  ExpressionNode* expressionNode_;
  std::vector<int32_t> slotsToCopy_;
  int32_t customThisSlot_ = -1;
};

// Runs a custom-this expression that declared slots of its own under a root node of its own.
class ExecuteCustomThisWithRootNode final : public ExpressionNode {
 public:
  ExecuteCustomThisWithRootNode(SourceSection section, ExpressionNode* expressionNode, FrameDescriptor descriptor,
                                std::string qualifiedName, const std::vector<int32_t>& forGeneratorSlots,
                                const std::vector<int32_t>& bindingSlots);
  Value executeGeneric(VmFrame& frame) override;
  VylRootNode* rootNode() const { return rootNode_; }
  VYL_NODE_CHILDREN(customThisNode_)

 private:
  // Typed as any expression: a value tracker may put its wrapper in this place.
  ExpressionNode* customThisNode_;
  VylRootNode* rootNode_;  // called directly; owned by the arena
};

}  // namespace vyl::core::ast::expression::primary
