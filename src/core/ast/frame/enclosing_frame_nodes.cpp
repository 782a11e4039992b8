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

int64_t ReadFrameSlotNode::executeInt(VmFrame& frame) { return expectInt(slotOf(*this, enclosingFrame_->getFrame(frame), slot_)); }
double ReadFrameSlotNode::executeFloat(VmFrame& frame) {
  return expectFloat(slotOf(*this, enclosingFrame_->getFrame(frame), slot_));
}
bool ReadFrameSlotNode::executeBoolean(VmFrame& frame) {
  return expectBoolean(slotOf(*this, enclosingFrame_->getFrame(frame), slot_));
}

}  // namespace vyl::core::ast::frame
