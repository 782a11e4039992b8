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

// Deep nestings up to the parser's limit, laid out mostly on few lines: every level is a group
// whose width depends on the layout (a trailing comma or a separator that only a broken group
// writes), and each is measured to see whether it fits on the rest of its line.
std::u16string nestedLambdas(int64_t depth) {
  std::u16string source = u"x = ";
  for (int64_t i = 0; i < depth; ++i) source += u"(a) -> ";
  return source + u"1\n";
}

std::u16string nestedCalls(int64_t depth) {
  std::u16string source = u"x = ";
  for (int64_t i = 0; i < depth; ++i) source += u"f(1, 2, ";
  source += u"3";
  for (int64_t i = 0; i < depth; ++i) source += u")";
  return source + u"\n";
}

void formatSource(benchmark::State& state, const std::u16string& source) {
  vyl::formatter::Formatter formatter;
  size_t outputSize = 0;
  for (auto _ : state) {
    std::u16string out = formatter.format(source);
    outputSize = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["output_kb"] = static_cast<double>(outputSize * 2) / 1024;
}

void BM_FormatNestedLambdas(benchmark::State& state) { formatSource(state, nestedLambdas(state.range(0))); }
BENCHMARK(BM_FormatNestedLambdas)->Arg(250)->Arg(990)->Unit(benchmark::kMillisecond);

void BM_FormatNestedCalls(benchmark::State& state) { formatSource(state, nestedCalls(state.range(0))); }
BENCHMARK(BM_FormatNestedCalls)->Arg(250)->Arg(990)->Unit(benchmark::kMillisecond);

// Object bodies with a typed parameter, each nested in the constraint of the type above it:
// `x = new { a: Int(new { a: Int(… true) -> 1 }) -> 1 }`. The parser parses a typed parameter's
// type to tell the parameters from a member, then again as the parameter.
void BM_ParseNestedTypedParameters(benchmark::State& state) {
  std::u16string source = u"x = ";
  for (int64_t i = 0; i < state.range(0); ++i) source += u"new { a: Int(";
  source += u"true";
  for (int64_t i = 0; i < state.range(0); ++i) source += u") -> 1 }";
  size_t nodes = 0;
  for (auto _ : state) {
    vyl::formatter::GenericTree tree = vyl::formatter::GenericParser::parseModule(source);
    nodes = tree.arena->size();
    benchmark::DoNotOptimize(tree.root);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_ParseNestedTypedParameters)->Arg(10)->Arg(14)->Arg(18)->Arg(240)->Unit(benchmark::kMillisecond);
