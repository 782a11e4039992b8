// Reading a lock file of n entries and looking every entry up by its canonical package URI, as
// the imports of an evaluation do. A lookup is by key, so the whole grows linearly with n.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/packages/project_deps.h"

using namespace vyl::core::packages;

namespace {

void BM_ParseLockFileAndLookUpEveryEntry(benchmark::State& state) {
  std::string text = "{\"schemaVersion\": 1, \"resolvedDependencies\": {";
  std::vector<CanonicalPackageUri> keys;
  for (int64_t i = 0; i < state.range(0); ++i) {
    std::string name = "example.com/p" + std::to_string(i);
    text += (i ? ", " : "") + std::string("\"package://") + name + "@1\": {\"type\": \"remote\", \"uri\": " +
            "\"projectpackage://" + name + "@1.0.0\", \"checksums\": {\"sha256\": \"abc\"}}";
    keys.push_back(CanonicalPackageUri::of("package://" + name + "@1"));
  }
  text += "}}";
  for (auto _ : state) {
    ProjectDeps deps = ProjectDeps::parse(text);
    for (const CanonicalPackageUri& key : keys) benchmark::DoNotOptimize(deps.get(key));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseLockFileAndLookUpEveryEntry)->RangeMultiplier(4)->Range(1000, 16000)->Complexity();

}  // namespace
