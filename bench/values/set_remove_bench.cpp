// Taking elements out of a set, one or a few at a time in a fold (`difference` with a short
// argument, `intersect` with a set that lacks a few), then walking what is left. Building a set,
// `contains`, a walk and equality are the paths the element ranks must not slow down.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f(
      "file:///bench/set_remove.vyl",
      "local function full(n) = IntSeq(0, n - 1).toList().toSet()\n"
      // i * 7919 % n visits every element once for n not a multiple of 7919, far apart in the order.
      "differenceScattered = (n) -> IntSeq(0, n ~/ 2 - 1).fold(full(n), (acc, i) -> acc.difference(Set(i * 7919 % n)))"
      ".fold(0, (a, e) -> a + e)\n"
      // Each step keeps the elements of a set that lacks one more of them.
      "intersectFewMissing = (n) -> let (s = full(n)) IntSeq(0, 99).fold(s, (acc, i) -> acc.intersect("
      "s.difference(Set(i * 7919 % n, (i + 100) * 7919 % n)))).length\n"
      "addFold = (n) -> IntSeq(0, n - 1).fold(Set(), (acc, i) -> acc.add(i)).length\n"
      "contains = (n) -> let (s = full(n)) IntSeq(0, n - 1).fold(0, (a, i) -> if (s.contains(i)) a + 1 else a)\n"
      "walk = (n) -> let (s = full(n)) IntSeq(1, 10).fold(0, (a, _) -> a + s.fold(0, (b, e) -> b + e))\n"
      "equality = (n) -> let (s = full(n)) let (t = IntSeq(0, n - 1).map((i) -> n - 1 - i).toSet())"
      " IntSeq(1, 10).fold(0, (a, i) -> if (s.add(-i) == t.add(-i)) a + 1 else a)\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

// Half the elements taken out one at a time, then the rest summed.
void BM_SetDifferenceScattered(benchmark::State& state) { run(state, "differenceScattered"); }
BENCHMARK(BM_SetDifferenceScattered)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// 100 intersections, each with a set lacking two elements of the receiver.
void BM_SetIntersectFewMissing(benchmark::State& state) { run(state, "intersectFewMissing"); }
BENCHMARK(BM_SetIntersectFewMissing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SetAddFold(benchmark::State& state) { run(state, "addFold"); }
BENCHMARK(BM_SetAddFold)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SetContains(benchmark::State& state) { run(state, "contains"); }
BENCHMARK(BM_SetContains)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Ten walks over a set built by toSet.
void BM_SetWalk(benchmark::State& state) { run(state, "walk"); }
BENCHMARK(BM_SetWalk)->Arg(100000)->Unit(benchmark::kMillisecond);

// Ten comparisons of two equal sets built in opposite orders.
void BM_SetEquality(benchmark::State& state) { run(state, "equality"); }
BENCHMARK(BM_SetEquality)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
