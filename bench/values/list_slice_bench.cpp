// Cutting a list: `rest`, `drop`, `take` and `sublist` of a long list share the tree's inner
// nodes, so a loop that drops one element at each step costs the tree's depth per step. Cutting
// a set: `drop`, `take` and `split` take the few cut elements out of the set's hash set.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f("file:///bench/slice.vyl",
                                     "rest = (n) -> IntSeq(1, n).fold(IntSeq(1, n).toList(), (acc, i) -> acc.rest).length\n"
                                     "drop = (n) -> IntSeq(1, n).fold(IntSeq(1, n).toList(), (acc, i) -> acc.drop(1)).length\n"
                                     "take = (n) -> IntSeq(1, n).fold(IntSeq(1, n).toList(), (acc, i) -> "
                                     "acc.take(acc.length - 1)).length\n"
                                     "sublist = (n) -> IntSeq(1, n ~/ 2).fold(IntSeq(1, n).toList(), (acc, i) -> "
                                     "acc.sublist(1, acc.length - 1)).length\n"
                                     "setDrop = (n) -> IntSeq(1, n).fold(IntSeq(1, n).toList().toSet(), (acc, i) -> "
                                     "acc.drop(1)).length\n"
                                     "setTake = (n) -> IntSeq(1, n).fold(IntSeq(1, n).toList().toSet(), (acc, i) -> "
                                     "acc.take(acc.length - 1)).length\n"
                                     "setSplit = (n) -> IntSeq(1, n).fold(IntSeq(1, n).toList().toSet(), (acc, i) -> "
                                     "acc.split(1).second).length\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

// Each step takes all but the first element of the list left by the step before.
void BM_ListRestLoop(benchmark::State& state) { run(state, "rest"); }
BENCHMARK(BM_ListRestLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ListDropLoop(benchmark::State& state) { run(state, "drop"); }
BENCHMARK(BM_ListDropLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ListTakeLoop(benchmark::State& state) { run(state, "take"); }
BENCHMARK(BM_ListTakeLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ListSublistLoop(benchmark::State& state) { run(state, "sublist"); }
BENCHMARK(BM_ListSublistLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each step drops the first element of the set left by the step before, or takes all but its last.
void BM_SetDropLoop(benchmark::State& state) { run(state, "setDrop"); }
BENCHMARK(BM_SetDropLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SetTakeLoop(benchmark::State& state) { run(state, "setTake"); }
BENCHMARK(BM_SetTakeLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SetSplitLoop(benchmark::State& state) { run(state, "setSplit"); }
BENCHMARK(BM_SetSplitLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
