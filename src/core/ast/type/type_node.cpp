// The shared behaviour of type nodes: binding to a frame slot and storing checked values.
#include "core/ast/type/type_node.h"

#include "core/ast/frame/frame_slot_nodes.h"
#include "core/ast/node_arena.h"

namespace vyl::core::ast::type {

void TypeNode::executeAndSet(VmFrame& frame, const Value& value) {
  Value checked = execute(frame, value);
  if (writeSlotNode_) {
    writeSlotNode_->executeWithValue(frame, std::move(checked));
  } else {
    throw exceptionBuilder().bug("Type node is not bound to a frame slot.").build();
  }
}

void TypeNode::initWriteSlotNode(int32_t slot) {
  slot_ = slot;
  writeSlotNode_ = adopt(makeNode<WriteFrameSlotNode>(SourceSection::unavailable(), slot));
}

Value TypeNode::getMirror() const {
  throw exceptionBuilder().bug("Type mirrors are not available for this type node yet.").build();
}

TypeNode* createUInt8TypeAliasTypeNode() {
  throw runtime::VmExceptionBuilder().bug("The `UInt8` type check of bytes literals is not built yet.").build();
}

}  // namespace vyl::core::ast::type
