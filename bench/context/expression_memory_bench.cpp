// Many expression evaluations against one loaded module on one evaluator (a server answering
// evaluate requests with an expression, a host that asks a module many questions): the heap in
// use after the calls, less before, over the number of calls, must not grow with the calls.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"
#include "core/vyl_exception.h"
#include "server/server.h"
#include "server/server_codec.h"

namespace {

using namespace vyl::core;

size_t heapInUse() { return mallinfo2().uordblks; }

std::unique_ptr<Evaluator> newEvaluator() {
  auto builder = EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(SecurityManagers::defaultManager())
      .setStackFrameTransformer(StackFrameTransformers::identity())
      .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary())
      .addModuleKeyFactory(module::ModuleKeyFactories::file())
      .setModuleCacheDir(std::nullopt);
  return builder.build();
}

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
class ExpressionRequests final : public vyl::server::MessageTransport {
 public:
  explicit ExpressionRequests(int64_t calls) : calls_(calls), encoder_(std::make_shared<Discard>()) {}

  void start(OneWayHandler, RequestHandler requestHandler, EndHandler) override {
    using namespace vyl::server;
    auto create = std::make_shared<CreateEvaluatorRequest>();
    create->requestId_ = 1;
    create->allowedModules = std::vector<std::string>{".*"};
    create->allowedResources = std::vector<std::string>{".*"};
    requestHandler(create);
    auto evaluate = [&](int64_t i, const std::string& expr) {
      {
        std::lock_guard lock(lock_);
        answered_ = false;
      }
      requestHandler(std::make_shared<EvaluateRequest>(i + 2, evaluatorId_,
                                                       util::Uri::parse("file:///bench/expressions.vyl"), kModule, expr));
      std::unique_lock lock(lock_);
      answer_.wait(lock, [&] { return answered_; });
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
  void send(const vyl::server::MessagePtr& message) override {
    using namespace vyl::server;
    encoder_.encode(*message);
    if (message->type() == Message::Type::CREATE_EVALUATOR_RESPONSE) {
      evaluatorId_ = *static_cast<const CreateEvaluatorResponse&>(*message).evaluatorId;
    } else if (message->type() == Message::Type::EVALUATE_RESPONSE) {
      std::lock_guard lock(lock_);
      failed_ = failed_ || static_cast<const EvaluateResponse&>(*message).error.has_value();
      answered_ = true;
      answer_.notify_all();
    }
  }
  void send(const vyl::server::MessagePtr&, ResponseHandler) override {}
  void close() override {}

  static constexpr const char* kModule =
      "local base = 40\npeople { [\"ann\"] = 31; [\"bob\"] = 45 }\n"
      "function older(n) = people.toMap().filter((_, a) -> a > n).keys\n";
  int64_t calls_;
  size_t before_ = 0, after_ = 0;
  std::chrono::duration<double, std::micro> elapsed_{};
  bool failed_ = false;

 private:
  class Discard final : public vyl::server::OutputStream {
   public:
    void write(const char*, size_t) override {}
  };
  vyl::server::ServerMessagePackEncoder encoder_;
  int64_t evaluatorId_ = 0;
  std::mutex lock_;
  std::condition_variable answer_;
  bool answered_ = false;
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
