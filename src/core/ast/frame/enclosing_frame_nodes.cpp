// The lexical frame walk and reads of enclosing frames.
#include "core/ast/frame/enclosing_frame_nodes.h"

#include "core/runtime/vm_object_like.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::frame {

VmFrame& GetEnclosingFrameNode::walk(VmFrame& frame) const {
  VmFrame* found = runtime::VmUtils::getFrame(&frame, levelsUp_);
  if (!found) throw exceptionBuilder().bug("Enclosing frame walk left the chain of frames.").build();
  return *found;
}

Value GetEnclosingFrameNode::executeGeneric(VmFrame& frame) { return Value::ofHeap(&getFrame(frame)); }

namespace {

// The slot of a read that needs no walk (the frame itself, its owner no invisible scope) and
// lies in the frame, or null: a parameter read in its own function, nearly every read.
inline const Value* slotInPlace(const GetEnclosingFrameNode& enclosing, VmFrame& frame, int32_t slot) {
  if (enclosing.levelsUp() != 0 || runtime::mayBeInvisibleScope(frame.owner())) return nullptr;
  if (static_cast<uint32_t>(slot) >= frame.slotCount()) return nullptr;
  return &frame.slot(static_cast<uint32_t>(slot));
}

// Everything else, out of line so that the common read needs no registers of its own.
[[gnu::noinline]] int64_t readIntSlot(const ReadFrameSlotNode& node, const GetEnclosingFrameNode& enclosing,
                                      VmFrame& frame, int32_t slot) {
  return expectInt(slotOf(node, enclosing.getFrame(frame), slot));
}

}  // namespace

int64_t ReadFrameSlotNode::executeInt(VmFrame& frame) {
  const Value* v = slotInPlace(*enclosingFrame_, frame, slot_);
  if (v && v->isInt()) [[likely]] return v->asInt();
  return readIntSlot(*this, *enclosingFrame_, frame, slot_);
}
double ReadFrameSlotNode::executeFloat(VmFrame& frame) {
  return expectFloat(slotOf(*this, enclosingFrame_->getFrame(frame), slot_));
}
bool ReadFrameSlotNode::executeBoolean(VmFrame& frame) {
  return expectBoolean(slotOf(*this, enclosingFrame_->getFrame(frame), slot_));
}

}  // namespace vyl::core::ast::frame
