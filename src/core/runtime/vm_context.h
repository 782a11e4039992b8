// `VmContext`: what one evaluator owns while it evaluates (services, module cache, nodes, values), and the scope that makes it current.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/ast/node_arena.h"
#include "core/module/evaluation_services.h"
#include "core/runtime/base_module.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/cycle_registry.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_local_context.h"
#include "core/stack_frame.h"

namespace vyl::core {
class DeclarationGraph;
class Logger;
class SecurityManager;
}  // namespace vyl::core
namespace vyl::core::http {
class HttpClient;
}
namespace vyl::core::packages {
class PackageResolver;
class ProjectDependenciesManager;
}  // namespace vyl::core::packages

namespace vyl::core::runtime {

class VmValueTrackerFactory;
class ContextServices;
class ModuleCache;
class ModuleResolver;
class ResourceManager;

// The per-evaluator context. Everything an evaluation makes belongs to exactly one context:
// nodes live in its arena, cycle-capable values enrol in its registry, and its module cache
// holds its modules (the standard library's included), so `close` frees it all. Nothing is
// shared between contexts, so nothing needs a lock.
class VmContext {
 public:
  using FrameTransformer = std::function<StackFrame(const StackFrame&)>;

  // The settings and services of one owner (evaluator, REPL engine, import analyzer), fixed at
  // construction; each holder has its own, new module cache.
  class Holder {
   public:
    Holder(FrameTransformer frameTransformer, std::shared_ptr<SecurityManager> securityManager,
           std::shared_ptr<http::HttpClient> httpClient, std::shared_ptr<ModuleResolver> moduleResolver,
           std::shared_ptr<ResourceManager> resourceManager, std::shared_ptr<Logger> logger,
           std::map<std::string, std::string> environmentVariables,
           const std::map<std::string, std::string>& externalProperties,
           std::optional<std::filesystem::path> moduleCacheDir, std::optional<std::string> outputFormat,
           std::shared_ptr<packages::PackageResolver> packageResolver,
           std::shared_ptr<packages::ProjectDependenciesManager> projectDependenciesManager, TraceMode traceMode,
           bool powerAssertionsEnabled);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    const FrameTransformer& getFrameTransformer() const { return frameTransformer_; }
    SecurityManager& getSecurityManager() const { return *securityManager_; }
    http::HttpClient* getHttpClient() const { return httpClient_.get(); }
    ModuleResolver& getModuleResolver() const { return *moduleResolver_; }
    ResourceManager& getResourceManager() const { return *resourceManager_; }
    Logger& getLogger() const { return *logger_; }
    const std::map<std::string, std::string>& getEnvironmentVariables() const { return environmentVariables_; }
    const std::optional<std::filesystem::path>& getModuleCacheDir() const { return moduleCacheDir_; }
    // A copy of the given properties, with "vyl.outputFormat" set to the output format when one
    // was given.
    const std::map<std::string, std::string>& getExternalProperties() const { return externalProperties_; }
    ModuleCache& getModuleCache() const { return *moduleCache_; }
    packages::PackageResolver* getPackageResolver() const { return packageResolver_.get(); }
    packages::ProjectDependenciesManager* getProjectDependenciesManager() const {
      return projectDependenciesManager_.get();
    }
    TraceMode getTraceMode() const { return traceMode_; }
    bool getPowerAssertionsEnabled() const { return powerAssertionsEnabled_; }

   private:
    friend class VmContext;

    FrameTransformer frameTransformer_;
    std::shared_ptr<SecurityManager> securityManager_;
    std::shared_ptr<http::HttpClient> httpClient_;
    std::shared_ptr<ModuleResolver> moduleResolver_;
    std::shared_ptr<ResourceManager> resourceManager_;
    std::shared_ptr<Logger> logger_;
    std::map<std::string, std::string> environmentVariables_;
    std::optional<std::filesystem::path> moduleCacheDir_;
    std::map<std::string, std::string> externalProperties_;
    std::unique_ptr<ModuleCache> moduleCache_;
    std::shared_ptr<packages::PackageResolver> packageResolver_;
    std::shared_ptr<packages::ProjectDependenciesManager> projectDependenciesManager_;
    TraceMode traceMode_;
    bool powerAssertionsEnabled_;
  };

  VmContext();
  ~VmContext();
  VmContext(const VmContext&) = delete;
  VmContext& operator=(const VmContext&) = delete;

  ast::NodeArena& nodeArena() { return *nodeArena_; }
  CycleRegistry& cycleRegistry() { return cycleRegistry_; }
  // The context's own handles on its base module's classes.
  BaseModule& baseModule() { return baseModule_; }
  // The flags of type checks: one set per thread (see `VmLocalContext`), whichever context runs.
  VmLocalContext& localContext() { return VmLocalContext::current(); }

  // Stores the owner's holder; a context receives it once and keeps it until it closes.
  void initialize(std::unique_ptr<Holder> holder);
  bool hasHolder() const { return holder_ != nullptr; }
  // The holder; an internal error before `initialize`.
  Holder& getHolder() const;
  // The module-loading services over the holder's (an internal error before `initialize`).
  ContextServices& getServices() const;

  // Whether this context's base module is built (every other module is built against it).
  bool isBaseModuleLoaded() const { return baseModuleLoaded_; }
  void setBaseModuleLoaded() { baseModuleLoaded_ = true; }

  // Whether failed constraints and facts explain themselves with power-assertion diagrams (the
  // holder's setting once the context has one).
  bool getPowerAssertionsEnabled() const { return powerAssertionsEnabled_; }
  void setPowerAssertionsEnabled(bool enabled) { powerAssertionsEnabled_ = enabled; }
  // Makes the value trackers of power assertions over this context's nodes.
  VmValueTrackerFactory& valueTrackerFactory();

  // The graph that owns the classes and type aliases this context has exported (made on first
  // use); exported declarations keep it alive after the context closes.
  DeclarationGraph& exportedDeclarations();

  // Asks the running evaluation to stop at its next call or loop check (from any thread).
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  void resetCancellation() { cancelled_.store(false, std::memory_order_relaxed); }

  // Drops the modules, breaks every cycle among the context's values and frees its nodes. The
  // context may not be entered again.
  void close();
  bool isClosed() const { return closed_; }

  // The context entered on this thread, or null.
  static VmContext* current();
  // The context entered on this thread; an internal error outside any.
  static VmContext& get();

  // Makes the context current on this thread for the scope's lifetime: its arena, registry,
  // cancellation flag, base module and (once it has a holder) the services that module keys
  // and resource readers look up.
  class Enter {
   public:
    explicit Enter(VmContext& context);
    ~Enter();
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

   private:
    VmContext* previous_;
    CycleRegistry::Scope registry_;
    ast::NodeArena::Scope arena_;
    Cancellation::Scope cancellation_;
    BaseModule::Scope baseModule_;
    std::optional<module::EvaluationServices::Scope> services_;
    std::optional<ModuleLoadingServices::Scope> moduleLoading_;
  };

 private:
  CycleRegistry cycleRegistry_;
  std::unique_ptr<ast::NodeArena> nodeArena_;
  BaseModule baseModule_;
  std::unique_ptr<Holder> holder_;
  module::EvaluationServices services_;
  std::unique_ptr<ContextServices> moduleLoading_;
  std::atomic<bool> cancelled_{false};
  bool baseModuleLoaded_ = false;
  bool closed_ = false;
  bool powerAssertionsEnabled_ = false;
  std::unique_ptr<VmValueTrackerFactory> valueTrackerFactory_;
  std::shared_ptr<DeclarationGraph> exportedDeclarations_;
};

}  // namespace vyl::core::runtime
