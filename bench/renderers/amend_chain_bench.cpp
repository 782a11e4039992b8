// Rendering a mapping amended one entry at a time, thousands of levels deep: the member walk
// finds each key's first and nearest definition once per key, not once per level. And reading
// every element of a listing amended one element at a time through a typed parameter, whose
// chain holds a cast layer per level: a read passes each distinct cast once, not each layer;
// and a mapping amended so, whose keys each check checks at once: only the keys added since
// the last check of that key type. And rendering every object of such a chain, each amending
// the one before it: an object's walk starts from the member table kept along the chain, so
// the whole render grows with the chain, not with its square. And forcing a long mapping chain
// whose amending end sets the hidden `default`: only the keys passed over look down again.
// And `toMap()` of every object of a chain: forcing and iterating an object go from the member
// table kept along the chain too. And reading every element of a listing amended one element
// at a time by its index, and every key of such a mapping by its key, from the amending end: an
// object that keeps reading deep into its chain makes the chain's member table once and reads
// from it; and asking such a mapping whether it holds each key (`containsKey`), which finds
// definitions the same way. And a fold that reads the length of the mapping it amends at every
// step: a property of the class is found at the chain's root without passing every level.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"
#include "core/runtime/vm_string.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f(
      "file:///bench/chain.vyl",
      "json = (n) -> new JsonRenderer {}.renderDocument(\n"
      "  IntSeq(1, n).fold(new Mapping {}, (m, i) -> (m) { [\"k\\(i)\"] = i }))\n"
      "function add(l: Listing<Int>, i: Int): Listing<Int> = (l) { i }\n"
      "typed = (n) -> IntSeq(1, n).fold(new Listing<Int> {}, (l, i) -> add(l, i)).toList().length\n"
      "function put(m: Mapping<String, Int>, i: Int): Mapping<String, Int> = (m) { [\"k\\(i)\"] = i }\n"
      "typedMap = (n) -> IntSeq(1, n).fold(new Mapping<String, Int> {}, (m, i) -> put(m, i)).toMap().length\n"
      "local objects = (n) -> IntSeq(1, n).fold(List(new Dynamic { a = 0 }), (l, i) -> l.add((l.last) { b = i }))\n"
      "everyLevel = (n) -> new JsonRenderer {}.renderDocument(objects.apply(n))\n"
      "everyLevelReversed = (n) -> new JsonRenderer {}.renderDocument(objects.apply(n).reverse())\n"
      "local mappings = (n) ->\n"
      "  IntSeq(1, n).fold(List(new Mapping { [\"a\"] = 0 }), (l, i) -> l.add((l.last) { [\"b\"] = i }))\n"
      "everyMappingLevel = (n) -> new JsonRenderer {}.renderDocument(mappings.apply(n))\n"
      "local chain = (n) -> IntSeq(1, n).fold(new Mapping {}, (m, i) -> (m) { [\"k\\(i)\"] = i })\n"
      "withDefault = (n) -> (chain.apply(n)) { default = (k) -> 0 }.toMap().length\n"
      "everyLevelToMap = (n) -> objects.apply(n).fold(0, (s, o) -> s + o.toMap().length)\n"
      "everyMappingLevelToMap = (n) -> mappings.apply(n).fold(0, (s, m) -> s + m.toMap().length)\n"
      "byIndex = (n) -> let (l = IntSeq(1, n).fold(new Listing {}, (l, i) -> (l) { i }))\n"
      "  IntSeq(0, n - 1).fold(0, (s, i) -> s + l[i])\n"
      "byKey = (n) -> let (m = chain.apply(n)) IntSeq(1, n).fold(0, (s, i) -> s + m[\"k\\(i)\"])\n"
      "contains = (n) -> let (m = chain.apply(n))\n"
      "  IntSeq(1, n).fold(0, (s, i) -> if (m.containsKey(\"k\\(i)\")) s + 1 else s)\n"
      "lengthFold = (n) -> IntSeq(1, n).fold(new Mapping {}, (m, i) -> (m) { [\"k\\(m.length)\"] = i }).length\n");
  return f;
}

void BM_RenderAmendChain(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("json", Value::ofInt(state.range(0))).asString()->length());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderAmendChain)->Arg(8)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ReadTypedAmendChain(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("typed", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadTypedAmendChain)->Arg(8)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_ReadTypedMappingChain(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("typedMap", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadTypedMappingChain)->Arg(8)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

// Every object of a chain that overrides one member per level, rendered in chain order, in
// reverse order, and the same for mappings.
void BM_RenderEveryLevel(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("everyLevel", Value::ofInt(state.range(0))).asString()->length());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderEveryLevel)->Arg(8)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_RenderEveryLevelReversed(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(f.call("everyLevelReversed", Value::ofInt(state.range(0))).asString()->length());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderEveryLevelReversed)->Arg(8)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_RenderEveryMappingLevel(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(f.call("everyMappingLevel", Value::ofInt(state.range(0))).asString()->length());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderEveryMappingLevel)->Arg(8)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_ToMapWithDefaultAtTheEnd(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("withDefault", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ToMapWithDefaultAtTheEnd)->Arg(8)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// `toMap()` of every object of a chain that overrides one member per level, objects and mappings.
void BM_ToMapEveryLevel(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("everyLevelToMap", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ToMapEveryLevel)->Arg(8)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_ToMapEveryMappingLevel(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(f.call("everyMappingLevelToMap", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ToMapEveryMappingLevel)->Arg(8)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

// Every element of a listing amended one element a level, read by index from the amending end,
// and every key of a mapping so amended, read by key.
void BM_ReadEveryElementByIndex(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("byIndex", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadEveryElementByIndex)->Arg(8)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_ReadEveryKeyByName(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("byKey", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadEveryKeyByName)->Arg(8)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_ContainsEveryKey(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("contains", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContainsEveryKey)->Arg(8)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_FoldReadingLength(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("lengthFold", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FoldReadingLength)->Arg(8)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
