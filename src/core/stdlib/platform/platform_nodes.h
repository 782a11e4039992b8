// `vyl:platform`: the description of the platform the program was built for, and
// `PlatformNodes.current`, which makes it a `Platform` object.
#pragma once

#include "core/release.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::platform {

// The record these objects show, fixed when the program is built.
using Platform = core::Platform;

class PlatformNodes {
 public:
  PlatformNodes() = delete;

  // A new `Platform` object over the record; its parts are made when first read.
  class current final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override;
  };
};

}  // namespace vyl::core::stdlib::platform
