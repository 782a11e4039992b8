// Shared by the memory benchmarks of long runs: the heap in use, a plain evaluator, and a
// server transport that sends requests one at a time, each once the last is answered, with every
// message the server sends passing through the real encoder.
#pragma once

#include <malloc.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"
#include "server/server.h"
#include "server/server_codec.h"

namespace vyl::bench {

inline size_t heapInUse() { return mallinfo2().uordblks; }

inline std::unique_ptr<core::Evaluator> newMemoryBenchEvaluator() {
  using namespace core;
  auto builder = EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(SecurityManagers::defaultManager())
      .setStackFrameTransformer(StackFrameTransformers::identity())
      .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary())
      .addModuleKeyFactory(module::ModuleKeyFactories::file())
      .setModuleCacheDir(std::nullopt);
  return builder.build();
}

// A subclass drives the requests from `start`; `create` and `evaluate` return once the server
// has answered. `failed_` tells whether any evaluation answered with an error.
class AnsweredRequests : public server::MessageTransport {
 public:
  AnsweredRequests() : encoder_(std::make_shared<Discard>()) {}

  void send(const server::MessagePtr& message) override {
    using namespace server;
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
  void send(const server::MessagePtr&, ResponseHandler) override {}
  void close() override {}

  bool failed_ = false;

 protected:
  // A create request that allows every module and resource; its answer is sent synchronously.
  void create(RequestHandler& requestHandler, int64_t id) {
    auto request = std::make_shared<server::CreateEvaluatorRequest>();
    request->requestId_ = id;
    request->allowedModules = std::vector<std::string>{".*"};
    request->allowedResources = std::vector<std::string>{".*"};
    requestHandler(request);
  }
  void evaluate(RequestHandler& requestHandler, int64_t id, const std::string& uri,
                std::optional<std::string> moduleText, std::optional<std::string> expression) {
    {
      std::lock_guard lock(lock_);
      answered_ = false;
    }
    requestHandler(std::make_shared<server::EvaluateRequest>(id, evaluatorId_, core::util::Uri::parse(uri),
                                                             std::move(moduleText), std::move(expression)));
    std::unique_lock lock(lock_);
    answer_.wait(lock, [&] { return answered_; });
  }

  int64_t evaluatorId_ = 0;

 private:
  class Discard final : public server::OutputStream {
   public:
    void write(const char*, size_t) override {}
  };
  server::ServerMessagePackEncoder encoder_;
  std::mutex lock_;
  std::condition_variable answer_;
  bool answered_ = false;
};

}  // namespace vyl::bench
