// Calls of module functions of one, three and seven typed parameters, 10,000 a run through a
// fold. Each parameter takes a slot of the frame beside its argument, so a frame of three
// parameters already holds nine values: frames of every common size should come from the
// per-thread pool, not from the allocator.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f(
      "file:///bench/calls.vyl",
      "function f1(a: Int): Int = a + 1\n"
      "function f3(a: Int, b: Int, c: Int): Int = a * b + c\n"
      "function f7(a: Int, b: Int, c: Int, d: Int, e: Int, f: Int, g: Int): Int = a + b + c + d + e + f + g\n"
      "one = (n) -> IntSeq(1, n).fold(0, (acc, i) -> acc + f1(i) % 3)\n"
      "three = (n) -> IntSeq(1, n).fold(0, (acc, i) -> acc + f3(i, 2, 3) % 3)\n"
      "seven = (n) -> IntSeq(1, n).fold(0, (acc, i) -> acc + f7(i, 1, 2, 3, 4, 5, 6) % 3)\n");
  return f;
}

void run(benchmark::State& state, const char* name) { vyl::bench::callPerItem(state, fixture(), name); }

void BM_CallOneParameter(benchmark::State& state) { run(state, "one"); }
BENCHMARK(BM_CallOneParameter)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CallThreeParameters(benchmark::State& state) { run(state, "three"); }
BENCHMARK(BM_CallThreeParameters)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CallSevenParameters(benchmark::State& state) { run(state, "seven"); }
BENCHMARK(BM_CallSevenParameters)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
