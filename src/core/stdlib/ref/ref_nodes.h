// `vyl:ref`: `RefNodes.Reference`, which makes a reference, and the accessors of `Reference`.
#pragma once

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::ref {

class RefNodes {
 public:
  RefNodes() = delete;
  // `Reference(domain, class, data)`: a reference with an empty path.
  class Reference final : public ExternalMethod3Node {
   public:
    using ExternalMethod3Node::ExternalMethod3Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

class ReferenceNodes {
 public:
  ReferenceNodes() = delete;
  enum class Part { Domain, Data, Path };
  template <Part kPart>
  class Accessor final : public ExternalMethod0Node {
   public:
    using ExternalMethod0Node::ExternalMethod0Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  using getDomain = Accessor<Part::Domain>;
  using getData = Accessor<Part::Data>;
  using getPath = Accessor<Part::Path>;
};

}  // namespace vyl::core::stdlib::ref
