// A REPL session of many definitions: each input should cost what it reads, not every name the session declared before it.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>

#include "core/loggers.h"
#include "core/module/module_key_factories.h"
#include "core/repl/repl_server.h"
#include "core/resource/resource_readers.h"
#include "core/security_managers.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::repl;

std::unique_ptr<ReplServer> makeServer() {
  namespace F = module::ModuleKeyFactories;
  namespace R = resource::ResourceReaders;
  return std::make_unique<ReplServer>(SecurityManagers::defaultManager(), nullptr, Loggers::noop(),
                                      std::vector<std::shared_ptr<module::ModuleKeyFactory>>{F::standardLibrary()},
                                      std::vector<std::shared_ptr<resource::ResourceReader>>{},
                                      std::map<std::string, std::string>{}, std::map<std::string, std::string>{},
                                      std::nullopt, std::nullopt, std::nullopt, std::filesystem::temp_directory_path(),
                                      nullptr, false, runtime::TraceMode::COMPACT);
}

// N inputs `pI = I`, each also reading the property defined before it, then one expression over
// the first and the last; the whole session is timed, its server included, in real time (the server evaluates on a thread
// of its own).
void BM_ReplManyDefinitions(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<std::string> inputs;
  inputs.reserve(static_cast<size_t>(n));
  inputs.push_back("p0 = 0");
  for (int64_t i = 1; i < n; ++i) {
    inputs.push_back("p" + std::to_string(i) + " = p" + std::to_string(i - 1) + " + 1");
  }
  const std::string last = "p0 + p" + std::to_string(n - 1);
  for (auto _ : state) {
    auto server = makeServer();
    for (size_t i = 0; i < inputs.size(); ++i) {
      server->handleRequest(ReplRequest::Eval(std::to_string(i), inputs[i], false, false));
    }
    ReplResponses answer = server->handleRequest(ReplRequest::Eval("last", last, false, false));
    if (answer.size() != 1 || answer[0]->text() != std::to_string(n - 1)) state.SkipWithError("wrong answer");
    server->close();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ReplManyDefinitions)->RangeMultiplier(2)->Range(1000, 16000)->UseRealTime()->Complexity()->Unit(benchmark::kMillisecond);

// A session of N inputs made by `input(I)`, then `last`, which must answer `expected`; timed as above.
void runSession(benchmark::State& state, const std::function<std::string(int64_t)>& input, const std::string& last,
                const std::string& expected) {
  const int64_t n = state.range(0);
  std::vector<std::string> inputs;
  inputs.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) inputs.push_back(input(i));
  for (auto _ : state) {
    auto server = makeServer();
    for (size_t i = 0; i < inputs.size(); ++i) {
      server->handleRequest(ReplRequest::Eval(std::to_string(i), inputs[i], false, false));
    }
    ReplResponses answer = server->handleRequest(ReplRequest::Eval("last", last, false, false));
    if (answer.size() != 1 || answer[0]->text() != expected) state.SkipWithError("wrong answer");
    server->close();
  }
  state.SetComplexityN(n);
}

// N inputs `function fI() = I`, then a call of the first and the last.
void BM_ReplManyMethods(benchmark::State& state) {
  const int64_t n = state.range(0);
  runSession(state, [](int64_t i) { return "function f" + std::to_string(i) + "() = " + std::to_string(i); },
             "f0() + f" + std::to_string(n - 1) + "()", std::to_string(n - 1));
}
BENCHMARK(BM_ReplManyMethods)->RangeMultiplier(2)->Range(1000, 16000)->UseRealTime()->Complexity()->Unit(benchmark::kMillisecond);

// N inputs `local lI = I`, then the sum of the first and the last.
void BM_ReplManyLocals(benchmark::State& state) {
  const int64_t n = state.range(0);
  runSession(state, [](int64_t i) { return "local l" + std::to_string(i) + " = " + std::to_string(i); },
             "l0 + l" + std::to_string(n - 1), std::to_string(n - 1));
}
BENCHMARK(BM_ReplManyLocals)->RangeMultiplier(2)->Range(1000, 16000)->UseRealTime()->Complexity()->Unit(benchmark::kMillisecond);

// One name defined N times, `x = I` (each definition a layer of its own over the one before),
// then a read of it.
void BM_ReplOneNameRedefined(benchmark::State& state) {
  const int64_t n = state.range(0);
  runSession(state, [](int64_t i) { return "x = " + std::to_string(i); }, "x", std::to_string(n - 1));
}
BENCHMARK(BM_ReplOneNameRedefined)->RangeMultiplier(2)->Range(1000, 16000)->UseRealTime()->Complexity()->Unit(benchmark::kMillisecond);

// N/2 inputs `local lI = I`, then N/2 definitions of one name, `x = I` (each a layer of its own),
// then the sum of the first local, the last local and the name.
void BM_ReplLocalsThenRedefinitions(benchmark::State& state) {
  const int64_t n = state.range(0);
  const int64_t half = n / 2;
  runSession(
      state,
      [half](int64_t i) {
        return i < half ? "local l" + std::to_string(i) + " = " + std::to_string(i) : "x = " + std::to_string(i - half);
      },
      "l0 + l" + std::to_string(half - 1) + " + x", std::to_string(2 * (half - 1)));
}
BENCHMARK(BM_ReplLocalsThenRedefinitions)->RangeMultiplier(2)->Range(1000, 16000)->UseRealTime()->Complexity()->Unit(benchmark::kMillisecond);

// A property and a method of the first layer, then N definitions of one name that read both
// (each definition a layer of its own), then a read of the name.
void BM_ReplFirstLayerReadFromEachLayer(benchmark::State& state) {
  const int64_t n = state.range(0);
  runSession(
      state,
      [](int64_t i) {
        if (i == 0) return std::string("y = 1; function f() = 2");
        return "x = y + f() + " + std::to_string(i);
      },
      "x", std::to_string(n + 2));
}
BENCHMARK(BM_ReplFirstLayerReadFromEachLayer)->RangeMultiplier(2)->Range(1000, 16000)->UseRealTime()->Complexity()->Unit(benchmark::kMillisecond);

// N rounds of `x = I` with `obj { a = x }` (an object redefined in every round, amending the one
// of the round before) and a read of `obj.a`: each layer reads the whole chain for itself. The
// heap in use after the session (before it closes), less before, over N: what the layers keep.
void BM_ReplObjectRedefinedMemory(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    auto server = makeServer();
    size_t before = mallinfo2().uordblks;
    for (int64_t i = 0; i < n; ++i) {
      std::string v = std::to_string(i);
      server->handleRequest(ReplRequest::Eval("d" + v, "x = " + v + "\nobj { a = x }", false, false));
      ReplResponses answer = server->handleRequest(ReplRequest::Eval("r" + v, "obj.a", false, false));
      if (answer.size() != 1 || answer[0]->text() != v) state.SkipWithError("wrong answer");
    }
    size_t after = mallinfo2().uordblks;
    state.counters["kept_bytes_per_round"] =
        (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(n);
    server->close();
  }
}
BENCHMARK(BM_ReplObjectRedefinedMemory)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
