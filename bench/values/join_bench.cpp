// Joining the elements of a list into one text (`List.join`, which `Set.join` and `Listing.join`
// share): each element's text is appended to the result as it is reached.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

vyl::bench::ModuleFixture& fixture() {
  // Each function takes n, the number of joins of one list of 100,000 elements (made once, on
  // the first call, and kept by the module), and answers the total length of the texts.
  static vyl::bench::ModuleFixture f("file:///bench/join.vyl",
                                     "stringList = IntSeq(1, 100000).toList().map((i) -> \"element-\\(i)\")\n"
                                     "intList = IntSeq(1, 100000).toList().map((i) -> i * 1000003)\n"
                                     "strings = (n) -> IntSeq(1, n).fold(0, (acc, k) -> acc + stringList.join(\", \").length)\n"
                                     "ints = (n) -> IntSeq(1, n).fold(0, (acc, k) -> acc + intList.join(\",\").length)\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

// n joins of 100,000 strings of 9 to 14 characters.
void BM_ListJoinStrings(benchmark::State& state) { run(state, "strings"); }
BENCHMARK(BM_ListJoinStrings)->Arg(10)->Unit(benchmark::kMillisecond);

// n joins of 100,000 Ints of 7 to 12 digits.
void BM_ListJoinInts(benchmark::State& state) { run(state, "ints"); }
BENCHMARK(BM_ListJoinInts)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
