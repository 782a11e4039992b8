// Module records.
#include "core/runtime/module_info.h"

#include "core/module/module_key.h"
#include "core/stdlib/reflect/mirror_factories.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::runtime {

// Fills a module's record in stages: construction sets the sections, names and amend flag, the two
// init methods move in the keys and annotations later, and the mirror waits for its first request.
ModuleInfo::ModuleInfo(SourceSection headerSection, SourceSection sourceSection,
                       std::vector<SourceSection> docComment, std::string moduleName, std::string moduleUri,
                       bool isAmend)
    : HeapObject(HeapKind::Internal),
      headerSection_(std::move(headerSection)),
      sourceSection_(std::move(sourceSection)),
      docComment_(std::move(docComment)),
      moduleName_(std::move(moduleName)),
      moduleUri_(std::move(moduleUri)),
      isAmend_(isAmend) {}

ModuleInfo::~ModuleInfo() = default;

void ModuleInfo::initModuleKeys(std::shared_ptr<module::ModuleKey> moduleKey,
                                std::shared_ptr<module::ResolvedModuleKey> resolvedModuleKey) {
  moduleKey_ = std::move(moduleKey);
  resolvedModuleKey_ = std::move(resolvedModuleKey);
}

void ModuleInfo::initAnnotations(std::vector<Ref<VmTyped>> annotations) { annotations_ = std::move(annotations); }

VmTyped* ModuleInfo::getMirror(VmTyped* module) {
  // Later calls return the stored mirror without looking at `module`, so the argument must be the
  // module this record belongs to. The caller gets a bare pointer; the reference stays in
  // `mirror_`.
  if (!mirror_) mirror_ = stdlib::reflect::MirrorFactories::module(module);
  return mirror_.get();
}

}  // namespace vyl::core::runtime
