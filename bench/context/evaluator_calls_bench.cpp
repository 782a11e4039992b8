// Many evaluate calls on one evaluator with a long time-out (a server's evaluator, a command
// with many output files): each call schedules a time-out task and cancels it when it ends in
// time. The cost per call and the memory kept must not grow with the number of calls made.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>

#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"

namespace {

using namespace vyl::core;

// Resident memory of the process, in KiB.
double residentKib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// `state.range(0)` calls of a module that stays cached, under a time-out of an hour.
void BM_CallsUnderALongTimeout(benchmark::State& state) {
  auto calls = state.range(0);
  ModuleSource source = ModuleSource::ofText(util::Uri::parse("file:///bench/m.vyl"), "output { text = \"x\" }\n");
  for (auto _ : state) {
    auto builder = EvaluatorBuilder::unconfigured();
    builder.setSecurityManager(SecurityManagers::defaultManager())
        .setStackFrameTransformer(StackFrameTransformers::identity())
        .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary())
        .addModuleKeyFactory(module::ModuleKeyFactories::file())
        .setModuleCacheDir(std::nullopt)
        .setTimeout(std::chrono::hours(1));
    auto evaluator = builder.build();
    evaluator->evaluateOutputText(source);  // loads the module
    double before = residentKib();
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < calls; ++i) benchmark::DoNotOptimize(evaluator->evaluateOutputText(source));
    std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["us_per_call"] = elapsed.count() / static_cast<double>(calls);
    state.counters["kept_KiB_per_1000_calls"] = (residentKib() - before) * 1000.0 / static_cast<double>(calls);
    evaluator->close();
  }
}
BENCHMARK(BM_CallsUnderALongTimeout)->Arg(10000)->Arg(100000)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
