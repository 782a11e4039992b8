// Texts built step by step: `+` onto an accumulator (or in front of one) in a fold and in a
// recursion, and interpolation onto one or in front of one. Each step used to copy the whole
// text made so far, so building a text of n characters cost n * n / 2 copied units; a long text
// joined onto now writes only the new part when it ends its buffer.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

vyl::bench::ModuleFixture& fixture() {
  // Each function takes n, the number of steps, and answers the length of the text.
  static vyl::bench::ModuleFixture f("file:///bench/string_concat.vyl",
                                     "foldPlus = (n) -> IntSeq(1, n).fold(\"\", (acc, _) -> acc + \"x\").length\n"
                                     "listFoldPlus = (n) -> List(\"x\").repeat(n).fold(\"\", (acc, s) -> acc + s).length\n"
                                     "foldInterpolation = (n) -> IntSeq(1, n).fold(\"\", (acc, i) -> \"\\(acc),\\(i)\").length\n"
                                     "foldPrepend = (n) -> IntSeq(1, n).fold(\"\", (acc, _) -> \"x\" + acc).length\n"
                                     "foldPrependNumber = (n) -> IntSeq(1, n).fold(\"\", (acc, i) -> i.toString() + acc).length\n"
                                     "foldInterpolationPrepend = (n) -> IntSeq(1, n).fold(\"\", (acc, i) -> \"\\(i),\\(acc)\").length\n"
                                     "function build(n) = if (n == 0) \"\" else build(n - 1) + \"x\"\n"
                                     "recursion = (n) -> build(n).length\n"
                                     "// Many short texts joined once each: what does not loop must not cost more.\n"
                                     "shortJoins = (n) -> IntSeq(1, n).fold(0, (acc, i) -> acc + (\"key\" + \"_\" + i.toString()).length)\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

void BM_StringFoldPlus(benchmark::State& state) { run(state, "foldPlus"); }
BENCHMARK(BM_StringFoldPlus)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_StringListFoldPlus(benchmark::State& state) { run(state, "listFoldPlus"); }
BENCHMARK(BM_StringListFoldPlus)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_StringFoldInterpolation(benchmark::State& state) { run(state, "foldInterpolation"); }
BENCHMARK(BM_StringFoldInterpolation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StringFoldPrepend(benchmark::State& state) { run(state, "foldPrepend"); }
BENCHMARK(BM_StringFoldPrepend)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_StringFoldPrependNumber(benchmark::State& state) { run(state, "foldPrependNumber"); }
BENCHMARK(BM_StringFoldPrependNumber)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StringFoldInterpolationPrepend(benchmark::State& state) { run(state, "foldInterpolationPrepend"); }
BENCHMARK(BM_StringFoldInterpolationPrepend)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Kept below the depth at which the evaluator reports a stack overflow on the benchmark's thread.
void BM_StringRecursionPlus(benchmark::State& state) { run(state, "recursion"); }
BENCHMARK(BM_StringRecursionPlus)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_StringShortJoins(benchmark::State& state) { run(state, "shortJoins"); }
BENCHMARK(BM_StringShortJoins)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
