// Memory that values hold once made: each run builds n values and keeps them while it counts the
// heap bytes in use (`bytes_per_item`: the allocator's count after, less before, over n; this
// program uses the system allocator, whose count is exact to its own rounding).
#include <malloc.h>

#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f(
      "file:///bench/object_memory.vyl",
      "mappings = (n) -> IntSeq(1, n).fold(List(), (acc, i) -> acc.add(new Mapping { [\"k\\(i)\"] = i }))\n"
      "chain = (n) -> IntSeq(1, n).fold(new Mapping {}, (m, i) -> (m) { [\"k\\(i)\"] = i })\n"
      "dynamics = (n) -> IntSeq(1, n).fold(List(), (acc, i) -> acc.add(new Dynamic { a = i; b = \"x\" }))\n");
  return f;
}

size_t heapInUse() { return mallinfo2().uordblks; }

void keep(benchmark::State& state, const char* name) {
  vyl::bench::ModuleFixture& f = fixture();
  Value function = VmUtils::readMember(f.module(), MemberKey(Identifier::get(std::string_view(name))));
  double perItem = 0;
  for (auto _ : state) {
    size_t before = heapInUse();
    Value kept = function.as<VmFunction>()->apply(Value::ofInt(state.range(0)));
    if (kept.isHeap() && !kept.isString()) static_cast<VmValue*>(kept.heap())->force(false);
    size_t after = heapInUse();
    perItem = (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(state.range(0));
    benchmark::DoNotOptimize(kept);
  }
  state.counters["bytes_per_item"] = perItem;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A list of n mappings of one computed-key entry each.
void BM_KeepMappingsOfOneEntry(benchmark::State& state) { keep(state, "mappings"); }
BENCHMARK(BM_KeepMappingsOfOneEntry)->Arg(100000)->Unit(benchmark::kMillisecond);

// A mapping amended n times, one entry a level, forced.
void BM_KeepAmendChain(benchmark::State& state) { keep(state, "chain"); }
BENCHMARK(BM_KeepAmendChain)->Arg(100000)->Unit(benchmark::kMillisecond);

// A list of n dynamic objects of two properties, forced.
void BM_KeepSmallDynamics(benchmark::State& state) { keep(state, "dynamics"); }
BENCHMARK(BM_KeepSmallDynamics)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
