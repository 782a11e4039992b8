// `Listing.isDistinct` over a hash set of the elements seen.
#include "core/stdlib/base/listing_distinct_nodes.h"

#include <unordered_set>

#include "core/runtime/vm_collection.h"
#include "core/runtime/vm_listing_or_mapping.h"

namespace vyl::core::stdlib::base {

// Evaluates the receiver and puts its element values into a hash set, answering false at the first
// insert that finds an equal value already there; a listing without elements answers true.
bool ListingDistinctNodes::isDistinct::executeBoolean(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* listing = receiver.dyn<runtime::VmListing>();
  if (!listing) unsupported(receiver);
  std::unordered_set<Value, runtime::ValueHasher, runtime::ValueEquals> seen;
  seen.reserve(static_cast<size_t>(listing->getLength()));
  bool distinct = true;
  listing->forceAndIterateMemberValues([&](const runtime::MemberKey&, ast::member::ObjectMember* member, const Value& value) {
    // A null `member` counts as an element. Returning true passes over a non-element member
    // without ending the walk.
    if (member && !member->isElement()) return true;
    distinct = seen.insert(value).second;
    return distinct;
  });
  return distinct;
}

}  // namespace vyl::core::stdlib::base
