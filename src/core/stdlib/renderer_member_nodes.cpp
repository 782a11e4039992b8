// Renderer and parser members through their entry points.
#include "core/stdlib/renderer_member_nodes.h"

#include "core/runtime/vm_typed.h"
#include "core/stdlib/renderer_entry_points.h"

namespace vyl::core::stdlib {

// Evaluates the receiver, then the argument, requires the receiver to be a typed object and calls
// the native entry point stored in `entry_`. The parser node follows the same path, but hands
// itself to the entry point to locate errors and returns the answer unchanged.
Value RendererMemberNode::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value value = arg1Node_->executeGeneric(frame);
  auto* renderer = receiver.dyn<runtime::VmTyped>();
  if (!renderer) fallback(receiver, value);
  if (!entry_) {
    // A failed search leaves `entry_` null, so the next call searches again.
    entry_ = findRendererEntryPoint(getQualifiedMemberName());
    if (!entry_) raiseNotImplemented(*this);
  }
  return renderResultValue(entry_->result, entry_->render(renderer, value));
}

Value ParserMemberNode::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value source = arg1Node_->executeGeneric(frame);
  auto* parser = receiver.dyn<runtime::VmTyped>();
  if (!parser) fallback(receiver, source);
  if (!entry_) {
    entry_ = findParserEntryPoint(getQualifiedMemberName());
    if (!entry_) raiseNotImplemented(*this);
  }
  return entry_->parse(parser, source, this);
}

}  // namespace vyl::core::stdlib
