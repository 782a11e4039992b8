// `AnalyzeNodes`: `importGraph` of `vyl:analyze`, the import graph of modules as an
// `ImportGraph` object.
#pragma once

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::analyze {

class AnalyzeNodes {
 public:
  AnalyzeNodes() = delete;

  // Checks each URI of the set (absolute, valid syntax), hands them to the context's import
  // analyzer and wraps its graph; the maps and sets are built when first read.
  class importGraph final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

}  // namespace vyl::core::stdlib::analyze
