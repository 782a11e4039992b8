// The module-loading services of the evaluating thread.
#include "core/runtime/module_loading_services.h"

#include "core/ast/vyl_node.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::runtime {

namespace {
// Keeps one services pointer per thread, null until a scope sets it; each scope saves the pointer
// it finds and puts it back when it ends, so scopes must end in reverse order of creation.
thread_local ModuleLoadingServices* currentServices = nullptr;
}

ModuleLoadingServices::ImportGraph ModuleLoadingServices::analyzeImports(const std::vector<util::Uri>&,
                                                                          const ast::VylNode* node) {
  VmExceptionBuilder b = node ? node->exceptionBuilder() : VmExceptionBuilder();
  throw b.bug("These module-loading services do not analyse imports; an evaluation context's services do.").build();
}

ModuleLoadingServices* ModuleLoadingServices::current() { return currentServices; }

ModuleLoadingServices::Scope::Scope(ModuleLoadingServices* services) : previous_(currentServices) {
  currentServices = services;
}

// With a scope for A around one for B, ending B makes A current again.
ModuleLoadingServices::Scope::~Scope() { currentServices = previous_; }

}  // namespace vyl::core::runtime
