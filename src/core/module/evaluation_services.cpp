// The thread's current evaluation services.
#include "core/module/evaluation_services.h"

#include "core/packages/package_services.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::module {

namespace {
// Keeps one pointer per thread to the services of the evaluation running there. `Scope` sets and
// restores it; the accessors that return a reference throw when what they need is absent.
thread_local EvaluationServices* currentServices = nullptr;
}

EvaluationServices& EvaluationServices::current() {
  if (!currentServices)
    throw runtime::VmExceptionBuilder().bug("No evaluation services are set on this thread.").build();
  return *currentServices;
}

EvaluationServices* EvaluationServices::currentOrNull() { return currentServices; }

packages::PackageResolver& EvaluationServices::currentPackageResolver() {
  auto* resolver = current().packageResolver;
  if (!resolver) throw runtime::VmExceptionBuilder().bug("This evaluator has no package resolver.").build();
  return *resolver;
}

packages::ProjectDependenciesManager& EvaluationServices::currentProjectDependencies() {
  auto* manager = current().projectDependenciesManager;
  // A null manager is a load error rather than a bug, since an evaluator may run without a
  // project.
  if (!manager) throw packages::PackageLoadError(runtime::ErrorMessages::create("cannotResolveDependencyNoProject"));
  return *manager;
}

// Only the address is kept, so `services` must outlive the scope. Scopes nest: ending B inside A
// makes A current again, provided they end in reverse order on the same thread.
EvaluationServices::Scope::Scope(EvaluationServices& services) : previous_(currentServices) {
  currentServices = &services;
}

EvaluationServices::Scope::~Scope() { currentServices = previous_; }

}  // namespace vyl::core::module
