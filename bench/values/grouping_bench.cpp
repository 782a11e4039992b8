// Grouping and distinct selection of 10,000 elements by a key with few values: every element
// after the first of its key finds the key present, which should cost a lookup and no allocation.
// And a set of n maps, mappings or dynamic objects whose every key equals its value, each
// different from the others: their hashes must differ too.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f("file:///bench/grouping.vyl",
                                     "groupBy = (n) -> IntSeq(1, n).toList().groupBy((x) -> x % 10).length\n"
                                     "distinctBy = (n) -> IntSeq(1, n).toList().distinctBy((x) -> x % 100).length\n"
                                     "maps = (n) -> IntSeq(1, n).toList().map((x) -> Map(x, x)).toSet().length\n"
                                     "mappings = (n) -> IntSeq(1, n).toList().map((x) -> new Mapping { [x] = x }).distinct.length\n"
                                     "dynamics = (n) -> IntSeq(1, n).toList().map((x) -> new Dynamic { [\"k\\(x)\"] = \"k\\(x)\" }).isDistinct\n");
  return f;
}

void BM_GroupBy(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("groupBy", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupBy)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DistinctBy(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("distinctBy", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DistinctBy)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SetOfMapsWithKeysAsValues(benchmark::State& state) { vyl::bench::callPerItem(state, fixture(), "maps"); }
BENCHMARK(BM_SetOfMapsWithKeysAsValues)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_DistinctMappingsWithKeysAsValues(benchmark::State& state) {
  vyl::bench::callPerItem(state, fixture(), "mappings");
}
BENCHMARK(BM_DistinctMappingsWithKeysAsValues)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_DistinctDynamicsWithKeysAsValues(benchmark::State& state) {
  vyl::bench::callPerItem(state, fixture(), "dynamics");
}
BENCHMARK(BM_DistinctDynamicsWithKeysAsValues)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
