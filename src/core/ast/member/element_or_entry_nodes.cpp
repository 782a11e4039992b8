// Element and entry bodies and listing/mapping casts.
#include "core/ast/member/element_or_entry_nodes.h"

#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::member {

using runtime::VmUtils;

Value ElementOrEntryNode::executeImpl(VmFrame& frame) {
  const Value& receiver = frame.receiver();
  if (receiver.isKind(runtime::HeapKind::Listing) || receiver.isKind(runtime::HeapKind::Mapping)) {
    Value value = bodyNode_->executeGeneric(frame);
    if (!VmUtils::shouldRunTypeCheck(frame)) return value;  // a super read: no casts
    auto* object = receiver.as<runtime::VmListingOrMapping>();
    return object->executeTypeCasts(std::move(value), VmUtils::getOwner(frame), this, nullptr, nullptr);
  }
  if (receiver.isKind(runtime::HeapKind::Dynamic)) return bodyNode_->executeGeneric(frame);
  throw exceptionBuilder().bug("Element or entry read on an object that cannot have one.").build();
}

Value ListingOrMappingTypeCastNode::executeImpl(VmFrame& frame) {
  if (frame.argumentCount() < 3) throw exceptionBuilder().bug("Type cast called without a value.").build();
  if (!aliasUsesFound_) {
    // Constraints in an alias body read the type arguments of the use being checked; the
    // uses around the element type were running when the listing or mapping was checked.
    aliasUses_.find(typeNode_);
    aliasUsesFound_ = true;
  }
  if (aliasUses_.empty()) [[likely]] return check(frame);
  return aliasUses_.run([&] { return check(frame); });
}

Value ListingOrMappingTypeCastNode::check(VmFrame& frame) {
  if (frame.argumentCount() < 4) return typeNode_->execute(frame, frame.argument(2));
  // The frame the listing or mapping was checked in (argument 3): the element type's constraints
  // read its parameters and bindings, so the check runs there, with the receiver and owner it
  // had then.
  auto* checked = frame.argument(3).heap();
  if (!checked || checked->heapKind() != runtime::HeapKind::Frame)
    throw exceptionBuilder().bug("Type cast called without the frame it was made in.").build();
  VmFrame& checkFrame = *static_cast<VmFrame*>(checked);
  VmFrame::ReceiverAndOwnerScope kept(checkFrame, frame.argument(0), frame.argument(1));
  return typeNode_->execute(checkFrame, frame.argument(2));
}

}  // namespace vyl::core::ast::member
