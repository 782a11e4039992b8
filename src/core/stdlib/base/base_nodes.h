// `BaseNodes`: the nodes of the base module's own external members (constructors and the two
// special Float constants).
#pragma once

#include <memory>
#include <vector>

#include "core/runtime/vm_regex.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::base {

class BaseNodes {
 public:
  BaseNodes() = delete;

  class NaN final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override;
    double executeFloat(VmFrame& frame) override;
  };

  class Infinity final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override;
    double executeFloat(VmFrame& frame) override;
  };

  class Undefined final : public ExternalMethod0Node {
   public:
    using ExternalMethod0Node::ExternalMethod0Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  // Keeps up to three compiled patterns, newest first; a fourth distinct pattern makes it give
  // up caching for good, so a lookup never costs more than three comparisons.
  class Regex final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;

   private:
    struct Entry {
      Ref<runtime::VmString> pattern;
      Ref<runtime::VmRegex> regex;
    };
    std::vector<Entry> cache_;  // newest last
    bool cacheGivenUp_ = false;
  };

  class Null final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  // Calls of `List`, `Set`, `Map` and `Bytes` by their bare name are built as literals; only a
  // call on an explicit receiver reaches these nodes.
  class List final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  class Set final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  class Map final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  class Bytes final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  class Pair final : public ExternalMethod2Node {
   public:
    using ExternalMethod2Node::ExternalMethod2Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  // Reads its bounds in the typed Int form; a bound of another kind reaches the fallback.
  class IntSeq final : public ExternalMethod2Node {
   public:
    using ExternalMethod2Node::ExternalMethod2Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

}  // namespace vyl::core::stdlib::base
