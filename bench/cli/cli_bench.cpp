// Command-line costs: parsing an `eval` command line, normalising the options, security checks, reading a command module's command line and applying it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_evaluator.h"
#include "cli/cli_package_downloader.h"
#include "cli/commons/cli_exception.h"
#include "cli/commands/eval_command.h"
#include "cli/commons/cli_base_options.h"
#include "core/command/command_spec.h"
#include "core/evaluator.h"
#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/module_source.h"
#include "core/stack_frame_transformers.h"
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

// An `eval` command line with N `--http-rewrite` rules for N hosts. A later rule for the same
// prefix replaces the earlier one; finding it should not cost a pass over all rules before it.
void BM_ParseManyRewriteRules(benchmark::State& state) {
  std::vector<std::string> args = {"eval"};
  for (int64_t i = 0; i < state.range(0); ++i) {
    args.push_back("--http-rewrite");
    args.push_back("https://host" + std::to_string(i) + ".example/=https://mirror.example/" + std::to_string(i) + "/");
  }
  args.push_back("a.vyl");
  for (auto _ : state) {
    vyl::cli::commands::RootCommand root;
    auto path = vyl::cli::commons::CommandLine::parse(root, args);
    benchmark::DoNotOptimize(path.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseManyRewriteRules)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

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

// The output paths of `eval -o` for N modules, as a command line that names many files gives
// them (`vyl eval -o '%{moduleName}.json' $(find ...)`): each module's name is inferred from its
// key, and a module given twice gets one path. The cost should grow with N, not with its square.
void BM_OutputPathsOfManyModules(benchmark::State& state) {
  vyl::cli::CliEvaluatorOptions options;
  vyl::cli::commons::CliBaseOptions::Fields fields;
  fields.workingDir = std::filesystem::temp_directory_path();
  for (int64_t i = 0; i < state.range(0); ++i) {
    fields.sourceModules.push_back(vyl::core::util::Uri::parse("dir/m" + std::to_string(i) + ".vyl"));
  }
  options.base = vyl::cli::commons::CliBaseOptions(fields);
  options.outputPath = "out/%{moduleName}.json";
  for (auto _ : state) {
    vyl::cli::CliEvaluator evaluator(options);
    benchmark::DoNotOptimize(evaluator.fileOutputPaths()->size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OutputPathsOfManyModules)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// Reading a command module whose flag offers N completion words, as every `vyl run` of it does
// (whether or not a completion script is asked for). Each word should cost about the same,
// however many there are.
void BM_ReadCommandWithManyCompletionWords(benchmark::State& state) {
  using namespace vyl::core;
  auto builder = EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(SecurityManagers::defaultManager())
      .setStackFrameTransformer(StackFrameTransformers::identity())
      .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary());
  std::unique_ptr<Evaluator> evaluator = builder.build();
  std::string text = "extends \"vyl:Command\"\noptions: O\nclass O {\n  @Flag { completionCandidates = IntSeq(1, " +
                     std::to_string(state.range(0)) +
                     ").map((i) -> \"word\\(i)\").toListing() }\n  target: String?\n}\n";
  for (auto _ : state) {
    size_t options = 0;
    evaluator->evaluateCommand(ModuleSource::ofText(util::Uri::parse("repl:text"), text), {}, {},
                               [&](const command::CommandSpec& spec) { options = spec.options.size(); });
    benchmark::DoNotOptimize(options);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadCommandWithManyCompletionWords)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// `vyl run` of a command module that declares N options, each given once: building its command
// line, reading the words and collecting the values. Each option should cost about the same,
// however many the command declares.
void BM_RunCommandWithManyOptions(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path module = fs::temp_directory_path() / ("vyl-bench-options-" + std::to_string(::getpid()) + ".vyl");
  std::string text = "extends \"vyl:Command\"\noptions: O\nclass O {\n";
  std::vector<std::string> args = {"run", module.string()};
  for (int64_t i = 0; i < state.range(0); ++i) {
    text += "  o" + std::to_string(i) + ": Int?\n";
    args.push_back("--o" + std::to_string(i) + "=" + std::to_string(i));
  }
  text += "}\noutput { text = \"\" }\n";
  vyl::core::util::SafeFiles::write(module, text);
  for (auto _ : state) {
    vyl::cli::commands::RootCommand root;
    auto path = vyl::cli::commons::CommandLine::parse(root, args);
    path.back()->run();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  fs::remove(module);
}
BENCHMARK(BM_RunCommandWithManyOptions)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// Runs `vyl eval` of `module` in `dir` (output to /dev/null) once per iteration, then removes
// `dir` and records the process's peak resident size as `peak_rss_mb` (run one size per
// process for it to mean that size).
void evalInDirectory(benchmark::State& state, const std::filesystem::path& dir, const char* module,
                     const char* outputFormat = nullptr) {
  vyl::cli::CliEvaluatorOptions options;
  vyl::cli::commons::CliBaseOptions::Fields fields;
  fields.workingDir = dir;
  fields.sourceModules = {vyl::core::util::Uri::parse(module)};
  options.base = vyl::cli::commons::CliBaseOptions(fields);
  if (outputFormat) options.outputFormat = outputFormat;
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) vyl::cli::CliEvaluator(options, stdin, sink).run();
  std::fclose(sink);
  std::filesystem::remove_all(dir);
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

// `vyl eval -f json` of a module whose output is large (a list of N numbers, 12.9 bytes a number),
// to a file. The output goes from the renderer's text to the module's `text` String, its `bytes`
// and the evaluator's copy of them, which the runner writes as it is. `peak_rss_mb` is the
// process's peak resident size: run one size per process (`--benchmark_filter=.../3000000`) for
// it to be that size's.
void BM_EvalLargeOutput(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("vyl-bench-large-output-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  vyl::core::util::SafeFiles::write(dir / "m.vyl", "res = IntSeq(1, " + std::to_string(state.range(0)) + ").toList()\n");
  evalInDirectory(state, dir, "m.vyl", "json");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvalLargeOutput)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// `vyl eval` of a module that reads N small files (a few bytes each) with `read`. Every read
// resource is kept for the rest of the run, so what each one holds beyond its bytes is paid N
// times. `peak_rss_mb` is the process's peak resident size: run one size per process.
void BM_EvalManySmallReads(benchmark::State& state) {
  namespace fs = std::filesystem;
  const auto n = static_cast<int>(state.range(0));
  fs::path dir = fs::temp_directory_path() / ("vyl-bench-small-reads-" + std::to_string(::getpid()));
  fs::create_directories(dir / "f");
  std::string module;
  for (int i = 0; i < n; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    vyl::core::util::SafeFiles::write(dir / "f" / name, "t" + std::to_string(i));
    module += "r" + std::to_string(i) + " = read(\"f/" + name + "\").text\n";
  }
  vyl::core::util::SafeFiles::write(dir / "m.vyl", module);
  evalInDirectory(state, dir, "m.vyl");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EvalManySmallReads)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// `vyl eval` of the first of N modules that each extend the next, adding one property and
// overriding one of the module it extends. Rendering asks whether any declaration along the
// chain carries a property annotation; each declaration should be looked at once.
void BM_EvalExtendsChain(benchmark::State& state) {
  namespace fs = std::filesystem;
  const auto n = static_cast<int>(state.range(0));
  fs::path dir = fs::temp_directory_path() / ("vyl-bench-extends-chain-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (int i = 0; i < n; ++i) {
    const std::string s = std::to_string(i), next = std::to_string(i + 1);
    std::string text = "open module e" + s + "\n";
    if (i < n - 1) text += "extends \"e" + next + ".vyl\"\nm" + next + " = -" + s + "\n";
    text += "m" + s + " = " + s + "\n";
    vyl::core::util::SafeFiles::write(dir / ("e" + s + ".vyl"), text);
  }
  evalInDirectory(state, dir, "e0.vyl");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EvalExtendsChain)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// `vyl eval -o one.txt` of N one-line modules, all joined in one output file. Working out each
// module's output path (its name, its directory, the pattern) should cost the same for every
// module, however many the command names.
void BM_EvalManyModulesToOneOutputFile(benchmark::State& state) {
  namespace fs = std::filesystem;
  const auto n = static_cast<int>(state.range(0));
  fs::path dir = fs::temp_directory_path() / ("vyl-bench-many-outputs-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  vyl::cli::CliEvaluatorOptions options;
  vyl::cli::commons::CliBaseOptions::Fields fields;
  fields.workingDir = dir;
  for (int i = 0; i < n; ++i) {
    const std::string name = "m" + std::to_string(i) + ".vyl";
    std::ofstream(dir / name) << "x = " << i << "\n";  // no sync to disk per file: set-up only
    fields.sourceModules.push_back(vyl::core::util::Uri::parse(name));
  }
  options.base = vyl::cli::commons::CliBaseOptions(fields);
  options.outputPath = "one.txt";
  for (auto _ : state) vyl::cli::CliEvaluator(options, stdin, stdout).run();
  fs::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EvalManyModulesToOneOutputFile)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

// `vyl eval` of a one-line module under N external module readers and N resource readers, each
// of its own scheme and program (none is started: no module or resource uses them). Each reader
// gets one process, shared by the settings that are the same, and each scheme's factory looks its
// process up; neither should search all the processes made before it.
void BM_EvalWithManyExternalReaders(benchmark::State& state) {
  namespace fs = std::filesystem;
  const auto n = static_cast<int>(state.range(0));
  fs::path dir = fs::temp_directory_path() / ("vyl-bench-external-readers-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  vyl::core::util::SafeFiles::write(dir / "m.vyl", "x = 1\n");
  vyl::cli::CliEvaluatorOptions options;
  vyl::cli::commons::CliBaseOptions::Fields fields;
  fields.workingDir = dir;
  fields.sourceModules = {vyl::core::util::Uri::parse("m.vyl")};
  fields.externalModuleReaders.emplace();
  fields.externalResourceReaders.emplace();
  for (int i = 0; i < n; ++i) {
    const std::string s = std::to_string(i);
    (*fields.externalModuleReaders)["m" + s] = {"module-reader-" + s, std::nullopt, std::nullopt};
    (*fields.externalResourceReaders)["r" + s] = {"resource-reader-" + s, std::nullopt, std::nullopt};
  }
  options.base = vyl::cli::commons::CliBaseOptions(fields);
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) vyl::cli::CliEvaluator(options, stdin, sink).run();
  std::fclose(sink);
  fs::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EvalWithManyExternalReaders)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// `vyl download-package` of N packages that the resource allow-list refuses, so each fails at
// once, without a request. A package named again keeps the place of its first failure; finding
// that place should not cost a pass over all the failures before it.
void BM_DownloadManyRefusedPackages(benchmark::State& state) {
  namespace fs = std::filesystem;
  const auto n = static_cast<int>(state.range(0));
  fs::path dir = fs::temp_directory_path() / ("vyl-bench-refused-packages-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  vyl::cli::commons::CliBaseOptions::Fields fields;
  fields.workingDir = dir;
  fields.noProject = true;
  fields.moduleCacheDir = dir / "cache";
  fields.allowedResources = std::vector<vyl::core::UriPattern>{vyl::core::UriPattern::compile("prop:")};
  std::vector<vyl::core::util::Uri> packages;
  for (int i = 0; i < n; ++i) {
    packages.push_back(vyl::core::util::Uri::parse("package://example.com/p" + std::to_string(i) + "@1.0.0"));
  }
  vyl::cli::commons::CliBaseOptions options(fields);
  for (auto _ : state) {
    try {
      vyl::cli::CliPackageDownloader(options, packages, false).run();
    } catch (const vyl::cli::commons::CliException& e) {
      benchmark::DoNotOptimize(e.message().size());
    }
  }
  fs::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DownloadManyRefusedPackages)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->UseRealTime();
