// `ModuleResolver`: turns a module URI into a module key by asking the owner's key factories in order.
#pragma once

#include <memory>
#include <vector>

#include "core/module/evaluation_services.h"
#include "core/module/module_key.h"
#include "core/module_source.h"

namespace vyl::core::ast {
class VylNode;
}

namespace vyl::core::runtime {

// Keeps no state beyond the factory list, which it neither copies, sorts nor closes: the
// owner (evaluator, REPL, project loader) gives the order and closes the factories.
class ModuleResolver final : public module::ModuleKeyLookup {
 public:
  explicit ModuleResolver(std::vector<std::shared_ptr<module::ModuleKeyFactory>> factories)
      : factories_(std::move(factories)) {}

  // The key of an absolute URI (normalised first); the first factory that answers wins.
  // Failures of a factory become evaluation errors located at `importNode`: "invalidModuleUri"
  // (also for argument errors of key construction, whose message becomes the hint),
  // "ioErrorLoadingModule"; no factory at all is "noModuleLoaderRegistered". A relative URI is
  // an internal error: callers resolve relative imports first.
  std::shared_ptr<module::ModuleKey> resolve(const util::Uri& uri, const ast::VylNode* importNode = nullptr);
  // The key of a module source: "repl:text" with text is a synthetic key, any other URI with
  // text keeps its key's identity but loads the given text. A relative URI is
  // "cannotEvaluateRelativeModuleUri".
  std::shared_ptr<module::ModuleKey> resolve(const ModuleSource& source);

  std::shared_ptr<module::ModuleKey> resolveKey(const util::Uri& uri) override { return resolve(uri, nullptr); }

  const std::vector<std::shared_ptr<module::ModuleKeyFactory>>& factories() const { return factories_; }

 private:
  std::vector<std::shared_ptr<module::ModuleKeyFactory>> factories_;
};

}  // namespace vyl::core::runtime
