// Reading a file's bytes as text (`IoUtils::decodeUtf8`): every module source and every resource
// read as text passes through it, so a large document read for a parser costs it once per byte.
#include <benchmark/benchmark.h>

#include <string>

#include "core/util/io_utils.h"

namespace {

// A JSON document of about 1 MB per step of the argument: ASCII, with a non-ASCII word per record.
std::string makeDocument(int64_t megabytes) {
  std::string doc = "{\"records\": [";
  for (int64_t i = 0; doc.size() < static_cast<size_t>(megabytes) << 20; ++i) {
    if (i) doc += ",";
    doc += "\n  {\"name\": \"record-" + std::to_string(i) + "\", \"note\": \"caf\xC3\xA9 \\\"quoted\\\"\", \"size\": " +
           std::to_string(i * 7) + ", \"tags\": [\"a\", \"b\", null]}";
  }
  return doc + "\n]}";
}

void BM_DecodeUtf8Document(benchmark::State& state) {
  std::string doc = makeDocument(state.range(0));
  for (auto _ : state) {
    std::string text = vyl::core::util::IoUtils::decodeUtf8(std::string_view(doc));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_DecodeUtf8Document)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// The same size of text where every tenth byte starts a two-byte character.
void BM_DecodeUtf8MostlyNonAscii(benchmark::State& state) {
  std::string doc;
  while (doc.size() < static_cast<size_t>(state.range(0)) << 20) doc += "abcdefgh\xC3\xA9";
  for (auto _ : state) {
    std::string text = vyl::core::util::IoUtils::decodeUtf8(std::string_view(doc));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_DecodeUtf8MostlyNonAscii)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
