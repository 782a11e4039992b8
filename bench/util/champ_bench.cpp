// The persistent hash map against std::unordered_map: put, get, iterate.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "bench_values.h"
#include "core/util/champ.h"

namespace {

using vyl::bench::Handle;
using vyl::bench::MixHash;
using Map = vyl::core::util::ChampMap<std::int64_t, Handle, MixHash>;
using StdMap = std::unordered_map<std::int64_t, Handle, MixHash>;

// Count shared by the handles of both map kinds; each live handle that has not been moved from
// adds one. It is a plain integer, so these benchmarks must stay on one thread.
std::uint32_t counter = 0;

// The fixed seed gives both map kinds the same keys in the same order for a given n.
std::vector<std::int64_t> keys(std::int64_t n) {
  std::mt19937_64 random(3);
  std::vector<std::int64_t> out(static_cast<std::size_t>(n));
  for (auto& k : out) k = static_cast<std::int64_t>(random());
  return out;
}
// Fills one transient, which put changes in place, and turns it into a persistent map once at the
// end.
Map champ(const std::vector<std::int64_t>& ks) {
  Map::Transient transient;
  for (std::int64_t k : ks) transient.put(k, Handle(&counter, k));
  return transient.immutable();
}
StdMap standard(const std::vector<std::int64_t>& ks) {
  StdMap map;
  for (std::int64_t k : ks) map.emplace(k, Handle(&counter, k));
  return map;
}
// Draws 4096 lookups from the keys themselves, so each one is a hit. ks must not be empty, since
// its size is the divisor.
std::vector<std::int64_t> probes(const std::vector<std::int64_t>& ks) {
  std::mt19937 random(5);
  std::vector<std::int64_t> out(4096);
  for (auto& p : out) p = ks[random() % ks.size()];
  return out;
}

// The map built in an iteration is a temporary that dies there, so the time covers building and
// freeing it, but not making the keys.
void BM_PutTransient(benchmark::State& state) {
  auto ks = keys(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(champ(ks));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_PutPersistent(benchmark::State& state) {
  auto ks = keys(state.range(0));
  for (auto _ : state) {
    Map map;
    // Each put returns a new map that replaces the previous one, so n keys go through n successive
    // versions, where champ makes a single one.
    for (std::int64_t k : ks) map = map.put(k, Handle(&counter, k));
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_PutStdUnorderedMap(benchmark::State& state) {
  auto ks = keys(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(standard(ks));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// An iteration does 4096 lookups whatever the map's size, so the items counted come from ps.size()
// and not from range(0).
void BM_Get(benchmark::State& state) {
  auto ks = keys(state.range(0));
  Map map = champ(ks);
  auto ps = probes(ks);
  std::int64_t sum = 0;
  for (auto _ : state) {
    // The result is dereferenced unchecked because each probe was taken from the keys in the map.
    for (std::int64_t p : ps) sum += map.get(p)->payload();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ps.size()));
}
void BM_GetStdUnorderedMap(benchmark::State& state) {
  auto ks = keys(state.range(0));
  StdMap map = standard(ks);
  auto ps = probes(ks);
  std::int64_t sum = 0;
  for (auto _ : state) {
    for (std::int64_t p : ps) sum += map.find(p)->second.payload();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ps.size()));
}

void BM_IterateMap(benchmark::State& state) {
  Map map = champ(keys(state.range(0)));
  std::int64_t sum = 0;
  for (auto _ : state) {
    for (const auto& entry : map) sum += entry.second.payload();
    // Makes the compiler assume memory has changed, so that it walks the map again in the next
    // iteration instead of reusing the earlier result.
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_IterateStdUnorderedMap(benchmark::State& state) {
  StdMap map = standard(keys(state.range(0)));
  std::int64_t sum = 0;
  for (auto _ : state) {
    for (const auto& entry : map) sum += entry.second.payload();
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Expands to calls chained onto the BENCHMARK registration before it, so each benchmark runs at
// the same four sizes, read back as range(0).
#define SIZES ->Arg(32)->Arg(1000)->Arg(100000)->Arg(1000000)
BENCHMARK(BM_PutTransient) SIZES;
BENCHMARK(BM_PutPersistent) SIZES;
BENCHMARK(BM_PutStdUnorderedMap) SIZES;
BENCHMARK(BM_Get) SIZES;
BENCHMARK(BM_GetStdUnorderedMap) SIZES;
BENCHMARK(BM_IterateMap) SIZES;
BENCHMARK(BM_IterateStdUnorderedMap) SIZES;

}  // namespace
