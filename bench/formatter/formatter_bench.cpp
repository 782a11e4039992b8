// Formatting speed over the standard library's largest module: parse, build and lay out.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "formatter/formatter.h"
#include "formatter/generic_parser.h"
#include "parser/source_text.h"

namespace {

std::u16string baseModule() {
  std::ifstream in(VYL_SOURCE_DIR "/src/stdlib/base.vyl", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return vyl::parser::decodeUtf8(bytes.str());
}

void BM_ParseBaseModule(benchmark::State& state) {
  std::u16string source = baseModule();
  for (auto _ : state) {
    vyl::formatter::GenericTree tree = vyl::formatter::GenericParser::parseModule(source);
    benchmark::DoNotOptimize(tree.root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size() * 2));
}
BENCHMARK(BM_ParseBaseModule);

void BM_FormatBaseModule(benchmark::State& state) {
  std::u16string source = baseModule();
  vyl::formatter::Formatter formatter;
  for (auto _ : state) {
    std::u16string out = formatter.format(source);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size() * 2));
}
BENCHMARK(BM_FormatBaseModule);

}  // namespace
