// Frame-slot reads and writes.
#include "core/ast/frame/frame_slot_nodes.h"

#include <string>

namespace vyl::core::ast::frame {

void slotOutsideFrame(const VylNode& node, int32_t slot) {
  throw node.exceptionBuilder().bug("Frame slot " + std::to_string(slot) + " is outside the frame.").build();
}

int64_t expectInt(const Value& v) {
  if (v.isInt()) return v.asInt();
  throw UnexpectedResultException{v};
}
double expectFloat(const Value& v) {
  if (v.isFloat()) return v.asFloat();
  throw UnexpectedResultException{v};
}
bool expectBoolean(const Value& v) {
  if (v.isBoolean()) return v.asBoolean();
  throw UnexpectedResultException{v};
}

int64_t ReadExactFrameSlotNode::executeInt(VmFrame& frame) { return expectInt(slotOf(*this, frame, slot_)); }
double ReadExactFrameSlotNode::executeFloat(VmFrame& frame) { return expectFloat(slotOf(*this, frame, slot_)); }
bool ReadExactFrameSlotNode::executeBoolean(VmFrame& frame) { return expectBoolean(slotOf(*this, frame, slot_)); }

Value WriteFrameSlotNode::executeGeneric(VmFrame& frame) {
  if (!valueNode_) throw exceptionBuilder().bug("Frame-slot write has no value expression.").build();
  Value v = valueNode_->executeGeneric(frame);
  slotOf(*this, frame, slot_) = v;
  return v;
}

}  // namespace vyl::core::ast::frame
