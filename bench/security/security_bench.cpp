// The checks of the standard security manager on inputs that grow: the trust level of a URI of
// many nested "jar:" prefixes, and an allow-list of many patterns tried in turn.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/security_managers.h"
#include "core/util/uri.h"

using namespace vyl::core;
using util::Uri;

namespace {

// "jar:" n times around a local file: each level is ranked by what it wraps, down to the file.
void BM_TrustLevelOfNestedJar(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += "jar:";
  text += "file:///lib/a.zip!/m.vyl";
  Uri uri = Uri::parse(text);
  for (auto _ : state) benchmark::DoNotOptimize(SecurityManagers::getDefaultTrustLevel(uri));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TrustLevelOfNestedJar)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond)->Complexity();

// A module allow-list of n expressions, "file:///dir<i>/.*"; only the last one lets the module in,
// so every check tries all n.
void BM_AllowListOfManyPatterns(benchmark::State& state) {
  std::vector<UriPattern> patterns;
  for (int64_t i = 0; i < state.range(0); ++i)
    patterns.push_back(UriPattern::compile("file:///dir" + std::to_string(i) + "/.*"));
  auto manager = SecurityManagers::standard(patterns, {}, SecurityManagers::getDefaultTrustLevel, std::nullopt);
  Uri uri = Uri::parse("file:///dir" + std::to_string(state.range(0) - 1) + "/sub/module.vyl");
  for (auto _ : state) manager->checkResolveModule(uri);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AllowListOfManyPatterns)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
