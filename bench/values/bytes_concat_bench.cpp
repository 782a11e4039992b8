// Byte values built step by step: `+` onto an accumulator in a fold and in a recursion, at its
// end or in front of it. Each step used to copy all the bytes made so far, so building n bytes
// cost n * n / 2 copied bytes; a long value joined onto now writes only the new part when it
// ends its buffer, and a short value put in front of it when it starts its buffer.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

vyl::bench::ModuleFixture& fixture() {
  // Each function takes n, the number of steps, and answers the length of the result.
  static vyl::bench::ModuleFixture f("file:///bench/bytes_concat.vyl",
                                     "foldPlus = (n) -> IntSeq(1, n).fold(Bytes(), (acc, i) -> acc + Bytes(1)).length\n"
                                     "foldPlusFour = (n) -> IntSeq(1, n).fold(Bytes(), (acc, i) -> acc + Bytes(1, 2, 3, 4)).length\n"
                                     "foldPrepend = (n) -> IntSeq(1, n).fold(Bytes(), (acc, i) -> Bytes(1) + acc).length\n"
                                     "function build(n) = if (n == 0) Bytes() else build(n - 1) + Bytes(7)\n"
                                     "recursion = (n) -> build(n).length\n"
                                     "// Many short values joined once each: what does not loop must not cost more.\n"
                                     "shortJoins = (n) -> IntSeq(1, n).fold(0, (acc, i) -> acc + (Bytes(1, 2) + Bytes(i % 256)).length)\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

void BM_BytesFoldPlus(benchmark::State& state) { run(state, "foldPlus"); }
BENCHMARK(BM_BytesFoldPlus)->Arg(20000)->Arg(80000)->Arg(320000)->Unit(benchmark::kMillisecond);

void BM_BytesFoldPrepend(benchmark::State& state) { run(state, "foldPrepend"); }
BENCHMARK(BM_BytesFoldPrepend)->Arg(20000)->Arg(80000)->Arg(320000)->Unit(benchmark::kMillisecond);

void BM_BytesFoldPlusFour(benchmark::State& state) { run(state, "foldPlusFour"); }
BENCHMARK(BM_BytesFoldPlusFour)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

// Kept below the depth at which the evaluator reports a stack overflow on the benchmark's thread.
void BM_BytesRecursionPlus(benchmark::State& state) { run(state, "recursion"); }
BENCHMARK(BM_BytesRecursionPlus)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_BytesShortJoins(benchmark::State& state) { run(state, "shortJoins"); }
BENCHMARK(BM_BytesShortJoins)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
