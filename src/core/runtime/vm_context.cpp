// Creating, entering and closing an evaluation context; the holder of its services.
#include "core/runtime/vm_context.h"

#include <stdexcept>

#include "core/exported_declarations.h"
#include "core/http/http_client.h"
#include "core/logger.h"
#include "core/packages/package_services.h"
#include "core/runtime/context_services.h"
#include "core/runtime/module_cache.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/resource_manager.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_value_tracker.h"
#include "core/security_manager.h"

namespace vyl::core::runtime {

namespace {
// Builds an evaluation context in two steps and makes it current on a thread. The constructor
// makes only the node arena; `initialize` then takes a `Holder`, points the service table at its
// members and builds the module-loading services over it. An `Enter` scope publishes the context
// through this per-thread pointer, which `current` and `get` read. `close` releases what was
// gathered, and the lazily made parts refuse to be made again afterwards.
thread_local VmContext* currentContext = nullptr;
}

VmContext::Holder::Holder(FrameTransformer frameTransformer, std::shared_ptr<SecurityManager> securityManager,
                          std::shared_ptr<http::HttpClient> httpClient, std::shared_ptr<ModuleResolver> moduleResolver,
                          std::shared_ptr<ResourceManager> resourceManager, std::shared_ptr<Logger> logger,
                          std::map<std::string, std::string> environmentVariables,
                          const std::map<std::string, std::string>& externalProperties,
                          std::optional<std::filesystem::path> moduleCacheDir, std::optional<std::string> outputFormat,
                          std::shared_ptr<packages::PackageResolver> packageResolver,
                          std::shared_ptr<packages::ProjectDependenciesManager> projectDependenciesManager,
                          TraceMode traceMode, bool powerAssertionsEnabled)
    : frameTransformer_(std::move(frameTransformer)),
      securityManager_(std::move(securityManager)),
      httpClient_(std::move(httpClient)),
      moduleResolver_(std::move(moduleResolver)),
      resourceManager_(std::move(resourceManager)),
      logger_(std::move(logger)),
      environmentVariables_(std::move(environmentVariables)),
      moduleCacheDir_(std::move(moduleCacheDir)),
      externalProperties_(externalProperties),  // a copy: the caller's map is never changed
      moduleCache_(std::make_unique<ModuleCache>()),
      packageResolver_(std::move(packageResolver)),
      projectDependenciesManager_(std::move(projectDependenciesManager)),
      traceMode_(traceMode),
      powerAssertionsEnabled_(powerAssertionsEnabled) {
  // The base module's default renderer reads the format through `prop:vyl.outputFormat`.
  if (outputFormat) externalProperties_["vyl.outputFormat"] = *outputFormat;
  // Tests the members because the parameters were moved from above and are null by now. These four
  // have getters that dereference them; the HTTP client, package resolver and dependencies manager
  // are handed out as pointers and may be null.
  if (!securityManager_ || !moduleResolver_ || !resourceManager_ || !logger_)
    throw std::invalid_argument("An evaluation context needs a security manager, module resolver, resource manager and logger.");
}

// Defined here, where `ModuleCache` is a complete type, since the header only declares it and
// `unique_ptr` needs the full type to delete it.
VmContext::Holder::~Holder() = default;

VmContext::VmContext() : nodeArena_(std::make_unique<ast::NodeArena>()) {}

VmContext::~VmContext() { close(); }

// The holder must not be null, as it is dereferenced at once. An `Enter` scope opened before this
// call does not gain the services; only one opened afterwards installs them.
void VmContext::initialize(std::unique_ptr<Holder> holder) {
  if (holder_) throw VmExceptionBuilder().bug("The evaluation context already has its holder.").build();
  holder_ = std::move(holder);
  // The table gets raw pointers into the holder, which stay valid because `holder_` is never
  // replaced or reset while the context lives.
  services_.securityManager = holder_->securityManager_.get();
  services_.httpClient = holder_->httpClient_.get();
  services_.environmentVariables = &holder_->environmentVariables_;
  services_.externalProperties = &holder_->externalProperties_;
  services_.packageResolver = holder_->packageResolver_.get();
  services_.projectDependenciesManager = holder_->projectDependenciesManager_.get();
  services_.moduleResolver = holder_->moduleResolver_.get();
  services_.resourceManager = holder_->resourceManager_.get();
  moduleLoading_ = std::make_unique<ContextServices>(*this);
  // Overrides any value set earlier through `setPowerAssertionsEnabled`; a later call to that
  // setter still wins.
  powerAssertionsEnabled_ = holder_->powerAssertionsEnabled_;
}

ContextServices& VmContext::getServices() const {
  if (!moduleLoading_) throw VmExceptionBuilder().bug("The evaluation context has no holder yet.").build();
  return *moduleLoading_;
}

VmContext::Holder& VmContext::getHolder() const {
  if (!holder_) throw VmExceptionBuilder().bug("The evaluation context has no holder yet.").build();
  return *holder_;
}

void VmContext::close() {
  if (closed_) return;
  // Set before any teardown, so a repeated call, such as the destructor's after an explicit
  // `close`, returns at once.
  closed_ = true;
  // Modules and cached resources first, then the values' cycles; values may point at nodes,
  // never the reverse, so the nodes go last.
  if (holder_) {
    holder_->moduleCache_->clear();
    holder_->resourceManager_->clearCache();
    moduleLoading_->clear();
  }
  baseModule_.clear();
  cycleRegistry_.clearAll();
  // The factory was built over `*nodeArena_`, so it goes before the arena.
  valueTrackerFactory_.reset();
  nodeArena_.reset();
  exportedDeclarations_.reset();
}

DeclarationGraph& VmContext::exportedDeclarations() {
  if (closed_) throw std::logic_error("The evaluation context has already been closed.");
  if (!exportedDeclarations_) exportedDeclarations_ = DeclarationGraph::create();
  return *exportedDeclarations_;
}

VmValueTrackerFactory& VmContext::valueTrackerFactory() {
  // Without this check a call after `close` would dereference the arena pointer that `close` has
  // reset.
  if (closed_) throw std::logic_error("The evaluation context has already been closed.");
  if (!valueTrackerFactory_) valueTrackerFactory_ = std::make_unique<VmValueTrackerFactory>(*nodeArena_);
  return *valueTrackerFactory_;
}

VmContext* VmContext::current() { return currentContext; }

VmContext& VmContext::get() {
  if (!currentContext) throw VmExceptionBuilder().bug("No evaluation context is entered on this thread.").build();
  return *currentContext;
}

// `previous_` is read before the pointer changes, so scopes nest: entering A and then B saves A in
// B's scope, leaving B makes A current again, and leaving A restores null. Scopes must therefore
// end in reverse order, on the thread that opened them.
VmContext::Enter::Enter(VmContext& context)
    : previous_(currentContext),
      registry_(&context.cycleRegistry_),
      arena_(context.nodeArena_.get()),
      cancellation_(&context.cancelled_),
      baseModule_(&context.baseModule_) {
  if (context.closed_) throw std::logic_error("The evaluation context has already been closed.");
  if (context.holder_) {
    services_.emplace(context.services_);
    moduleLoading_.emplace(context.moduleLoading_.get());
  }
  // Assigned last: if the constructor throws earlier, `~Enter` does not run, and the thread's
  // current context is still the previous one.
  currentContext = &context;
}

VmContext::Enter::~Enter() { currentContext = previous_; }

}  // namespace vyl::core::runtime
