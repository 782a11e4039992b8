// The directory tree of a package read in memory: filling it from the archive's entry names and
// finding each entry again, for a package whose one directory holds n files. A child is found
// by its name, so both grow linearly with n.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/module/path_element.h"

using vyl::core::module::TreePathElement;

namespace {

std::vector<std::string> names(int size) {
  std::vector<std::string> result;
  for (int i = 0; i < size; ++i) result.push_back("f" + std::to_string(i) + ".txt");
  return result;
}

void BM_FillAndFindWideDirectory(benchmark::State& state) {
  std::vector<std::string> files = names(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TreePathElement root("", true);
    TreePathElement* dir = root.putIfAbsent("data", std::make_unique<TreePathElement>("data", true));
    for (const std::string& name : files) dir->putIfAbsent(name, std::make_unique<TreePathElement>(name, false));
    for (const std::string& name : files) benchmark::DoNotOptimize(root.getElement("/data/" + name));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FillAndFindWideDirectory)->RangeMultiplier(4)->Range(1000, 64000)->Complexity();

}  // namespace
