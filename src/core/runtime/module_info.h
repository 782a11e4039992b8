// `ModuleInfo`: the record a module object keeps about itself in its extra storage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/heap_object.h"
#include "core/runtime/source.h"

namespace vyl::core::module {
class ModuleKey;
class ResolvedModuleKey;
}  // namespace vyl::core::module

namespace vyl::core::runtime {

class VmTyped;

// Made when a module's node tree is built, it lives as long as its module object (as the
// object's extra storage, so the object's cycle clearing drops it too).
class ModuleInfo final : public HeapObject {
 public:
  ModuleInfo(SourceSection headerSection, SourceSection sourceSection, std::vector<SourceSection> docComment,
             std::string moduleName, std::string moduleUri, bool isAmend);
  ~ModuleInfo() override;

  const SourceSection& getHeaderSection() const { return headerSection_; }
  const SourceSection& getSourceSection() const { return sourceSection_; }
  const std::vector<SourceSection>& getDocComment() const { return docComment_; }
  const std::string& getModuleName() const { return moduleName_; }
  // The URI of the module's key, as text.
  const std::string& getModuleUri() const { return moduleUri_; }
  // The key the module was asked for and its resolved key; set by module loading right after
  // the record is made (null for a module built outside module loading).
  const std::shared_ptr<module::ModuleKey>& getModuleKey() const { return moduleKey_; }
  const std::shared_ptr<module::ResolvedModuleKey>& getResolvedModuleKey() const { return resolvedModuleKey_; }
  void initModuleKeys(std::shared_ptr<module::ModuleKey> moduleKey,
                      std::shared_ptr<module::ResolvedModuleKey> resolvedModuleKey);
  bool isAmend() const { return isAmend_; }
  const std::vector<Ref<VmTyped>>& getAnnotations() const { return annotations_; }
  void initAnnotations(std::vector<Ref<VmTyped>> annotations);

  // The module's reflection mirror, made on first request (one per module).
  VmTyped* getMirror(VmTyped* module);

 private:
  SourceSection headerSection_;
  SourceSection sourceSection_;
  std::vector<SourceSection> docComment_;
  std::string moduleName_;
  std::string moduleUri_;
  std::shared_ptr<module::ModuleKey> moduleKey_;
  std::shared_ptr<module::ResolvedModuleKey> resolvedModuleKey_;
  bool isAmend_;
  std::vector<Ref<VmTyped>> annotations_;
  Ref<VmTyped> mirror_;
};

}  // namespace vyl::core::runtime
