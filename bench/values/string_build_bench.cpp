// Strings built to a known length: `padStart`, `padEnd` and `repeat` (and `replaceRange`) write
// their result straight into the new string, copying what is written so far to make the copies.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

vyl::bench::ModuleFixture& fixture() {
  // Each function takes n, the length of the result in code units, and answers it.
  static vyl::bench::ModuleFixture f("file:///bench/string_build.vyl",
                                     "padStart = (n) -> \"x\".padStart(n, \" \").length\n"
                                     "padEndPairs = (n) -> \"x\".padEnd(n ~/ 2, \"\\u{1F600}\").length\n"
                                     "repeat = (n) -> \"abcd\".repeat(n ~/ 4).length\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

// A one-character text padded to n characters.
void BM_StringPadStart(benchmark::State& state) { run(state, "padStart"); }
BENCHMARK(BM_StringPadStart)->Arg(1000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// A one-character text padded with a character outside the BMP (two units) to about n units.
void BM_StringPadEndWithPairs(benchmark::State& state) { run(state, "padEndPairs"); }
BENCHMARK(BM_StringPadEndWithPairs)->Arg(1000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// A four-character text repeated to n characters.
void BM_StringRepeat(benchmark::State& state) { run(state, "repeat"); }
BENCHMARK(BM_StringRepeat)->Arg(1000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
