// Grouping and distinct selection of 10,000 elements by a key with few values: every element
// after the first of its key finds the key present, which should cost a lookup and no allocation.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f("file:///bench/grouping.vyl",
                                     "groupBy = (n) -> IntSeq(1, n).toList().groupBy((x) -> x % 10).length\n"
                                     "distinctBy = (n) -> IntSeq(1, n).toList().distinctBy((x) -> x % 100).length\n");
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

}  // namespace
