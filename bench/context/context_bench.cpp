// Creating an evaluation context and loading the base module into it (what every `vyl eval` pays first), with the parse alone for comparison.
#include <benchmark/benchmark.h>

#include "core/logger.h"
#include "core/module/module_key_factories.h"
#include "core/module/module_keys.h"
#include "core/resource/resource_readers.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/resource_manager.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/security_manager.h"
#include "core/stdlib/stdlib_sources.h"
#include "parser/parser.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

class AllowAll final : public SecurityManager {
 public:
  void checkResolveModule(const util::Uri&) override {}
  void checkReadResource(const util::Uri&) override {}
  std::optional<std::filesystem::path> resolveSecurePath(const util::Uri&, bool) override { return std::nullopt; }
};

class NoLogger final : public Logger {
 public:
  void trace(const std::string&, const StackFrame&) override {}
  void warn(const std::string&, const StackFrame&) override {}
};

std::unique_ptr<VmContext> newContext() {
  auto securityManager = std::make_shared<AllowAll>();
  auto resolver = std::make_shared<ModuleResolver>(std::vector<std::shared_ptr<module::ModuleKeyFactory>>{
      module::ModuleKeyFactories::standardLibrary(), module::ModuleKeyFactories::file()});
  auto resources = std::make_shared<ResourceManager>(
      securityManager, std::vector<std::shared_ptr<resource::ResourceReader>>{
                           resource::ResourceReaders::environmentVariable(), resource::ResourceReaders::externalProperty(),
                           resource::ResourceReaders::file()});
  return VmUtils::createContext([&] {
    VmContext::get().initialize(std::make_unique<VmContext::Holder>(
        nullptr, securityManager, nullptr, resolver, resources, std::make_shared<NoLogger>(),
        std::map<std::string, std::string>{}, std::map<std::string, std::string>{}, std::nullopt, std::nullopt, nullptr,
        nullptr, TraceMode::COMPACT, false));
  });
}

void BM_CreateContextAndLoadBaseModule(benchmark::State& state) {
  auto key = std::make_shared<module::ModuleKeys::StandardLibrary>(util::Uri::parse("vyl:base"));
  for (auto _ : state) {
    auto context = newContext();
    {
      VmContext::Enter enter(*context);
      benchmark::DoNotOptimize(VmLanguage::get().loadModule(key).get());
    }
    context->close();
  }
}
BENCHMARK(BM_CreateContextAndLoadBaseModule)->Unit(benchmark::kMillisecond);

// A small module of one property, read: the base module plus one more load.
void BM_EvaluateSmallModule(benchmark::State& state) {
  for (auto _ : state) {
    auto context = newContext();
    {
      VmContext::Enter enter(*context);
      auto key = context->getHolder().getModuleResolver().resolve(
          ModuleSource::ofText(util::Uri::parse("file:///bench/m.vyl"), "x = \"hello\"\n"));
      Ref<VmTyped> module = VmLanguage::get().loadModule(key);
      benchmark::DoNotOptimize(VmUtils::readMember(module.get(), MemberKey(Identifier::get(std::string_view("x")))));
    }
    context->close();
  }
}
BENCHMARK(BM_EvaluateSmallModule)->Unit(benchmark::kMillisecond);

void BM_ParseBaseModuleSource(benchmark::State& state) {
  std::u16string text = utf8ToUtf16(*stdlib::stdlibSource("base"));
  for (auto _ : state) benchmark::DoNotOptimize(&vyl::parser::Parser::parseModule(text).root());
}
BENCHMARK(BM_ParseBaseModuleSource)->Unit(benchmark::kMillisecond);

}  // namespace
