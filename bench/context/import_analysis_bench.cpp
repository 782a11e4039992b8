// Import analysis of one module that names many dependencies: the cost should grow with the number of imports, not its square.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "bench_context.h"
#include "core/runtime/vm_import_analyzer.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

// A root module importing N leaf modules, each twice (once as a clause, once as an
// expression), so that both the new dependencies and their repeats are met.
void BM_AnalyzeModuleWithManyImports(benchmark::State& state) {
  auto texts = std::make_shared<vyl::bench::TextModules>();
  std::string clauses, properties;
  for (int64_t i = 0; i < state.range(0); ++i) {
    std::string uri = "file:///bench/leaf" + std::to_string(i) + ".vyl";
    texts->texts[uri] = "x = 1\n";
    clauses += "import \"" + uri + "\" as m" + std::to_string(i) + "\n";
    properties += "p" + std::to_string(i) + " = import(\"" + uri + "\")\n";
  }
  texts->texts["file:///bench/root.vyl"] = clauses + properties;
  auto context = vyl::bench::newContext(texts);
  {
    VmContext::Enter enter(*context);
    std::vector<util::Uri> roots{util::Uri::parse("file:///bench/root.vyl")};
    for (auto _ : state) {
      auto graph = VmImportAnalyzer::analyze(roots, *context);
      benchmark::DoNotOptimize(graph.imports.size());
    }
  }
  context->close();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AnalyzeModuleWithManyImports)->RangeMultiplier(4)->Range(256, 16384)->Complexity()->Unit(benchmark::kMillisecond);

// A root module on disk that uses one glob over a directory of 200 modules N times, as property
// values (`import*("d/*.vyl")`): the cost should grow with N by the pre-scan of each use, not by
// one expansion of the whole directory per use.
void BM_AnalyzeModuleRepeatingOneGlob(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() /
                 ("vyl-import-glob-bench-" + std::to_string(::getpid()) + "-" + std::to_string(state.range(0)));
  fs::create_directories(dir / "d");
  for (int i = 0; i < 200; ++i) std::ofstream(dir / "d" / ("m" + std::to_string(i) + ".vyl")) << "x = " << i << "\n";
  {
    std::ofstream root(dir / "root.vyl");
    for (int64_t i = 0; i < state.range(0); ++i) root << "p" << i << " = import*(\"d/*.vyl\")\n";
  }
  auto context = vyl::bench::newContext();
  {
    VmContext::Enter enter(*context);
    std::vector<util::Uri> roots{util::Uri::parse("file://" + (dir / "root.vyl").string())};
    for (auto _ : state) {
      auto graph = VmImportAnalyzer::analyze(roots, *context);
      benchmark::DoNotOptimize(graph.imports.size());
    }
  }
  context->close();
  fs::remove_all(dir);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AnalyzeModuleRepeatingOneGlob)->RangeMultiplier(4)->Range(625, 10000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
