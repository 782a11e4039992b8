// Reading and setting up the custom `this` of constraints and predicates.
#include "core/ast/expression/primary/custom_this_nodes.h"

#include "core/ast/node_arena.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_utils_build.h"

namespace vyl::core::ast::expression::primary {

// The search starts at `node` itself, so a root node passed in is its own answer.
const VylRootNode* enclosingRootNode(const VylNode* node) {
  for (const VylNode* n = node; n; n = n->parent())
    if (auto* root = dynamic_cast<const VylRootNode*>(n)) return root;
  return nullptr;
}

int32_t findCustomThisSlot(const VylNode* node) {
  const VylRootNode* root = enclosingRootNode(node);
  if (!root) throw node->exceptionBuilder().bug("A custom `this` outside any root node.").build();
  return runtime::VmUtils::findCustomThisSlot(root->frameDescriptor());
}

// The slot is looked up on the first run and not in the constructor, because a node has no parent
// chain to search until it has been adopted. The negative initial value marks it as not yet found.
Value CustomThisNode::executeGeneric(VmFrame& frame) {
  if (customThisSlot_ < 0) customThisSlot_ = findCustomThisSlot(this);
  // A frame may have fewer auxiliary slots than the index needs: slot 2 in a frame with two slots
  // (0 and 1) yields an empty value instead of a read past the end.
  if (static_cast<uint32_t>(customThisSlot_) >= frame.auxiliarySlotCount()) return Value();
  return frame.auxiliarySlot(customThisSlot_);
}

// Binding slots come first, then loop slots: bindings {4} and loops {1, 2} give {4, 1, 2}.
WithCustomThisExpression::WithCustomThisExpression(ExpressionNode* expressionNode,
                                                   const std::vector<int32_t>& forGeneratorSlots,
                                                   const std::vector<int32_t>& bindingSlots)
    : expressionNode_(adopt(expressionNode)) {
  slotsToCopy_.reserve(bindingSlots.size() + forGeneratorSlots.size());
  slotsToCopy_.insert(slotsToCopy_.end(), bindingSlots.begin(), bindingSlots.end());
  slotsToCopy_.insert(slotsToCopy_.end(), forGeneratorSlots.begin(), forGeneratorSlots.end());
}

Value WithCustomThisExpression::executeGeneric(VmFrame& frame) {
  if (customThisSlot_ < 0) customThisSlot_ = findCustomThisSlot(this);
  // The slot must be filled before the expression runs, since each `CustomThisNode` under this
  // root reads it from there.
  frame.auxiliarySlot(customThisSlot_) = frame.argument(2);
  if (!slotsToCopy_.empty()) {
    // The caller's frame is needed only when there are slots to copy, so it is checked only then.
    // The heap kind has to be tested before the cast to `VmFrame`.
    auto* caller = frame.argument(3).heap();
    if (!caller || caller->heapKind() != runtime::HeapKind::Frame)
      throw exceptionBuilder().bug("A custom-this root called without its caller's frame.").build();
    runtime::copyLocals(*static_cast<VmFrame*>(caller), frame, slotsToCopy_);
  }
  return expressionNode_->executeGeneric(frame);
}

ExecuteCustomThisWithRootNode::ExecuteCustomThisWithRootNode(SourceSection section, ExpressionNode* expressionNode,
                                                             FrameDescriptor descriptor, std::string qualifiedName,
                                                             const std::vector<int32_t>& forGeneratorSlots,
                                                             const std::vector<int32_t>& bindingSlots)
    : ExpressionNode(section), customThisNode_(adopt(makeNode<CustomThisNode>())) {
  // The slot must be in the descriptor before it is moved into the root node; `findCustomThisSlot`
  // later searches that root's descriptor. `section` is copied to the base class above because it
  // is still needed for the root.
  descriptor.findOrAddAuxiliarySlot(runtime::VmUtils::customThisSlotKey());
  auto* body = makeNode<WithCustomThisExpression>(expressionNode, forGeneratorSlots, bindingSlots);
  rootNode_ = makeNode<SimpleRootNode>(std::move(descriptor), std::move(section), std::move(qualifiedName), body);
}

Value ExecuteCustomThisWithRootNode::executeGeneric(VmFrame& frame) {
  // This read happens in the caller's frame, with the slot of the caller's root, while the body
  // finds its slot in the new root. The value therefore crosses over as argument 2, and the
  // calling frame follows as argument 3 for the slot copy.
  Value customThis = customThisNode_->executeGeneric(frame);
  Value args[4] = {frame.receiver(), frame.owner(), std::move(customThis), Value::ofHeap(&frame)};
  return callRoot(rootNode_, args, 4, this);
}

}  // namespace vyl::core::ast::expression::primary
