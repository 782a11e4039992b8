// `ModuleCache`: the modules of one evaluation context (and their load failures) by requested and resolved URI.
#pragma once

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/module/module_key.h"
#include "core/runtime/function_ref.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/source.h"
#include "core/util/uri.h"

namespace vyl::core {
class SecurityManager;
}
namespace vyl::core::ast {
class VylNode;
}

namespace vyl::core::runtime {

class ModuleResolver;
class VmTyped;

// One per context, and the context owns every module it holds: the standard-library modules
// too, each loaded at most once per context on its first request. A context is used by one
// thread at a time, so the cache takes no lock; imports made while a module initialises enter
// it again on the same thread.
class ModuleCache {
 public:
  // Fills an empty module object from its source.
  class ModuleInitializer {
   public:
    virtual ~ModuleInitializer() = default;
    virtual void initialize(const std::shared_ptr<module::ModuleKey>& moduleKey,
                            const std::shared_ptr<module::ResolvedModuleKey>& resolvedKey, ModuleResolver& moduleResolver,
                            const Ref<Source>& source, VmTyped* emptyModule, const ast::VylNode* importNode) = 0;
  };
  using ModuleSupplier = FunctionRef<Ref<VmTyped>()>;

  // The names of the standard-library modules that are built in (served by a switch on the
  // name, never entered in the URI maps), and the URIs of the whole standard library, in the
  // order messages list them.
  static const std::array<std::string_view, 16>& builtInModuleNames();
  static const std::vector<std::string>& standardLibraryUris();

  ModuleCache();
  ~ModuleCache();
  ModuleCache(const ModuleCache&) = delete;
  ModuleCache& operator=(const ModuleCache&) = delete;

  // The module of a key. For a cached key every call in this context answers the same object
  // (during its initialisation too, so import cycles see the partial module), and a load that
  // failed fails again with the very same error. A key that is not cached (a synthetic text, a
  // benchmark's reload) is never looked up: it is resolved and loaded again on every call, and
  // the new module (or its failure) then replaces the entries of both its URIs.
  Ref<VmTyped> getOrLoad(const std::shared_ptr<module::ModuleKey>& moduleKey, SecurityManager& securityManager,
                     ModuleResolver& moduleResolver, ModuleSupplier moduleSupplier, ModuleInitializer& initializer,
                     const ast::VylNode* importNode);
  // The key resolved under the security manager, its failures as evaluation errors at `importNode`.
  static std::shared_ptr<module::ResolvedModuleKey> resolve(module::ModuleKey& moduleKey,
                                                            SecurityManager& securityManager,
                                                            const ast::VylNode* importNode);

  // Drops every module and failure (at context close).
  void clear();
  // The number of entries of the two URI maps (for tests).
  size_t originalUriCount() const { return modulesByOriginalUri_.size(); }
  size_t resolvedUriCount() const { return modulesByResolvedUri_.size(); }

 private:
  struct Entry {
    Ref<VmTyped> module;
    std::exception_ptr failure;
    // Handed to a caller that relies on the cache to keep the module alive (a cached load or a
    // lookup); such a module outlives the entry when a later load replaces it.
    bool shared = false;
    // An evaluation error as it stood when it left the module, before the frames of the import
    // that met it were added; each later import starts `failure` from it again.
    std::exception_ptr keptFailure;
    // The kept failure stood at the import that met it (a module that could not be read or
    // needs a newer version): each later request puts it at its own import, or at none.
    bool failedAtImport = false;
  };
  using UriMap = std::unordered_map<util::Uri, Entry, util::UriHash>;

  static Ref<VmTyped> answer(Entry& entry, const ast::VylNode* importNode);
  // Sets the entry of `uri`, keeping a shared module that it replaces in `displaced_`.
  void enter(UriMap& map, const util::Uri& uri, Entry entry);
  Ref<VmTyped> doLoad(const std::shared_ptr<module::ModuleKey>& moduleKey,
                  const std::shared_ptr<module::ResolvedModuleKey>& resolvedKey, ModuleResolver& moduleResolver,
                  ModuleSupplier moduleSupplier, ModuleInitializer& initializer, const ast::VylNode* importNode);
  Ref<VmTyped> getBuiltIn(size_t index, const std::shared_ptr<module::ModuleKey>& requestedKey,
                      ModuleResolver& moduleResolver, ModuleSupplier moduleSupplier, ModuleInitializer& initializer,
                      const ast::VylNode* importNode);

  UriMap modulesByOriginalUri_;
  UriMap modulesByResolvedUri_;
  std::vector<Ref<VmTyped>> displaced_;  // replaced shared modules, alive as long as the context
  std::array<Entry, 16> builtIn_;
  std::array<bool, 16> builtInStarted_{};
};

}  // namespace vyl::core::runtime
