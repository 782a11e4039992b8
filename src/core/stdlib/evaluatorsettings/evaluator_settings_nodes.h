// `EvaluatorSettingsNodes`: the local function `resolvePath` of `vyl:EvaluatorSettings`.
#pragma once

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::evaluatorsettings {

class EvaluatorSettingsNodes {
 public:
  EvaluatorSettingsNodes() = delete;

  // `resolvePath(baseUri, path, forWindows)`: `path` resolved against the directory of
  // `baseUri` by the Windows or POSIX rules, as a path of that system (not a URI).
  class resolvePath final : public ExternalMethod3Node {
   public:
    using ExternalMethod3Node::ExternalMethod3Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

}  // namespace vyl::core::stdlib::evaluatorsettings
