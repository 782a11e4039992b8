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
  return typeNode_->execute(frame, frame.argument(2));
}

}  // namespace vyl::core::ast::member
