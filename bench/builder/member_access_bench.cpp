// Building modules and running member access through the built tree: the base module's build,
// and call sites that bind once (lexical, virtual on one receiver class) and property reads.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_utils.h"

namespace {

using namespace vyl::core::runtime;

// Wraps the name in an identifier key and reads that property from the module; callers here do so
// with a context entered.
Value member(VmTyped* module, const char* name) {
  return VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view(name))));
}

// A fresh context that builds and initialises `vyl:base`, then one small module.
void BM_BuildBaseModuleAndAModule(benchmark::State& state) {
  for (auto _ : state) {
    // Texts and context are made anew on each pass, because a module is built once per context and
    // then cached; a shared context would time the build only once.
    auto texts = std::make_shared<vyl::bench::TextModules>();
    texts->texts["file:///m.vyl"] = "a = 1\no { b = a }\n";
    auto context = vyl::bench::newContext(texts);
    {
      VmContext::Enter enter(*context);
      // The temporary reference from loadModule lasts until the end of this statement, so the raw
      // pointer stays valid during the read.
      benchmark::DoNotOptimize(member(vyl::bench::loadModule("file:///m.vyl").get(), "o"));
    }
    context->close();
  }
}
BENCHMARK(BM_BuildBaseModuleAndAModule)->Unit(benchmark::kMillisecond);

struct CallFixture {
  std::shared_ptr<vyl::bench::TextModules> texts = std::make_shared<vyl::bench::TextModules>();
  std::unique_ptr<VmContext> context;
  // Optional so that entering can wait until the constructor has made the context, and leaving can
  // come before close.
  std::optional<VmContext::Enter> enter;
  Ref<VmTyped> lib;
  Ref<VmTyped> module;
  CallFixture() {
    texts->texts["file:///lib.vyl"] = "function id(x) = x\nname = \"lib\"\n";
    texts->texts["file:///m.vyl"] =
        "import \"lib.vyl\"\n"
        "function f(x) = x\n"
        "lexical = (y) -> f(y)\n"
        "virtual = (o) -> o.id(1)\n"
        "readName = (o) -> o.name\n";
    context = vyl::bench::newContext(texts);
    // Must precede the loads, since loadModule finds its resolver through the currently entered
    // context.
    enter.emplace(*context);
    lib = vyl::bench::loadModule("file:///lib.vyl");
    module = vyl::bench::loadModule("file:///m.vyl");
  }
  ~CallFixture() {
    // Module references go first, while the context is still entered; then it is left, and only
    // then closed.
    lib = nullptr;
    module = nullptr;
    enter.reset();
    context->close();
  }
  Value apply(const char* function, const Value& argument) {
    return member(module.get(), function).as<VmFunction>()->apply(argument);
  }
};

void BM_LexicalMethodCall(benchmark::State& state) {
  CallFixture f;
  // Looked up once outside the loop, so the timing covers the call and not the property read.
  auto* fn = member(f.module.get(), "lexical").as<VmFunction>();
  for (auto _ : state) benchmark::DoNotOptimize(fn->apply(Value::ofInt(1)));
}
BENCHMARK(BM_LexicalMethodCall);

void BM_MonomorphicVirtualCall(benchmark::State& state) {
  CallFixture f;
  auto* fn = member(f.module.get(), "virtual").as<VmFunction>();
  // The same receiver goes in on every pass, so `o.id(1)` meets a single class and gives 1.
  Value lib = Value::ofHeap(f.lib.get());
  for (auto _ : state) benchmark::DoNotOptimize(fn->apply(lib));
}
BENCHMARK(BM_MonomorphicVirtualCall);

void BM_CachedPropertyRead(benchmark::State& state) {
  CallFixture f;
  auto* fn = member(f.module.get(), "readName").as<VmFunction>();
  Value lib = Value::ofHeap(f.lib.get());
  // Each pass evaluates `o.name` on lib, giving "lib".
  for (auto _ : state) benchmark::DoNotOptimize(fn->apply(lib));
}
BENCHMARK(BM_CachedPropertyRead);

}  // namespace
