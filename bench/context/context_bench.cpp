// Creating an evaluation context and loading the base module into it (what every `vyl eval` pays first), with the parse alone for comparison.
#include <benchmark/benchmark.h>

#include "bench_context.h"
#include "core/runtime/vm_string.h"
#include "core/stdlib/stdlib_sources.h"
#include "parser/parser.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

using vyl::bench::newContext;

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
