// Building modules and running member access through the built tree: the base module's build,
// and call sites that bind once (lexical, virtual on one receiver class) and property reads.
#include <benchmark/benchmark.h>

#include "core/runtime/interim_module_loader.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_utils.h"

namespace {

using namespace vyl::core::runtime;

Value member(VmTyped* module, const char* name) {
  return VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view(name))));
}

// A fresh context that builds and initialises `vyl:base`, then one small module.
void BM_BuildBaseModuleAndAModule(benchmark::State& state) {
  for (auto _ : state) {
    InterimModuleLoader loader;
    InterimModuleLoader::Session session(loader);
    loader.addSource("file:///m.vyl", "a = 1\no { b = a }\n");
    benchmark::DoNotOptimize(member(loader.load("file:///m.vyl"), "o"));
  }
}
BENCHMARK(BM_BuildBaseModuleAndAModule)->Unit(benchmark::kMillisecond);

struct CallFixture {
  InterimModuleLoader loader;
  InterimModuleLoader::Session session{loader};
  VmTyped* lib;
  VmTyped* module;
  CallFixture() {
    loader.addSource("file:///lib.vyl", "function id(x) = x\nname = \"lib\"\n");
    loader.addSource("file:///m.vyl",
                     "import \"lib.vyl\"\n"
                     "function f(x) = x\n"
                     "lexical = (y) -> f(y)\n"
                     "virtual = (o) -> o.id(1)\n"
                     "readName = (o) -> o.name\n");
    lib = loader.load("file:///lib.vyl");
    module = loader.load("file:///m.vyl");
  }
  Value apply(const char* function, const Value& argument) {
    return member(module, function).as<VmFunction>()->apply(argument);
  }
};

void BM_LexicalMethodCall(benchmark::State& state) {
  CallFixture f;
  auto* fn = member(f.module, "lexical").as<VmFunction>();
  for (auto _ : state) benchmark::DoNotOptimize(fn->apply(Value::ofInt(1)));
}
BENCHMARK(BM_LexicalMethodCall);

void BM_MonomorphicVirtualCall(benchmark::State& state) {
  CallFixture f;
  auto* fn = member(f.module, "virtual").as<VmFunction>();
  Value lib = Value::ofHeap(f.lib);
  for (auto _ : state) benchmark::DoNotOptimize(fn->apply(lib));
}
BENCHMARK(BM_MonomorphicVirtualCall);

void BM_CachedPropertyRead(benchmark::State& state) {
  CallFixture f;
  auto* fn = member(f.module, "readName").as<VmFunction>();
  Value lib = Value::ofHeap(f.lib);
  for (auto _ : state) benchmark::DoNotOptimize(fn->apply(lib));
}
BENCHMARK(BM_CachedPropertyRead);

}  // namespace
