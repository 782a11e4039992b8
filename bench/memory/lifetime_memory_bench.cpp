// Memory over long runs: many evaluators created, used and closed in one process, and many
// rounds of server requests. The heap in use after the runs, less before, over the number of
// evaluators or rounds, must not grow with them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../context/bench_memory.h"
#include "core/vyl_exception.h"

namespace {

using namespace vyl::core;

using vyl::bench::heapInUse;
const auto newEvaluator = vyl::bench::newMemoryBenchEvaluator;

std::string moduleText(int64_t i) {
  std::string n = std::to_string(i);
  return "import \"vyl:semver\"\nimport \"vyl:json\"\n"
         "class Point" + n + " { x: Int; y: Int = x * 2 }\n"
         "p = new Point" + n + " { x = " + n + " }\n"
         "v = semver.parseOrNull(\"1.2." + n + "\").major\n"
         "r = Regex(#\"a" + n + "+\"#).matchEntire(\"a" + n + "\") != null\n"
         "m = \"x" + n + "\".matches(Regex(\"x[0-9]+\"))\n"
         "j = new json.Parser {}.parse(#\"{\"k\": " + n + "}\"#).k\n"
         "l = List(1, 2, 3).map((e) -> e * " + n + ")\n"
         "d = " + n + ".ms.toUnit(\"s\").value\n"
         "output { renderer = new JsonRenderer {} }\n";
}

// Each evaluator evaluates a module of its own (its own URI, class name and texts) when
// `distinct`, else the same module.
void run(benchmark::State& state, bool distinct) {
  int64_t count = state.range(0);
  for (auto _ : state) {
    {  // warm-up: the process-wide constants (interned names and the like) made on first use
      auto e = newEvaluator();
      e->evaluateOutputText(ModuleSource::ofText(util::Uri::parse("repl:text"), moduleText(0)));
      e->close();
    }
    size_t before = heapInUse();
    for (int64_t j = 0; j < count; ++j) {
      int64_t i = distinct ? j : 1;
      auto e = newEvaluator();
      benchmark::DoNotOptimize(
          e->evaluateOutputText(ModuleSource::ofText(util::Uri::parse("file:///bench/m" + std::to_string(i) + ".vyl"), moduleText(i))));
      benchmark::DoNotOptimize(e->evaluateExpressionString(
          ModuleSource::ofText(util::Uri::parse("file:///bench/m" + std::to_string(i) + ".vyl"), moduleText(i)), "p.y + v"));
      e->close();
    }
    size_t after = heapInUse();
    state.counters["kept_bytes_per_evaluator"] =
        (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(count);
  }
}
void BM_ManyEvaluators(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_ManyEvaluators)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ManyEvaluatorsOneModule(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ManyEvaluatorsOneModule)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

// `vyl server` over one process: `cycles` rounds of a create request, an evaluate request of a
// file module, one with an expression and a close, each answered through the real encoder
// before the next is sent (`fresh`); or one create, then the two evaluate requests `cycles` times
// on that evaluator.
class CycleRequests final : public vyl::bench::AnsweredRequests {
 public:
  CycleRequests(int64_t cycles, bool fresh, std::string file) : cycles_(cycles), fresh_(fresh), file_(std::move(file)) {}

  void start(OneWayHandler oneWay, RequestHandler requestHandler, EndHandler) override {
    using namespace vyl::server;
    int64_t id = 1;
    auto round = [&](int64_t i) {
      if (fresh_) create(requestHandler, id++);
      evaluate(requestHandler, id++, "file://" + file_, std::nullopt, std::nullopt);
      evaluate(requestHandler, id++, "file://" + file_, std::nullopt, "p.y + " + std::to_string(i % 50));
      if (fresh_) oneWay(std::make_shared<CloseEvaluator>(evaluatorId_));
    };
    if (!fresh_) create(requestHandler, id++);
    round(0);  // warm-up
    before_ = heapInUse();
    for (int64_t i = 0; i < cycles_; ++i) round(i);
    after_ = heapInUse();
    if (!fresh_) oneWay(std::make_shared<CloseEvaluator>(evaluatorId_));
  }

  int64_t cycles_;
  bool fresh_;
  std::string file_;
  size_t before_ = 0, after_ = 0;
};

void runServer(benchmark::State& state, bool fresh) {
  std::filesystem::path file = std::filesystem::temp_directory_path() / "vyl-lifetime-bench.vyl";
  std::ofstream(file) << moduleText(1);
  for (auto _ : state) {
    auto transport = std::make_shared<CycleRequests>(state.range(0), fresh, file.string());
    vyl::server::Server server(transport);
    server.start();
    server.close();
    if (transport->failed_) state.SkipWithError("an evaluation failed");
    state.counters["kept_bytes_per_round"] =
        (static_cast<double>(transport->after_) - static_cast<double>(transport->before_)) /
        static_cast<double>(state.range(0));
  }
  std::filesystem::remove(file);
}

void BM_ServerFreshEvaluators(benchmark::State& state) { runServer(state, true); }
BENCHMARK(BM_ServerFreshEvaluators)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ServerOneEvaluator(benchmark::State& state) { runServer(state, false); }
BENCHMARK(BM_ServerOneEvaluator)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
