// Calls whose body binds, with `let`, an object or a function made in the call: the slot holds the
// value and the value holds the call's frame. `kept_per_call` counts the values per call still
// enrolled in the context's cycle registry after a run (what only the context's close would free);
// `peak_rss_MiB` is the process's peak resident memory after the runs.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f(
      "file:///bench/let_bindings.vyl",
      "bindsObject = (n) -> IntSeq(1, n).fold(0, (acc, i) -> let (o = new Dynamic { x = i; y = x + 1 }) acc + o.y)\n"
      "bindsFunction = (n) -> IntSeq(1, n).fold(0, (acc, i) -> let (f = (z) -> z + i) acc + f.apply(1))\n"
      "bindsScalar = (n) -> IntSeq(1, n).fold(0, (acc, i) -> let (x = i * 2) acc + x)\n");
  return f;
}

void run(benchmark::State& state, const char* name) {
  (void)fixture();  // enters the fixture's context
  CycleRegistry& registry = *CycleRegistry::current();
  size_t before = registry.size();
  vyl::bench::callPerItem(state, fixture(), name);
  size_t after = registry.size();
  state.counters["kept_per_call"] =
      static_cast<double>(after - before) / static_cast<double>(state.iterations() * state.range(0));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LetBindsObject(benchmark::State& state) { run(state, "bindsObject"); }
BENCHMARK(BM_LetBindsObject)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LetBindsFunction(benchmark::State& state) { run(state, "bindsFunction"); }
BENCHMARK(BM_LetBindsFunction)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LetBindsScalar(benchmark::State& state) { run(state, "bindsScalar"); }
BENCHMARK(BM_LetBindsScalar)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
