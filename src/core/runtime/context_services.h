// `ContextServices`: the module-loading services of an evaluation context, as the tree builder and the import, read and trace nodes use them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/module/module_key.h"
#include "core/runtime/module_loading_services.h"

namespace vyl::core::runtime {

class VmContext;

// Nodes name modules by URI text; the context keeps, for every module it loaded, its key
// under the key's URI and under the resolved URI, so that relative, triple-dot and dependency
// imports and globs resolve against the importing module's own key.
class ContextServices final : public ModuleLoadingServices {
 public:
  explicit ContextServices(VmContext& context);
  ~ContextServices() override;

  void registerModule(const std::shared_ptr<module::ModuleKey>& moduleKey,
                      const std::shared_ptr<module::ResolvedModuleKey>& resolvedKey);
  // The key of a loaded module by its key's or its resolved URI; null when unknown.
  module::ModuleKey* findModuleKey(const std::string& uri) const;

  std::string resolveUri(const std::string& moduleUri, std::u16string_view text) override;
  void checkModuleUri(const std::string& uri, const ast::VylNode* node) override;
  VmTyped* loadModule(const std::string& importingModuleUri, const std::string& uri,
                      const ast::VylNode* importingNode) override;
  std::vector<std::pair<std::string, std::string>> resolveGlob(const std::string& moduleUri,
                                                               const std::string& patternUri,
                                                               std::u16string_view pattern, bool isModule,
                                                               const ast::VylNode* node) override;
  Value readResource(const std::string& uri, const ast::VylNode* node) override;
  ImportGraph analyzeImports(const std::vector<util::Uri>& moduleUris, const ast::VylNode* node) override;
  TraceMode traceMode() const override;
  void trace(const std::string& message, const StackFrame& frame) override;
  void warn(const std::string& message, const StackFrame& frame) override;

  // Drops the keys and the modules of keys that are not cached (at context close).
  void clear();

 private:
  VmContext& context_;
  std::unordered_map<std::string, std::shared_ptr<module::ModuleKey>> keysByUri_;
  std::vector<Ref<VmTyped>> uncachedModules_;  // imported through keys the module cache does not keep
};

}  // namespace vyl::core::runtime
