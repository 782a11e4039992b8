// `vyl:release`: the description of this release, and `ReleaseNodes.current`, which makes it a
// `Release` object.
#pragma once

#include <string>
#include <vector>

#include "core/stdlib/external_member_node.h"
#include "core/stdlib/vm_object_factories.h"

namespace vyl::core::stdlib::release {

// The parts of the release description that `vyl:release` shows; fixed when the program is built.
struct ReleaseInfo {
  SemanticVersion version;
  std::string versionInfo;
  std::string commitId;
  std::string sourceCodeHomepage;     // ends in "/"
  std::string documentationHomepage;  // the documentation site, then "main/<version>/"
  std::vector<std::string> standardLibraryModules;  // the 23 module URIs, in release order

  static const ReleaseInfo& current();
};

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
