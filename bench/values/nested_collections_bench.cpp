// Building sets and maps nested in one another level by level (`Set(Set(Set(...)))`, maps keyed
// by maps): each level hashes the one below, whose hash is kept, so the build takes time in
// proportion to the depth rather than to its square. A pair of pairs that share their components
// (`Pair(p, p)`, n levels deep) has 2^n paths to its bottom pair; hashing it should visit each
// pair once. So should hashing a listing that holds one value twice at each level, whose hash
// is 0 from a few levels up, and comparing two such pairs built apart. A set of n pairs that
// hold one Bytes value of 100,000 bytes should read those bytes once, not n times.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f("file:///bench/nested.vyl",
                                     "sets = (n) -> IntSeq(1, n).fold(Set(0), (s, i) -> Set(s)).length\n"
                                     "maps = (n) -> IntSeq(1, n).fold(Map(0, 0), (m, i) -> Map(m, i)).length\n"
                                     "pairs = (n) -> Set(IntSeq(1, n).fold(Pair(0, 0), (p, i) -> Pair(p, p))).length\n"
                                     "listings = (n) -> Set(IntSeq(1, n).fold(Pair(0, 0), (p, i) -> new Listing { p; p })).length\n"
                                     "twins = (n) -> IntSeq(1, n).fold(Pair(0, 0), (p, i) -> Pair(p, p)) ==\n"
                                     "  IntSeq(1, n).fold(Pair(0, 0), (p, i) -> Pair(p, p))\n"
                                     "local bytes = IntSeq(1, 100000).toList().map((i) -> i % 256).toBytes()\n"
                                     "bytePairs = (n) -> IntSeq(1, n).map((i) -> Pair(i, bytes)).toSet().length\n");
  return f;
}

void BM_BuildNestedSets(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("sets", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildNestedSets)->Arg(8)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BuildNestedMaps(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("maps", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildNestedMaps)->Arg(8)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_HashSharedPairs(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("pairs", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashSharedPairs)->Arg(12)->Arg(18)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_HashSharedListings(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("listings", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashSharedListings)->Arg(12)->Arg(18)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_CompareSharedPairs(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("twins", Value::ofInt(state.range(0))).asBoolean());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompareSharedPairs)->Arg(12)->Arg(18)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_HashSharedBytes(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.call("bytePairs", Value::ofInt(state.range(0))).asInt());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashSharedBytes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
