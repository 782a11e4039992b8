// `MessageTransport`: one conversation with a peer: the read loop, dispatch by kind, and responses matched to requests.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/runtime/cancellation.h"
#include "core/util/io_errors.h"
#include "server/message_codec.h"

namespace vyl::server {

class MessageTransport {
 public:
  using OneWayHandler = std::function<void(const MessagePtr&)>;
  using RequestHandler = std::function<void(const MessagePtr&)>;
  // `onResponse` gets the answer; `onFailure` is told when no answer can come any more (the
  // loop ended or the transport closed first).
  struct ResponseHandler {
    std::function<void(const MessagePtr&)> onResponse;
    std::function<void(std::exception_ptr)> onFailure;
  };

  // Told of the error that ends a read loop, before the requests still waiting fail: a report
  // of the error then comes before anything their callers do about the failure.
  using EndHandler = std::function<void(const std::exception_ptr&)>;

  virtual ~MessageTransport() = default;
  // Runs the read loop on the calling thread until the input ends or the transport is closed;
  // throws the error that ended it otherwise, after handing it to `onError` when one is given.
  virtual void start(OneWayHandler oneWayHandler, RequestHandler requestHandler, EndHandler onError = nullptr) = 0;
  // A one-way message or a response.
  virtual void send(const MessagePtr& message) = 0;
  // A request; its handler is registered before the first byte is written.
  virtual void send(const MessagePtr& request, ResponseHandler handler) = 0;
  // Stops the loop before its next message and fails the requests still waiting.
  virtual void close() = 0;
};

// Takes each line of the debug log; none when the log is off, so that no message is formatted
// for it (the text form of a large result costs more than evaluating it).
using TransportLogger = std::function<void(const std::string&)>;

// Whether the debug logs of the server and the reader processes are on: VYL_DEBUG is exactly "1".
bool debugLogOn();

class EncodingMessageTransport final : public MessageTransport {
 public:
  EncodingMessageTransport(std::unique_ptr<MessageDecoder> decoder, std::unique_ptr<MessageEncoder> encoder,
                           TransportLogger logger);
  void start(OneWayHandler oneWayHandler, RequestHandler requestHandler, EndHandler onError = nullptr) override;
  void send(const MessagePtr& message) override;
  void send(const MessagePtr& request, ResponseHandler handler) override;
  void close() override;
  std::string toString() const;

 private:
  void accept(const MessagePtr& message);
  void failPending();

  std::unique_ptr<MessageDecoder> decoder_;
  std::unique_ptr<MessageEncoder> encoder_;
  TransportLogger logger_;
  OneWayHandler oneWayHandler_;
  RequestHandler requestHandler_;
  std::mutex lock_;
  std::unordered_map<int64_t, ResponseHandler> responseHandlers_;
  std::atomic<bool> isClosed_{false};
  bool ended_ = false;  // under lock_: no response can arrive any more
};

namespace MessageTransports {

// The failure given to requests that can no longer be answered.
std::exception_ptr connectionClosedError();

// Maps a failure of a future to what waiters see: an I/O error passes as it is; anything else
// becomes an I/O error "external read failure: <message>" with the failure as its cause.
[[noreturn]] void rethrowAsIoError(std::exception_ptr failure);

// Waits for the future without a time limit of its own. The wait still ends when the current
// evaluation is cancelled (its time-out, or its evaluator closed).
template <class T>
T resolveFuture(const std::shared_future<T>& future) {
  while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) core::runtime::Cancellation::check();
  try {
    return future.get();
  } catch (...) {
    // Closing an evaluator also ends the conversations of its reader processes, which fails
    // this answer; the closing, not the dropped answer, is then what ended the evaluation.
    core::runtime::Cancellation::check();
    rethrowAsIoError(std::current_exception());
  }
}

}  // namespace MessageTransports

}  // namespace vyl::server
