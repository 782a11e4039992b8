// `vyl:release`: the description of this release, and `ReleaseNodes.current`, which makes it a
// `Release` object.
#pragma once

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::release {

class ReleaseNodes {
 public:
  ReleaseNodes() = delete;

  class current final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override;
  };
};

}  // namespace vyl::core::stdlib::release
