// Building a set or a map from a list's elements (`toSet`, `toMap`, `distinct`): each element
// is hashed and put into the trie once, and the insertion order kept beside it. Building a list
// by concatenation: a longer right operand is joined, not copied. Emptying a map key by key.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f("file:///bench/build.vyl",
                                     "toSet = (n) -> IntSeq(1, n).toList().toSet().length\n"
                                     "toSetRepeated = (n) -> IntSeq(1, n).map((i) -> i % 100).toSet().length\n"
                                     "toMap = (n) -> IntSeq(1, n).toList().toMap((i) -> i, (i) -> i).length\n"
                                     "prepend = (n) -> IntSeq(1, n).fold(List(), (acc, i) -> List(i) + acc).length\n"
                                     "append = (n) -> IntSeq(1, n).fold(List(), (acc, i) -> acc + List(i)).length\n"
                                     "removeLastFirst = (n) -> IntSeq(n, 1).step(-1).fold(IntSeq(1, n).toList()"
                                     ".toMap((i) -> i, (i) -> i), (acc, i) -> acc.remove(i)).length\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

void BM_ListToSet(benchmark::State& state) { run(state, "toSet"); }
BENCHMARK(BM_ListToSet)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Mostly elements already present: the walk that finds them is the whole cost.
void BM_ListToSetRepeated(benchmark::State& state) { run(state, "toSetRepeated"); }
BENCHMARK(BM_ListToSetRepeated)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ListToMap(benchmark::State& state) { run(state, "toMap"); }
BENCHMARK(BM_ListToMap)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Each step puts one element in front of the list built so far.
void BM_ListPrependFold(benchmark::State& state) { run(state, "prepend"); }
BENCHMARK(BM_ListPrependFold)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ListAppendFold(benchmark::State& state) { run(state, "append"); }
BENCHMARK(BM_ListAppendFold)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Emptying a map from its last key back: each removal finds the key's place in the key order.
void BM_MapRemoveLastFirst(benchmark::State& state) { run(state, "removeLastFirst"); }
BENCHMARK(BM_MapRemoveLastFirst)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
