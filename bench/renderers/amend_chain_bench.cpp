// Rendering a mapping amended one entry at a time, thousands of levels deep: the member walk
// finds each key's first and nearest definition once per key, not once per level. And reading
// every element of a listing amended one element at a time through a typed parameter, whose
// chain holds a cast layer per level: a read passes each distinct cast once, not each layer;
// and a mapping amended so, whose keys each check checks at once: only the keys added since
// the last check of that key type.
#include <benchmark/benchmark.h>

#include <optional>

#include "../context/bench_context.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_string.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

class Fixture {
 public:
  Fixture() {
    texts_->texts["file:///bench/chain.vyl"] =
        "json = (n) -> new JsonRenderer {}.renderDocument(\n"
        "  IntSeq(1, n).fold(new Mapping {}, (m, i) -> (m) { [\"k\\(i)\"] = i }))\n"
        "function add(l: Listing<Int>, i: Int): Listing<Int> = (l) { i }\n"
        "typed = (n) -> IntSeq(1, n).fold(new Listing<Int> {}, (l, i) -> add(l, i)).toList().length\n"
        "function put(m: Mapping<String, Int>, i: Int): Mapping<String, Int> = (m) { [\"k\\(i)\"] = i }\n"
        "typedMap = (n) -> IntSeq(1, n).fold(new Mapping<String, Int> {}, (m, i) -> put(m, i)).toMap().length\n";
    context_ = vyl::bench::newContext(texts_);
    enter_.emplace(*context_);
    module_ = vyl::bench::loadModule("file:///bench/chain.vyl");
    json_ = VmUtils::readMember(module_.get(), MemberKey(Identifier::get(std::string_view("json"))));
    typed_ = VmUtils::readMember(module_.get(), MemberKey(Identifier::get(std::string_view("typed"))));
    typedMap_ = VmUtils::readMember(module_.get(), MemberKey(Identifier::get(std::string_view("typedMap"))));
  }

  // Builds a fresh chain of `depth` levels and renders it; answers the length of the text.
  int64_t render(int64_t depth) {
    return static_cast<int64_t>(json_.as<VmFunction>()->apply(Value::ofInt(depth)).asString()->length());
  }

  // Builds a fresh typed chain of `depth` levels and reads every element; answers the count.
  int64_t readTyped(int64_t depth) { return typed_.as<VmFunction>()->apply(Value::ofInt(depth)).asInt(); }
  // The same with a mapping; answers the number of entries.
  int64_t readTypedMap(int64_t depth) { return typedMap_.as<VmFunction>()->apply(Value::ofInt(depth)).asInt(); }

 private:
  std::shared_ptr<vyl::bench::TextModules> texts_ = std::make_shared<vyl::bench::TextModules>();
  std::unique_ptr<VmContext> context_;
  std::optional<VmContext::Enter> enter_;
  Ref<VmTyped> module_;
  Value json_;
  Value typed_;
  Value typedMap_;
};

void BM_RenderAmendChain(benchmark::State& state) {
  static Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.render(state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderAmendChain)->Arg(8)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ReadTypedAmendChain(benchmark::State& state) {
  static Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.readTyped(state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadTypedAmendChain)->Arg(8)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_ReadTypedMappingChain(benchmark::State& state) {
  static Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.readTypedMap(state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadTypedMappingChain)->Arg(8)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
