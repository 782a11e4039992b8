// A fresh evaluation context for benchmarks: standard library, module texts held in memory, files, the usual resource readers; no security checks, no log.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/logger.h"
#include "core/module/module_key_factories.h"
#include "core/module/module_keys.h"
#include "core/resource/resource_readers.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/resource_manager.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/security_manager.h"

namespace vyl::bench {

class AllowAll final : public core::SecurityManager {
 public:
  void checkResolveModule(const core::util::Uri&) override {}
  void checkReadResource(const core::util::Uri&) override {}
  std::optional<std::filesystem::path> resolveSecurePath(const core::util::Uri&, bool) override { return std::nullopt; }
};

class NoLogger final : public core::Logger {
 public:
  void trace(const std::string&, const core::StackFrame&) override {}
  void warn(const std::string&, const core::StackFrame&) override {}
};

// Module texts by absolute URI, served before the standard library and files.
class TextModules final : public core::module::ModuleKeyFactory {
 public:
  std::map<std::string, std::string> texts;
  std::optional<std::shared_ptr<core::module::ModuleKey>> create(const core::util::Uri& uri) override {
    auto it = texts.find(uri.toString());
    if (it == texts.end()) return std::nullopt;
    namespace ModuleKeys = core::module::ModuleKeys;
    return std::make_shared<ModuleKeys::CachedModuleKey>(std::make_shared<ModuleKeys::File>(uri), it->second);
  }
};

inline std::unique_ptr<core::runtime::VmContext> newContext(std::shared_ptr<TextModules> texts = nullptr) {
  using namespace core;
  auto securityManager = std::make_shared<AllowAll>();
  std::vector<std::shared_ptr<module::ModuleKeyFactory>> factories;
  if (texts) factories.push_back(texts);
  factories.push_back(module::ModuleKeyFactories::standardLibrary());
  factories.push_back(module::ModuleKeyFactories::file());
  auto resolver = std::make_shared<runtime::ModuleResolver>(std::move(factories));
  auto resources = std::make_shared<runtime::ResourceManager>(
      securityManager, std::vector<std::shared_ptr<resource::ResourceReader>>{
                           resource::ResourceReaders::environmentVariable(), resource::ResourceReaders::externalProperty(),
                           resource::ResourceReaders::file()});
  return runtime::VmUtils::createContext([&] {
    runtime::VmContext::get().initialize(std::make_unique<runtime::VmContext::Holder>(
        nullptr, securityManager, nullptr, resolver, resources, std::make_shared<NoLogger>(),
        std::map<std::string, std::string>{}, std::map<std::string, std::string>{}, std::nullopt, std::nullopt, nullptr,
        nullptr, runtime::TraceMode::COMPACT, false));
  });
}

// The module of an absolute URI in the entered context. Modules of cached keys stay alive in
// the context; the caller keeps the reference for the others.
inline core::runtime::Ref<core::runtime::VmTyped> loadModule(const std::string& uri) {
  using namespace core::runtime;
  auto key = VmContext::get().getHolder().getModuleResolver().resolve(core::util::Uri::parse(uri));
  return VmLanguage::get().loadModule(key);
}

// One module text, loaded once into a context of its own that stays entered: benchmarks call
// its functions by name.
class ModuleFixture {
 public:
  ModuleFixture(const std::string& uri, std::string text) {
    texts_->texts[uri] = std::move(text);
    context_ = newContext(texts_);
    enter_.emplace(*context_);
    module_ = loadModule(uri);
  }
  core::runtime::VmTyped* module() const { return module_.get(); }
  // The module's property `name`, a function, applied to `argument`.
  core::runtime::Value call(const char* name, const core::runtime::Value& argument) const {
    using namespace core::runtime;
    Value f = VmUtils::readMember(module_.get(), MemberKey(Identifier::get(std::string_view(name))));
    return f.as<VmFunction>()->apply(argument);
  }

 private:
  std::shared_ptr<TextModules> texts_ = std::make_shared<TextModules>();
  std::unique_ptr<core::runtime::VmContext> context_;
  std::optional<core::runtime::VmContext::Enter> enter_;
  core::runtime::Ref<core::runtime::VmTyped> module_;
};

// Each run applies the fixture's function `name` to the benchmark's argument n, whose Int result
// is kept from the optimiser; a run counts as n items.
inline void callPerItem(benchmark::State& state, const ModuleFixture& fixture, const char* name) {
  for (auto _ : state) benchmark::DoNotOptimize(fixture.call(name, core::runtime::Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace vyl::bench
