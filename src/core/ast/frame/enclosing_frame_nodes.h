// Reads of slots of enclosing frames, found by walking out lexical levels.
#pragma once

#include "core/ast/frame/frame_slot_nodes.h"
#include "core/runtime/vm_object_like.h"

namespace vyl::core::ast::frame {

// The frame `levelsUp` lexical levels above the frame it runs in, passing over scopes that are
// invisible to the AST builder's level count (functions made by amending a function without
// body parameters).
class GetEnclosingFrameNode final : public ExpressionNode {
 public:
  explicit GetEnclosingFrameNode(int32_t levelsUp) : levelsUp_(levelsUp) {}

  VmFrame& getFrame(VmFrame& frame) const {
    // Most reads are of the frame itself, which then needs no walk.
    if (levelsUp_ == 0 && !runtime::mayBeInvisibleScope(frame.owner())) return frame;
    return walk(frame);
  }
  Value executeGeneric(VmFrame& frame) override;
  bool isInstrumentable() const override { return false; }
  int32_t levelsUp() const { return levelsUp_; }

 private:
  VmFrame& walk(VmFrame& frame) const;
  int32_t levelsUp_;
};

// Reads one slot of the frame that its `GetEnclosingFrameNode` child yields.
class ReadFrameSlotNode final : public ExpressionNode {
 public:
  ReadFrameSlotNode(SourceSection section, int32_t slot, GetEnclosingFrameNode* enclosingFrame)
      : ExpressionNode(std::move(section)), slot_(slot), enclosingFrame_(adopt(enclosingFrame)) {}

  Value executeGeneric(VmFrame& frame) override { return slotOf(*this, enclosingFrame_->getFrame(frame), slot_); }
  int64_t executeInt(VmFrame& frame) override;
  double executeFloat(VmFrame& frame) override;
  bool executeBoolean(VmFrame& frame) override;
  int32_t slot() const { return slot_; }
  VYL_NODE_CHILDREN(enclosingFrame_)

 private:
  int32_t slot_;
  GetEnclosingFrameNode* enclosingFrame_;
};

}  // namespace vyl::core::ast::frame
