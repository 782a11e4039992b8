// The literal search of the String members against the standard search, on the text where the
// standard search is slowest: a long pattern that nearly occurs at every offset ("aaa…ab" in
// "aaa…a"), and on ordinary text, where both are quick.
#include <benchmark/benchmark.h>

#include <string>

#include "core/util/unit_search.h"

namespace {

using vyl::core::util::findUnits;
using vyl::core::util::rfindUnits;

// The text of `n` units and a pattern of `n / 2` units that never occurs in it.
struct NearMatch {
  std::u16string text, pattern, reversed;
  explicit NearMatch(std::size_t n) : text(n, u'a'), pattern(n / 2, u'a'), reversed(u"b" + pattern) {
    pattern += u'b';
  }
};

void BM_FindUnitsNearMatch(benchmark::State& state) {
  NearMatch input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(findUnits(input.text, input.pattern));
  state.SetComplexityN(state.range(0));
}
void BM_StandardFindNearMatch(benchmark::State& state) {
  NearMatch input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(std::u16string_view(input.text).find(input.pattern));
  state.SetComplexityN(state.range(0));
}
void BM_RfindUnitsNearMatch(benchmark::State& state) {
  NearMatch input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(rfindUnits(input.text, input.reversed));
  state.SetComplexityN(state.range(0));
}

// Prose-like text of `n` units with a pattern longer than 32 units at its end.
struct Ordinary {
  std::u16string text, pattern = u"a pattern that is longer than thirty-two units";
  explicit Ordinary(std::size_t n) {
    while (text.size() < n) text += u"the quick brown fox jumps over the lazy dog ";
    text += pattern;
  }
};

void BM_FindUnitsOrdinaryText(benchmark::State& state) {
  Ordinary input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(findUnits(input.text, input.pattern));
  state.SetComplexityN(state.range(0));
}
void BM_StandardFindOrdinaryText(benchmark::State& state) {
  Ordinary input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(std::u16string_view(input.text).find(input.pattern));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_FindUnitsNearMatch)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();
BENCHMARK(BM_StandardFindNearMatch)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity();
BENCHMARK(BM_RfindUnitsNearMatch)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();
BENCHMARK(BM_FindUnitsOrdinaryText)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();
BENCHMARK(BM_StandardFindOrdinaryText)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();

}  // namespace
