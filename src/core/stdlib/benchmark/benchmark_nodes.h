// The `run()` methods of `vyl:Benchmark`'s three benchmark classes.
#pragma once

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::benchmark {

// Evaluates the benchmark's `expression` afresh in every repetition (its body, never its cached
// value), with the benchmark object as `this`.
class MicrobenchmarkNodes {
 public:
  MicrobenchmarkNodes() = delete;
  class run final : public ExternalMethod0Node {
   public:
    using ExternalMethod0Node::ExternalMethod0Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

// Loading and rendering a module in every repetition needs module loading that bypasses the
// module cache, which the evaluation context does not offer yet.
class OutputBenchmarkNodes {
 public:
  OutputBenchmarkNodes() = delete;
  class run final : public ExternalMethod0Node {
   public:
    using ExternalMethod0Node::ExternalMethod0Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

class ParserBenchmarkNodes {
 public:
  ParserBenchmarkNodes() = delete;
  class run final : public ExternalMethod0Node {
   public:
    using ExternalMethod0Node::ExternalMethod0Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

}  // namespace vyl::core::stdlib::benchmark
