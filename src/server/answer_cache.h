// `AnswerCache`: one request per key over a transport, its answer (or failure) kept for later callers; random request ids.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>

#include "core/module/external_reader.h"
#include "core/util/io_errors.h"
#include "server/message_transport.h"

namespace vyl::server {

// Request ids over the whole signed 64-bit range, from a generator seeded without a fixed seed.
class RequestIds {
 public:
  RequestIds() : random_(std::random_device{}()) {}
  int64_t next() {
    std::lock_guard lock(lock_);
    return static_cast<int64_t>(random_());
  }

 private:
  std::mutex lock_;
  std::mt19937_64 random_;
};

// Asks once per key: the first caller creates the entry and sends the request; every caller
// waits on the same answer. A failure to send (protocol, I/O or reader-process error), a failed answer and a
// dropped connection are kept like answers, so a key that failed keeps failing without traffic.
template <class Key, class T, class Hash = std::hash<Key>>
class AnswerCache {
 public:
  // `convert` turns the peer's response into the answer, or throws its failure.
  using Convert = std::function<T(const MessagePtr&)>;

  // `send(requestId, handler)` sends the request; what it throws beyond protocol and I/O errors
  // propagates to the caller and leaves no entry.
  template <class Send>
  T get(const Key& key, RequestIds& ids, Send&& send, Convert convert) {
    std::shared_future<T> future;
    std::shared_ptr<std::promise<T>> promise;
    {
      std::lock_guard lock(lock_);
      auto it = answers_.find(key);
      if (it != answers_.end()) {
        future = it->second;
      } else {
        promise = std::make_shared<std::promise<T>>();
        future = promise->get_future().share();
        answers_.emplace(key, future);
      }
    }
    if (promise) {
      MessageTransport::ResponseHandler handler{
          [promise, convert](const MessagePtr& response) {
            try {
              T answer = convert(response);
              try {
                promise->set_value(std::move(answer));
              } catch (const std::future_error&) {
              }
            } catch (...) {
              settle(*promise, std::current_exception());
            }
          },
          [promise](std::exception_ptr failure) { settle(*promise, failure); }};
      try {
        send(ids.next(), std::move(handler));
      } catch (const ProtocolException&) {
        settle(*promise, std::current_exception());
      } catch (const core::util::IoError&) {
        settle(*promise, std::current_exception());
      } catch (const core::module::ExternalReaderProcessException&) {
        settle(*promise, std::current_exception());
      } catch (...) {
        settle(*promise, std::current_exception());
        std::lock_guard lock(lock_);
        answers_.erase(key);
        throw;
      }
    }
    return MessageTransports::resolveFuture(future);
  }

 private:
  // The handler may already have settled the promise (a failing send after registration).
  static void settle(std::promise<T>& promise, std::exception_ptr failure) {
    try {
      promise.set_exception(failure);
    } catch (const std::future_error&) {
    }
  }

  std::mutex lock_;
  std::unordered_map<Key, std::shared_future<T>, Hash> answers_;
};

}  // namespace vyl::server
