// `Listing.isDistinct`, built ahead of the `Listing` family because the project and settings
// modules constrain their listings with it (`Listing<String>(isDistinct)`); that family takes
// this node over when it lands.
#pragma once

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::base {

class ListingDistinctNodes {
 public:
  ListingDistinctNodes() = delete;

  // Whether no two elements are equal under the value model's equality (an Int never equals a
  // Float). Every element is evaluated first; the walk stops at the first repeated value.
  class isDistinct final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override { return Value::ofBoolean(executeBoolean(frame)); }
    bool executeBoolean(VmFrame& frame) override;
  };
};

}  // namespace vyl::core::stdlib::base
