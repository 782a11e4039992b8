// Making the table of a standard module's external members: every process that loads `vyl:base`
// makes that module's table once, so its cost is part of every start.
#include <benchmark/benchmark.h>

#include "core/stdlib/registry/external_member_registry.h"

namespace {

using vyl::core::stdlib::registry::MemberRegistryFactory;

// A new registry of `vyl:base` per iteration (466 rows).
void BM_MakeBaseMemberRegistry(benchmark::State& state) {
  for (auto _ : state) {
    auto registry = MemberRegistryFactory::getByName("base");
    benchmark::DoNotOptimize(registry.get());
  }
}
BENCHMARK(BM_MakeBaseMemberRegistry);

// A new registry of every module that has external members, one each per iteration.
void BM_MakeEveryMemberRegistry(benchmark::State& state) {
  for (auto _ : state) {
    for (std::string_view name : MemberRegistryFactory::moduleNames()) {
      auto registry = MemberRegistryFactory::getByName(name);
      benchmark::DoNotOptimize(registry.get());
    }
  }
}
BENCHMARK(BM_MakeEveryMemberRegistry);

}  // namespace
