// `ModuleClassNodes`: the method `relativePathTo` of `Module`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::base {

class ModuleClassNodes {
 public:
  ModuleClassNodes() = delete;

  // The directory names from the receiver module's directory down to the other module's.
  class relativePathTo final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  // The directories from the directory of module URI `from` down to that of `to`, or none when
  // `to` does not lie below it. Modules of one package (URIs that differ only in their
  // fragment paths) are compared by those paths.
  static std::optional<std::vector<std::string>> descendantPath(const std::string& from, const std::string& to);
};

}  // namespace vyl::core::stdlib::base
