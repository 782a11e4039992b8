// A real evaluation context for tests: standard library, in-memory module texts, files, env/prop/file readers, a logger that records.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "context_fixture.h"
#include "core/logger.h"
#include "core/module/module_key_factories.h"
#include "core/module/module_keys.h"
#include "core/module/module_path_resolver.h"
#include "core/resource/resource_readers.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/resource_manager.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::contexttest {

// A test's own standard-library module: a `vyl:` URI with its text, built with the library's
// rights like the modules that ship with the program.
class LibraryTextKey final : public module::ModuleKey, public module::ResolvedModuleKey {
 public:
  LibraryTextKey(Uri uri, std::string text) : uri_(std::move(uri)), text_(std::move(text)) {}
  const Uri& getUri() const override { return uri_; }
  bool hasHierarchicalUris() const override { return false; }
  bool isGlobbable() const override { return false; }
  bool isLocal() const override { return true; }
  bool isStandardLibrary() const override { return true; }
  std::shared_ptr<module::ResolvedModuleKey> resolve(SecurityManager&) override {
    return std::dynamic_pointer_cast<module::ResolvedModuleKey>(shared_from_this());
  }
  std::shared_ptr<module::ModuleKey> getOriginal() override { return shared_from_this(); }
  std::string loadSource() override { return text_; }

 private:
  Uri uri_;
  std::string text_;
};

// Module texts registered under a URI (before the standard library's factory, so a test may
// register a `vyl:` module of its own); any other URI is left to the next factory.
class TextModuleFactory : public module::ModuleKeyFactory {
 public:
  std::map<std::string, std::string> texts;
  std::optional<std::shared_ptr<module::ModuleKey>> create(const Uri& uri) override {
    auto it = texts.find(uri.toString());
    if (it == texts.end()) return std::nullopt;
    if (uri.hasScheme("vyl")) return std::make_shared<LibraryTextKey>(uri, it->second);
    return std::make_shared<module::ModuleKeys::CachedModuleKey>(std::make_shared<module::ModuleKeys::File>(uri),
                                                                  it->second);
  }
};

class RecordingLogger : public Logger {
 public:
  std::vector<std::string> lines;
  void trace(const std::string& message, const StackFrame&) override { lines.push_back("TRACE: " + message); }
  void warn(const std::string& message, const StackFrame&) override { lines.push_back("WARN: " + message); }
};

// Owns a context with a holder over the usual services; entered for the fixture's lifetime.
class EvaluationContext {
 public:
  EvaluationContext()
      : securityManager(std::make_shared<PrefixSecurityManager>()),
        texts(std::make_shared<TextModuleFactory>()),
        logger(std::make_shared<RecordingLogger>()) {
    auto resolver = std::make_shared<runtime::ModuleResolver>(std::vector<std::shared_ptr<module::ModuleKeyFactory>>{
        texts, module::ModuleKeyFactories::standardLibrary(), module::ModuleKeyFactories::file(),
        module::ModuleKeyFactories::modulePath(std::make_shared<module::ModulePathResolver>(std::vector<fs::path>{}))});
    auto resources = std::make_shared<runtime::ResourceManager>(
        securityManager, std::vector<std::shared_ptr<resource::ResourceReader>>{
                             resource::ResourceReaders::environmentVariable(),
                             resource::ResourceReaders::externalProperty(), resource::ResourceReaders::file()});
    context = runtime::VmUtils::createContext([&] {
      runtime::VmContext::get().initialize(std::make_unique<runtime::VmContext::Holder>(
          nullptr, securityManager, nullptr, resolver, resources, logger,
          std::map<std::string, std::string>{{"USER", "tester"}}, std::map<std::string, std::string>{}, std::nullopt,
          std::nullopt, nullptr, nullptr, runtime::TraceMode::COMPACT, false));
    });
    enter.emplace(*context);
  }
  ~EvaluationContext() {
    enter.reset();
    context->close();
  }

  // Registers a module text under `uri`.
  void addSource(const std::string& uri, std::string text) { texts->texts[uri] = std::move(text); }
  // The module of an absolute URI in this context.
  runtime::VmTyped* load(const std::string& uri) {
    auto key = context->getHolder().getModuleResolver().resolve(Uri::parse(uri));
    runtime::Ref<runtime::VmTyped> module = runtime::VmLanguage::get().loadModule(key);
    if (!key->isCached()) kept.push_back(module);
    return module.get();
  }

  std::shared_ptr<PrefixSecurityManager> securityManager;
  std::shared_ptr<TextModuleFactory> texts;
  std::shared_ptr<RecordingLogger> logger;
  std::unique_ptr<runtime::VmContext> context;
  std::optional<runtime::VmContext::Enter> enter;
  std::vector<runtime::Ref<runtime::VmTyped>> kept;
};

}  // namespace vyl::core::contexttest
