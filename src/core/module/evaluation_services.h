// `EvaluationServices`: the per-evaluator services that stateless keys and readers find through the evaluating thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/util/uri.h"

namespace vyl::core {
class SecurityManager;
}
namespace vyl::core::http {
class HttpClient;
}
namespace vyl::core::packages {
class PackageResolver;
class ProjectDependenciesManager;
}  // namespace vyl::core::packages
namespace vyl::core::resource {
class ResourceReader;
}

namespace vyl::core::module {

class ModuleKey;

// Turns a URI into a module key through the owner's key factories (module resolution).
class ModuleKeyLookup {
 public:
  virtual ~ModuleKeyLookup() = default;
  virtual std::shared_ptr<ModuleKey> resolveKey(const util::Uri& uri) = 0;
};

// Finds the resource reader of a URI's scheme and reads through it with the error mapping of
// the resource manager.
class ResourceReaderLookup {
 public:
  virtual ~ResourceReaderLookup() = default;
  virtual resource::ResourceReader* getResourceReader(const util::Uri& uri) = 0;
};

// The services of one evaluation context that keys and readers use. Keys and readers hold no
// context: they read these through `current()`, which the owner of the evaluation sets for the
// thread that evaluates (the context's holder fills it). Any field may be null when the owner
// has no such service.
struct EvaluationServices {
  SecurityManager* securityManager = nullptr;
  http::HttpClient* httpClient = nullptr;
  const std::map<std::string, std::string>* environmentVariables = nullptr;
  const std::map<std::string, std::string>* externalProperties = nullptr;
  packages::PackageResolver* packageResolver = nullptr;
  packages::ProjectDependenciesManager* projectDependenciesManager = nullptr;
  ModuleKeyLookup* moduleResolver = nullptr;
  ResourceReaderLookup* resourceManager = nullptr;

  // The services of the evaluation on this thread; throws a bug error when none is set.
  static EvaluationServices& current();
  // The current evaluation's package resolver (a bug error when it has none), and its project's
  // dependencies: without a project, the package load error "cannotResolveDependencyNoProject",
  // as for an `@` import outside a project.
  static packages::PackageResolver& currentPackageResolver();
  static packages::ProjectDependenciesManager& currentProjectDependencies();
  static EvaluationServices* currentOrNull();

  // Makes `services` current on this thread for the scope's lifetime.
  class Scope {
   public:
    explicit Scope(EvaluationServices& services);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    EvaluationServices* previous_;
  };
};

}  // namespace vyl::core::module
