// One evaluation of the server whose result is large: the peak memory it takes beyond the value
// itself comes from the copies of the result between the evaluator, the response and the frame.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <condition_variable>
#include <mutex>

#include "server/server.h"
#include "server/server_codec.h"

namespace {

using namespace vyl::server;

// Takes the written frames in and forgets them, counting their bytes.
class CountingOutput final : public OutputStream {
 public:
  void write(const char*, size_t n) override { bytes += n; }
  size_t bytes = 0;
};

// Hands the server a create request and then one evaluate request, and ends once the evaluation
// is answered. Every message the server sends goes through the real encoder.
class OneEvaluationTransport final : public MessageTransport {
 public:
  OneEvaluationTransport(std::string moduleText, std::string expr)
      : moduleText_(std::move(moduleText)), expr_(std::move(expr)), output_(std::make_shared<CountingOutput>()),
        encoder_(output_) {}

  void start(OneWayHandler, RequestHandler requestHandler, EndHandler) override {
    auto create = std::make_shared<CreateEvaluatorRequest>();
    create->requestId_ = 1;
    create->allowedModules = std::vector<std::string>{".*"};
    create->allowedResources = std::vector<std::string>{".*"};
    requestHandler(create);
    baselineKib_ = peakKib();
    requestHandler(std::make_shared<EvaluateRequest>(2, evaluatorId_, vyl::core::util::Uri::parse("repl:text"),
                                                     moduleText_, expr_));
    std::unique_lock lock(lock_);
    answered_.wait(lock, [&] { return done_; });
  }
  void send(const MessagePtr& message) override {
    encoder_.encode(*message);
    if (message->type() == Message::Type::CREATE_EVALUATOR_RESPONSE) {
      evaluatorId_ = *static_cast<const CreateEvaluatorResponse&>(*message).evaluatorId;
    } else if (message->type() == Message::Type::EVALUATE_RESPONSE) {
      const auto& response = static_cast<const EvaluateResponse&>(*message);
      std::lock_guard lock(lock_);
      failed_ = response.error.has_value();
      done_ = true;
      answered_.notify_all();
    }
  }
  void send(const MessagePtr&, ResponseHandler) override {}
  void close() override {}

  static double peakKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);
  }
  double baselineKib() const { return baselineKib_; }
  size_t written() const { return output_->bytes; }
  bool failed() const { return failed_; }

 private:
  std::string moduleText_;
  std::string expr_;
  std::shared_ptr<CountingOutput> output_;
  ServerMessagePackEncoder encoder_;
  int64_t evaluatorId_ = 0;
  double baselineKib_ = 0;
  std::mutex lock_;
  std::condition_variable answered_;
  bool done_ = false;
  bool failed_ = false;
};

// A string of `state.range(0)` MiB of ASCII as the result. The process's peak resident memory
// only grows, so each size is measured once, in a run of its own (--benchmark_filter).
void BM_LargeStringResult(benchmark::State& state) {
  int64_t mib = state.range(0);
  for (auto _ : state) {
    auto transport = std::make_shared<OneEvaluationTransport>(
        "x = \"a\".repeat(" + std::to_string(mib * 1024 * 1024) + ")\n", "x");
    Server server(transport);
    server.start();
    server.close();
    if (transport->failed()) state.SkipWithError("the evaluation failed");
    state.counters["peak_growth_MiB"] = (OneEvaluationTransport::peakKib() - transport->baselineKib()) / 1024.0;
    state.counters["written_MiB"] = static_cast<double>(transport->written()) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_LargeStringResult)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
