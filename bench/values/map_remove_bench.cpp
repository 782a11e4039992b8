// Removing keys scattered through a map's key order, one at a time in a fold: each removal finds
// the key's place in the order and cuts it out; the walk over what is left follows. Building by
// `put` and reading every key are the paths the key order must not slow down.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f(
      "file:///bench/map_remove.vyl",
      "local function full(n) = IntSeq(0, n - 1).toList().toMap((i) -> i, (i) -> i)\n"
      // i * 7919 % n visits every key once for n not a multiple of 7919, far apart in the order.
      "removeScattered = (n) -> IntSeq(0, n ~/ 2 - 1).fold(full(n), (acc, i) -> acc.remove(i * 7919 % n))"
      ".values.fold(0, (a, v) -> a + v)\n"
      "removeScatteredThenWalk = (n) -> let (m = IntSeq(0, n ~/ 2 - 1).fold(full(n), (acc, i) -> acc.remove(i * 7919 % n)))"
      " IntSeq(1, 10).fold(0, (s, _) -> s + m.fold(0, (a, k, v) -> a + v))\n"
      "putFold = (n) -> IntSeq(0, n - 1).fold(Map(), (acc, i) -> acc.put(i, i)).length\n"
      "lookups = (n) -> let (m = full(n)) IntSeq(0, n - 1).fold(0, (a, i) -> a + m[i])\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

void BM_MapRemoveScattered(benchmark::State& state) { run(state, "removeScattered"); }
BENCHMARK(BM_MapRemoveScattered)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Half the keys removed, then ten walks over the other half.
void BM_MapWalkAfterRemovals(benchmark::State& state) { run(state, "removeScatteredThenWalk"); }
BENCHMARK(BM_MapWalkAfterRemovals)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_MapPutFold(benchmark::State& state) { run(state, "putFold"); }
BENCHMARK(BM_MapPutFold)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MapLookups(benchmark::State& state) { run(state, "lookups"); }
BENCHMARK(BM_MapLookups)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
