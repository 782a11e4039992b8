// `VmLanguage`: the language object of the process: makes contexts, and loads and initialises modules.
#pragma once

#include <memory>
#include <string_view>

#include "core/module/module_key.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/source.h"

namespace vyl::core::ast {
class VylNode;
}

namespace vyl::core::runtime {

class ModuleResolver;
class VmContext;
class VmTyped;

class VmLanguage {
 public:
  static constexpr std::string_view kId = "vyl";
  static constexpr std::string_view kMimeType = "application/x-vyl";

  // The one language object of the process (it holds no state of any context).
  static VmLanguage& get(const ast::VylNode* node = nullptr);

  // A new context, without a holder yet.
  std::unique_ptr<VmContext> createContext();

  // The module of a key in the current context, loaded through its module cache with the
  // holder's security manager and module resolver; the context's base module is loaded first.
  Ref<VmTyped> loadModule(const std::shared_ptr<module::ModuleKey>& moduleKey, const ast::VylNode* importNode = nullptr);
  // Parses, builds and runs the module's source into the empty module object, then checks the
  // module's minimum language version. A syntax error is reported as an evaluation error,
  // unless the module's header asks for a newer version than the running one.
  void initializeModule(const std::shared_ptr<module::ModuleKey>& moduleKey,
                        const std::shared_ptr<module::ResolvedModuleKey>& resolvedModuleKey, ModuleResolver& moduleResolver, const Ref<Source>& source, VmTyped* emptyModule,
                        const ast::VylNode* importNode);

 private:
  VmLanguage() = default;
};

}  // namespace vyl::core::runtime
