// Frame-slot reads and writes.
#include "core/ast/frame/frame_slot_nodes.h"

#include <string>

namespace vyl::core::ast::frame {

// Reads and writes slots of the frame it is given; the typed reads pass the slot's value through
// the matching `expect` function. The two helpers that only throw differ in kind: a bad slot
// number is an internal bug, while an unexpected type is a signal carrying the value for its
// catcher.
void slotOutsideFrame(const VylNode& node, int32_t slot) {
  throw node.exceptionBuilder().bug("Frame slot " + std::to_string(slot) + " is outside the frame.").build();
}

void unexpectedResult(const Value& v) { throw UnexpectedResultException{v}; }

int64_t ReadExactFrameSlotNode::executeInt(VmFrame& frame) { return expectInt(slotOf(*this, frame, slot_)); }
double ReadExactFrameSlotNode::executeFloat(VmFrame& frame) { return expectFloat(slotOf(*this, frame, slot_)); }
bool ReadExactFrameSlotNode::executeBoolean(VmFrame& frame) { return expectBoolean(slotOf(*this, frame, slot_)); }

Value WriteFrameSlotNode::executeGeneric(VmFrame& frame) {
  if (!valueNode_) throw exceptionBuilder().bug("Frame-slot write has no value expression.").build();
  Value v = valueNode_->executeGeneric(frame);
  // Stored only once the expression has succeeded; if it throws, this write does not happen.
  slotOf(*this, frame, slot_) = v;
  return v;
}

}  // namespace vyl::core::ast::frame
