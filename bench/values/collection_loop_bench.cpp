// Loops of small changes and reads on long collections, one member call per step: a member whose
// cost grows with the collection's length makes such a loop quadratic.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f(
      "file:///bench/collection_loop.vyl",
      "keysOfFixedMap = (n) -> let (m = IntSeq(1, n).fold(Map(), (acc, i) -> acc.put(i, i)))\n"
      "  IntSeq(1, n).fold(0, (c, i) -> if (m.keys.contains(i)) c + 1 else c)\n"
      "keysOfGrowingMap = (n) -> IntSeq(1, n).fold(Map(), (acc, i) -> acc.put(i, acc.keys.contains(i ~/ 2))).length\n"
      "replaceOne = (n) -> IntSeq(0, n - 1).fold(IntSeq(1, n).toList(), (acc, i) -> acc.replaceRange(i, i + 1, List(-i))).length\n"
      "replaceEnd = (n) -> IntSeq(1, n).fold(IntSeq(1, n).toList(), (acc, i) -> acc.replaceRange(acc.length - 2, acc.length, List(i, i, i))).length\n"
      "differenceOne = (n) -> IntSeq(1, n).fold(IntSeq(1, n).toList().toSet(), (acc, i) -> acc.difference(Set(i * 7919 % n + 1))).length\n"
      "setPrepend = (n) -> IntSeq(1, n).fold(Set(), (acc, i) -> Set(i) + acc).length\n"
      "mapPrepend = (n) -> IntSeq(1, n).fold(Map(), (acc, i) -> Map(i, i) + acc).length\n"
      "setPrependOverlapping = (n) -> IntSeq(1, n).fold(Set(), (acc, i) -> Set(i, 1) + acc).length\n"
      "mapPrependOverlapping = (n) -> IntSeq(1, n).fold(Map(), (acc, i) -> Map(1, i, i, i) + acc).length\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

// `m.keys.contains(i)` for every key of a map of n entries.
void BM_KeysOfFixedMap(benchmark::State& state) { run(state, "keysOfFixedMap"); }
BENCHMARK(BM_KeysOfFixedMap)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A map grows by one entry per step, each step asking its keys first.
void BM_KeysOfGrowingMap(benchmark::State& state) { run(state, "keysOfGrowingMap"); }
BENCHMARK(BM_KeysOfGrowingMap)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Each element of a list of n replaced in turn by `replaceRange(i, i + 1, List(x))`.
void BM_ReplaceRangeOne(benchmark::State& state) { run(state, "replaceOne"); }
BENCHMARK(BM_ReplaceRangeOne)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A list of n whose last two elements are replaced by three at each step.
void BM_ReplaceRangeEnd(benchmark::State& state) { run(state, "replaceEnd"); }
BENCHMARK(BM_ReplaceRangeEnd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A set of n loses one element per step, in scattered order, by `difference(Set(x))`.
void BM_DifferenceOne(benchmark::State& state) { run(state, "differenceOne"); }
BENCHMARK(BM_DifferenceOne)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A set, and a map, grown by putting a one-element operand in front at each step.
void BM_SetPrepend(benchmark::State& state) { run(state, "setPrepend"); }
BENCHMARK(BM_SetPrepend)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MapPrepend(benchmark::State& state) { run(state, "mapPrepend"); }
BENCHMARK(BM_MapPrepend)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// As the two above, with a left operand that shares an element or key with the right one.
void BM_SetPrependOverlapping(benchmark::State& state) { run(state, "setPrependOverlapping"); }
BENCHMARK(BM_SetPrependOverlapping)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MapPrependOverlapping(benchmark::State& state) { run(state, "mapPrependOverlapping"); }
BENCHMARK(BM_MapPrependOverlapping)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
