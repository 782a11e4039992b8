// Nodes that read and write frame slots and walk out to enclosing frames.
#pragma once

#include <cstdint>

#include "core/ast/frame/vm_frame.h"
#include "core/ast/vyl_node.h"

namespace vyl::core::ast::frame {

// Slots hold tagged values, so a slot's current kind is its value's tag and typed reads need
// no specialisation state: a typed read of another kind signals the unexpected result.

// The raw value of a typed evaluation, or the unexpected-result signal carrying the value.
// Inline: every typed read of a slot takes one.
[[noreturn, gnu::cold]] void unexpectedResult(const Value& v);
inline int64_t expectInt(const Value& v) {
  if (!v.isInt()) [[unlikely]] unexpectedResult(v);
  return v.asInt();
}
inline double expectFloat(const Value& v) {
  if (!v.isFloat()) [[unlikely]] unexpectedResult(v);
  return v.asFloat();
}
inline bool expectBoolean(const Value& v) {
  if (!v.isBoolean()) [[unlikely]] unexpectedResult(v);
  return v.asBoolean();
}

[[noreturn, gnu::cold]] void slotOutsideFrame(const VylNode& node, int32_t slot);

// Slot `slot` of `frame`; a slot the frame does not have is an internal error (a node built
// for another scope), never a read past the frame.
inline Value& slotOf(const VylNode& node, VmFrame& frame, int32_t slot) {
  if (static_cast<uint32_t>(slot) >= frame.slotCount()) [[unlikely]] slotOutsideFrame(node, slot);
  return frame.slot(static_cast<uint32_t>(slot));
}

// Reads one slot of the frame it runs in.
class ReadExactFrameSlotNode final : public ExpressionNode {
 public:
  ReadExactFrameSlotNode(SourceSection section, int32_t slot) : ExpressionNode(std::move(section)), slot_(slot) {}

  Value executeGeneric(VmFrame& frame) override { return slotOf(*this, frame, slot_); }
  int64_t executeInt(VmFrame& frame) override;
  double executeFloat(VmFrame& frame) override;
  bool executeBoolean(VmFrame& frame) override;
  int32_t slot() const { return slot_; }

 private:
  int32_t slot_;
};

// Stores a value into one slot of the current frame. Type nodes write checked values through
// `executeWithValue`; the optional value child serves the expression entries.
class WriteFrameSlotNode final : public ExpressionNode {
 public:
  WriteFrameSlotNode(SourceSection section, int32_t slot, ExpressionNode* valueNode = nullptr)
      : ExpressionNode(std::move(section)), slot_(slot), valueNode_(adopt(valueNode)) {}

  void executeWithValue(VmFrame& frame, Value value) const { slotOf(*this, frame, slot_) = std::move(value); }
  Value executeGeneric(VmFrame& frame) override;
  bool isInstrumentable() const override { return false; }
  int32_t slot() const { return slot_; }
  VYL_NODE_CHILDREN(valueNode_)

 private:
  int32_t slot_;
  ExpressionNode* valueNode_;
};

}  // namespace vyl::core::ast::frame
