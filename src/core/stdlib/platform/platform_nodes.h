// `vyl:platform`: the description of the platform the program was built for, and
// `PlatformNodes.current`, which makes it a `Platform` object.
#pragma once

#include <string>

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::platform {

// Fixed when the program is built; one for the whole program.
struct Platform {
  struct Language {
    std::string version;
  };
  struct Runtime {
    std::string name, version;
  };
  struct VirtualMachine {
    std::string name, version;
  };
  struct OperatingSystem {
    std::string name, version;  // "Linux", "macOS" or "Windows"
  };
  struct Processor {
    std::string architecture;  // "amd64" on 64-bit x86
  };
  Language language;
  Runtime runtime;
  VirtualMachine virtualMachine;
  OperatingSystem operatingSystem;
  Processor processor;

  static const Platform& current();
};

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
