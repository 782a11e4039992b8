// Reading package metadata whose annotation holds a large set and a large map: each element and
// key is found among those read before by its hash, so the document reads in linear time.
#include <benchmark/benchmark.h>

#include <string>

#include "core/packages/dependency_metadata.h"

using vyl::core::packages::DependencyMetadata;

namespace {

std::string makeDocument(int size) {
  std::string set, map;
  for (int i = 0; i < size; ++i) {
    std::string n = std::to_string(i);
    if (i) {
      set += ", ";
      map += ", ";
    }
    set += "[" + n + ", \"e" + n + "\"]";
    map += "{\"key\": \"k" + n + "\", \"value\": " + n + "}";
  }
  return R"({"name": "lib", "packageUri": "package://example.com/lib@1.0.0", "version": "1.0.0",
    "packageZipUrl": "https://example.com/lib@1.0.0.zip", "packageZipChecksums": {"sha256": "aa"}, "dependencies": {},
    "annotations": [{"type": "VObject", "classInfo": {"moduleName": "a", "class": "B", "moduleUri": "file:///a.vyl"},
      "properties": {"set": {"type": "Set", "value": [)" +
         set + R"(]}, "map": {"type": "Map", "value": [)" + map + "]}}}]}";
}

void BM_MetadataWithLargeSetAndMap(benchmark::State& state) {
  std::string doc = makeDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DependencyMetadata::parse(doc));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_MetadataWithLargeSetAndMap)->RangeMultiplier(4)->Range(1000, 64000)->Complexity();

}  // namespace
