// The module-loading services of the evaluating thread.
#include "core/runtime/module_loading_services.h"

namespace vyl::core::runtime {

namespace {
thread_local ModuleLoadingServices* currentServices = nullptr;
}

ModuleLoadingServices* ModuleLoadingServices::current() { return currentServices; }

ModuleLoadingServices::Scope::Scope(ModuleLoadingServices* services) : previous_(currentServices) {
  currentServices = services;
}

ModuleLoadingServices::Scope::~Scope() { currentServices = previous_; }

}  // namespace vyl::core::runtime
