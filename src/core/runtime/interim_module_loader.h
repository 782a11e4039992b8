// `InterimModuleLoader`: the least module loading that runs modules end to end (standard-library
// modules from the embedded sources, `file:` modules from disk, texts registered under a URI),
// with a module cache, until the evaluation context's module resolver and cache take over.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/base_module.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::runtime {

class InterimModuleLoader final : public ModuleLoadingServices {
 public:
  InterimModuleLoader();
  ~InterimModuleLoader() override;
  InterimModuleLoader(const InterimModuleLoader&) = delete;
  InterimModuleLoader& operator=(const InterimModuleLoader&) = delete;

  // Makes a module text available under `uri` (any scheme; the text wins over a file).
  void addSource(const std::string& uri, std::string text);
  // Where trace and warning lines go; by default nowhere.
  void setLogger(std::function<void(const std::string& level, const std::string& message, const StackFrame& frame)> logger) {
    logger_ = std::move(logger);
  }
  void setTraceMode(TraceMode mode) { traceMode_ = mode; }

  VmContext& context() { return context_; }
  BaseModule& baseModule() { return baseModule_; }

  // Makes the loader's context, base module and services current on this thread.
  class Session {
   public:
    explicit Session(InterimModuleLoader& loader);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

   private:
    VmContext::Enter context_;
    BaseModule::Scope base_;
    ModuleLoadingServices::Scope services_;
  };

  // The module of an absolute URI; loads `vyl:base` first. Must run inside a `Session`.
  VmTyped* load(const std::string& uri) { return loadModule(uri, uri, nullptr); }

  std::string resolveUri(const std::string& moduleUri, std::u16string_view text) override;
  void checkModuleUri(const std::string& uri, const ast::VylNode* node) override;
  VmTyped* loadModule(const std::string& importingModuleUri, const std::string& uri,
                      const ast::VylNode* importingNode) override;
  std::vector<std::pair<std::string, std::string>> resolveGlob(const std::string& moduleUri,
                                                               const std::string& patternUri,
                                                               std::u16string_view pattern, bool isModule,
                                                               const ast::VylNode* node) override;
  Value readResource(const std::string& uri, const ast::VylNode* node) override;
  TraceMode traceMode() const override { return traceMode_; }
  void trace(const std::string& message, const StackFrame& frame) override;
  void warn(const std::string& message, const StackFrame& frame) override;

 private:
  struct CachedModule {
    Ref<VmTyped> module;
    std::exception_ptr failure;
  };
  VmTyped* loadBaseModule();
  void initialize(VmTyped* module, const std::string& uri, const std::string& text, const ast::VylNode* node);
  bool hasLoader(const std::string& uri) const;
  std::optional<std::string> findSource(const std::string& uri) const;

  VmContext context_;
  BaseModule baseModule_;
  std::map<std::string, std::string> sources_;
  std::map<std::string, CachedModule> cache_;
  std::function<void(const std::string&, const std::string&, const StackFrame&)> logger_;
  TraceMode traceMode_ = TraceMode::COMPACT;
  bool baseLoaded_ = false;
};

}  // namespace vyl::core::runtime
