// Reading a long string by code-point index (`s[i]`, `substring(i, i + 1)`, `take`, `drop`): a
// string without surrogates maps an index to its unit at once, after one scan kept with the
// string, and a long one holding surrogates through a table of sampled offsets built on its
// first such read, so a loop over every index is linear in the text.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f("file:///bench/string_index.vyl",
                                     "subscript = (n) -> let (s = \"ab\\u{E9}\".repeat(n ~/ 3)) "
                                     "IntSeq(0, s.length - 1).fold(0, (acc, i) -> acc + s[i].length)\n"
                                     "substring = (n) -> let (s = \"ab\".repeat(n ~/ 2)) "
                                     "IntSeq(0, s.length - 1).fold(0, (acc, i) -> acc + s.substring(i, i + 1).length)\n"
                                     "subscriptPairs = (n) -> let (s = \"ab\\u{1F600}\".repeat(n ~/ 3)) "
                                     "IntSeq(0, s.length - 1).fold(0, (acc, i) -> acc + s[i].length)\n"
                                     "slicesPairs = (n) -> let (s = \"ab\\u{1F600}\".repeat(n ~/ 3)) "
                                     "IntSeq(0, s.length - 1).fold(0, (acc, i) -> acc + s.substring(i, i + 1).length "
                                     "+ s.getOrNull(i).length)\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

// Every index of a text of n code points, some of them beyond ASCII.
void BM_StringSubscriptLoop(benchmark::State& state) { run(state, "subscript"); }
BENCHMARK(BM_StringSubscriptLoop)->Arg(1000)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

// Every one-code-point substring of an ASCII text of n code points.
void BM_StringSubstringLoop(benchmark::State& state) { run(state, "substring"); }
BENCHMARK(BM_StringSubstringLoop)->Arg(1000)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

// The same loops over a text of n code points, a third of them outside the BMP (surrogate
// pairs); the slices loop takes `substring(i, i + 1)` and `getOrNull(i)` at every index.
void BM_StringSubscriptLoopWithPairs(benchmark::State& state) { run(state, "subscriptPairs"); }
BENCHMARK(BM_StringSubscriptLoopWithPairs)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_StringSlicesLoopWithPairs(benchmark::State& state) { run(state, "slicesPairs"); }
BENCHMARK(BM_StringSlicesLoopWithPairs)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
