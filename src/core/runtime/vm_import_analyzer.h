// `VmImportAnalyzer`: the import graph of modules from a syntax-only pre-scan of their sources; nothing is evaluated.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/module/module_key.h"
#include "core/runtime/module_loading_services.h"
#include "core/util/uri.h"

namespace vyl::core {
class SecurityManager;
}

namespace vyl::core::runtime {

class ModuleResolver;
class VmContext;

class VmImportAnalyzer {
 public:
  VmImportAnalyzer() = delete;
  using ImportGraph = ModuleLoadingServices::ImportGraph;

  // One direct dependency: its URI as the importing module names it after resolution, and its
  // resolved key.
  struct ImportEntry {
    util::Uri moduleUri;
    std::shared_ptr<module::ResolvedModuleKey> resolvedModuleKey;

    // Resolved keys are compared by where they were resolved to.
    bool operator==(const ImportEntry& other) const;
    size_t hash() const;
    std::string toString() const;
    // The URI of the key the dependency was resolved from: what the graph lists.
    util::Uri toImport() const;
  };

  // The graph of every module reachable from `uris` (absolute), through the context's module
  // resolver and security manager. Failures of the given URIs themselves pass unchanged; the
  // first failure ends the analysis.
  static ImportGraph analyze(const std::vector<util::Uri>& uris, VmContext& context);
  // Adds `uri` and, unless already there, everything it depends on.
  static void analyzeSingle(const util::Uri& uri, const std::shared_ptr<module::ResolvedModuleKey>& resolvedKey,
                            VmContext& context, ImportGraph& graph);
  // The direct dependencies of one module, in source order, each once.
  static std::vector<ImportEntry> collectImports(module::ResolvedModuleKey& resolvedKey, ModuleResolver& moduleResolver,
                                                 SecurityManager& securityManager);
};

}  // namespace vyl::core::runtime
