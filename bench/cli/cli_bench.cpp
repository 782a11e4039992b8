// Command-line costs paid before any module is evaluated: parsing an `eval` command line, normalising the options, security checks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cli/commands/eval_command.h"
#include "cli/commands/root_command.h"
#include "cli/commons/command_line.h"
#include "core/util/safe_files.h"
#include "core/security_managers.h"

namespace {

// Building the whole command tree and parsing a typical `eval` invocation.
void BM_ParseEvalCommandLine(benchmark::State& state) {
  std::vector<std::string> args = {"eval", "-f", "json", "-p", "a=b", "-e", "X=1", "--allowed-modules", "file:,vyl:",
                                   "-o", "%{moduleName}.json", "a.vyl", "b.vyl", "c.vyl"};
  for (auto _ : state) {
    vyl::cli::commands::RootCommand root;
    auto path = vyl::cli::commons::CommandLine::parse(root, args);
    auto& eval = dynamic_cast<vyl::cli::commands::EvalCommand&>(*path.back());
    auto options = eval.baseOptions.baseOptions(eval.modules, &eval.projectOptions);
    benchmark::DoNotOptimize(options.normalizedSourceModules().size());
  }
}
BENCHMARK(BM_ParseEvalCommandLine);

// The allow-list check every module and resource read passes.
void BM_SecurityCheck(benchmark::State& state) {
  auto manager = vyl::core::SecurityManagers::defaultManager();
  auto uri = vyl::core::util::Uri::parse("file:///home/user/project/config/module.vyl");
  for (auto _ : state) manager->checkResolveModule(uri);
}
BENCHMARK(BM_SecurityCheck);

// `eval -o` with many modules joined in one file: one whole write, then an addition per module.
// Each addition should cost its own size, not the size of all written before it.
void BM_JoinModuleOutputsInOneFile(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path file = fs::temp_directory_path() / ("vyl-bench-join-" + std::to_string(::getpid()) + ".txt");
  std::string piece(4096, 'x');
  for (auto _ : state) {
    vyl::core::util::SafeFiles::write(file, piece);
    for (int64_t i = 1; i < state.range(0); ++i) vyl::core::util::SafeFiles::append(file, "---\n" + piece);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  fs::remove(file);
}
BENCHMARK(BM_JoinModuleOutputsInOneFile)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
