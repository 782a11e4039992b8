// The common String members on short ASCII texts, as configuration code calls them: case
// conversion, cutting into characters, number parsing, literal replacement and whole-text regex
// matches. Each function
// takes n, the number of calls, over a thousand texts made once.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f(
      "file:///bench/string_methods.vyl",
      "local words = IntSeq(0, 999).map((i) -> \"Item_\\(i) value-\\(i * 3) of the list\").toList()\n"
      "local numbers = IntSeq(0, 999).map((i) -> (i * 7919).toString()).toList()\n"
      "local sum = (n, f) -> IntSeq(1, n).fold(0, (acc, i) -> acc + f.apply(i % 1000))\n"
      "upper = (n) -> sum.apply(n, (i) -> words[i].toUpperCase().length)\n"
      "lower = (n) -> sum.apply(n, (i) -> words[i].toLowerCase().length)\n"
      "chars = (n) -> sum.apply(n, (i) -> words[i].chars.length)\n"
      "toInt = (n) -> sum.apply(n, (i) -> numbers[i].toInt())\n"
      "replaceAll = (n) -> sum.apply(n, (i) -> words[i].replaceAll(\"e\", \"E\").length)\n"
      "replaceFirst = (n) -> sum.apply(n, (i) -> words[i].replaceFirst(\"value\", \"v\").length)\n"
      "local re = Regex(#\"Item_\\d+ value-\\d+ .*\"#)\n"
      "matches = (n) -> sum.apply(n, (i) -> if (words[i].matches(re)) 1 else 0)\n"
      "baseline = (n) -> sum.apply(n, (i) -> words[i].length)\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

// The loop alone: a text's length read at each step.
void BM_StringLoopBaseline(benchmark::State& state) { run(state, "baseline"); }
BENCHMARK(BM_StringLoopBaseline)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StringToUpperCase(benchmark::State& state) { run(state, "upper"); }
BENCHMARK(BM_StringToUpperCase)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StringToLowerCase(benchmark::State& state) { run(state, "lower"); }
BENCHMARK(BM_StringToLowerCase)->Arg(100000)->Unit(benchmark::kMillisecond);

// 33 or so characters a text.
void BM_StringChars(benchmark::State& state) { run(state, "chars"); }
BENCHMARK(BM_StringChars)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StringToInt(benchmark::State& state) { run(state, "toInt"); }
BENCHMARK(BM_StringToInt)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StringReplaceAll(benchmark::State& state) { run(state, "replaceAll"); }
BENCHMARK(BM_StringReplaceAll)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StringReplaceFirst(benchmark::State& state) { run(state, "replaceFirst"); }
BENCHMARK(BM_StringReplaceFirst)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_StringMatches(benchmark::State& state) { run(state, "matches"); }
BENCHMARK(BM_StringMatches)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
