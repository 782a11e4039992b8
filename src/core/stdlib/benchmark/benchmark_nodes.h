// The `run()` methods of `vyl:Benchmark`'s three benchmark classes.
#pragma once

#include <memory>

#include "core/module/module_key.h"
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

// A key that the module cache never keeps: each load of it reads, parses and builds the module
// anew. Everything but caching is the delegate's.
class UncachedModuleKey final : public module::ModuleKey {
 public:
  explicit UncachedModuleKey(std::shared_ptr<module::ModuleKey> delegate);
  const util::Uri& getUri() const override { return delegate_->getUri(); }
  bool hasElement(SecurityManager& sm, const util::Uri& uri) override { return delegate_->hasElement(sm, uri); }
  bool hasHierarchicalUris() const override { return delegate_->hasHierarchicalUris(); }
  std::vector<module::PathElement> listElements(SecurityManager& sm, const util::Uri& uri) override {
    return delegate_->listElements(sm, uri);
  }
  bool isGlobbable() const override { return delegate_->isGlobbable(); }
  bool isLocal() const override { return delegate_->isLocal(); }
  bool isCached() const override { return false; }
  std::shared_ptr<module::ResolvedModuleKey> resolve(SecurityManager& securityManager) override;

 private:
  std::shared_ptr<module::ModuleKey> delegate_;
};

// Loads the benchmark's module through an uncached key and renders its output text in every
// repetition.
class OutputBenchmarkNodes {
 public:
  OutputBenchmarkNodes() = delete;
  class run final : public ExternalMethod0Node {
   public:
    using ExternalMethod0Node::ExternalMethod0Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

// Loads (parses, builds and initialises) the benchmark's source text in every repetition.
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
