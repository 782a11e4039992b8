// Many expression evaluations against one loaded module on one evaluator (a server answering
// evaluate requests with an expression, a host that asks a module many questions): the heap in
// use after the calls, less before, over the number of calls, must not grow with the calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_memory.h"
#include "core/vyl_exception.h"

namespace {

using namespace vyl::core;

using vyl::bench::heapInUse;
const auto newEvaluator = vyl::bench::newMemoryBenchEvaluator;

const ModuleSource& source() {
  static ModuleSource s = ModuleSource::ofText(util::Uri::parse("file:///bench/expressions.vyl"),
                                               "local base = 40\n"
                                               "people { [\"ann\"] = 31; [\"bob\"] = 45 }\n"
                                               "function older(n) = people.toMap().filter((_, a) -> a > n).keys\n");
  return s;
}

// `state.range(0)` evaluations, each of its own text (as a server's requests would be); with
// `failing`, every expression fails at run time and its report is built.
void run(benchmark::State& state, bool failing) {
  int64_t calls = state.range(0);
  for (auto _ : state) {
    auto evaluator = newEvaluator();
    evaluator->evaluateExpressionString(source(), "base");  // loads the module
    size_t before = heapInUse();
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < calls; ++i) {
      std::string n = std::to_string(i % 50);
      if (!failing) {
        benchmark::DoNotOptimize(evaluator->evaluateExpressionString(
            source(), "let (xs = older(" + n + ")) \"\\(xs.length + base) \\(people[\"ann\"] * " + n + ")\""));
      } else {
        try {
          evaluator->evaluateExpressionString(source(), "people[\"carl\"] + " + n);
        } catch (const VylException& e) {
          benchmark::DoNotOptimize(e.what());
        }
      }
    }
    std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    size_t after = heapInUse();
    state.counters["us_per_call"] = elapsed.count() / static_cast<double>(calls);
    state.counters["kept_bytes_per_call"] =
        (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(calls);
    evaluator->close();
  }
}

void BM_ExpressionsOnOneEvaluator(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ExpressionsOnOneEvaluator)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FailingExpressionsOnOneEvaluator(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_FailingExpressionsOnOneEvaluator)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The server side: a create request, then `calls` evaluate requests with an expression on that
// evaluator, the next sent once the last is answered; every message goes through the real encoder.
class ExpressionRequests final : public vyl::bench::AnsweredRequests {
 public:
  explicit ExpressionRequests(int64_t calls) : calls_(calls) {}

  void start(OneWayHandler, RequestHandler requestHandler, EndHandler) override {
    create(requestHandler, 1);
    auto evaluate = [&](int64_t i, const std::string& expr) {
      AnsweredRequests::evaluate(requestHandler, i + 2, "file:///bench/expressions.vyl", kModule, expr);
    };
    evaluate(-1, "base");  // loads the module
    before_ = heapInUse();
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < calls_; ++i) {
      std::string n = std::to_string(i % 50);
      evaluate(i, "let (xs = older(" + n + ")) \"\\(xs.length + base) \\(people[\"ann\"] * " + n + ")\"");
    }
    elapsed_ = std::chrono::steady_clock::now() - start;
    after_ = heapInUse();
  }

  static constexpr const char* kModule =
      "local base = 40\npeople { [\"ann\"] = 31; [\"bob\"] = 45 }\n"
      "function older(n) = people.toMap().filter((_, a) -> a > n).keys\n";
  int64_t calls_;
  size_t before_ = 0, after_ = 0;
  std::chrono::duration<double, std::micro> elapsed_{};
};

void BM_ServerExpressionRequests(benchmark::State& state) {
  for (auto _ : state) {
    auto transport = std::make_shared<ExpressionRequests>(state.range(0));
    vyl::server::Server server(transport);
    server.start();
    server.close();
    if (transport->failed_) state.SkipWithError("an evaluation failed");
    state.counters["us_per_call"] = transport->elapsed_.count() / static_cast<double>(state.range(0));
    state.counters["kept_bytes_per_call"] =
        (static_cast<double>(transport->after_) - static_cast<double>(transport->before_)) /
        static_cast<double>(state.range(0));
  }
}
BENCHMARK(BM_ServerExpressionRequests)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
