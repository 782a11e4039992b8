// The encoding transport's read loop, dispatch, pending responses, debug lines, and future resolution.
#include "server/message_transport.h"

#include <cstdio>
#include <cstdlib>

#include "core/runtime/error_messages.h"

namespace vyl::server {

using core::runtime::ErrorMessages;
using core::util::IoError;

// Runs a two-way message conversation over a decoder and an encoder. The read loop decodes a
// message at a time and passes it on by kind: one-way messages and requests go to the handlers
// given to start, responses to the handler stored under their request id. Sending a request stores
// that handler first. The handler map and the ended flag share one lock, and once the loop ends or
// the transport is closed, waiting and later requests fail. The closing helpers turn failures of a
// future into I/O errors.
bool debugLogOn() {
  const char* debug = std::getenv("VYL_DEBUG");
  return debug && std::string(debug) == "1";
}

EncodingMessageTransport::EncodingMessageTransport(std::unique_ptr<MessageDecoder> decoder,
                                                   std::unique_ptr<MessageEncoder> encoder, TransportLogger logger)
    : decoder_(std::move(decoder)), encoder_(std::move(encoder)), logger_(std::move(logger)) {
  // Stand in until start replaces them, so that a message dispatched too early gives a clear
  // protocol error instead of a call to an empty function.
  oneWayHandler_ = [](const MessagePtr&) {
    throw ProtocolException("Cannot receive one-way messages before transport start.");
  };
  requestHandler_ = [](const MessagePtr&) {
    throw ProtocolException("Cannot receive request messages before transport start.");
  };
}

std::string EncodingMessageTransport::toString() const {
  // 48 characters are enough: the fixed text takes 25, a 64-bit address at most 16 hex digits, and
  // the terminator one.
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "EncodingMessageTransport@%lx", reinterpret_cast<unsigned long>(this));
  return buffer;
}

void EncodingMessageTransport::start(OneWayHandler oneWayHandler, RequestHandler requestHandler, EndHandler onError) {
  if (logger_) logger_("Starting transport: " + toString());
  oneWayHandler_ = std::move(oneWayHandler);
  requestHandler_ = std::move(requestHandler);
  try {
    while (!isClosed_.load()) {
      MessagePtr message = decoder_->decode();
      // A null message is the decoder's sign that the input ended, which is a normal end and not
      // an error.
      if (!message) break;
      accept(message);
    }
  } catch (...) {
    if (onError) onError(std::current_exception());
    failPending();
    throw;
  }
  failPending();
}

void EncodingMessageTransport::accept(const MessagePtr& message) {
  if (logger_) logger_("Received message: " + message->toString());
  switch (message->kind()) {
    case MessageKind::OneWay:
      oneWayHandler_(message);
      return;
    case MessageKind::Request:
      requestHandler_(message);
      return;
    case MessageKind::Response: {
      ResponseHandler handler;
      {
        std::lock_guard lock(lock_);
        auto it = responseHandlers_.find(message->requestId());
        if (it == responseHandlers_.end()) {
          throw ProtocolException(
              ErrorMessages::create("unknownRequestId", {message->simpleName(), message->requestId()}));
        }
        // The handler is taken out under the lock but called after it is released. onResponse may
        // send another request, which takes lock_ again and would otherwise deadlock. Erasing the
        // entry also means a second response with the same id is reported as unknown.
        handler = std::move(it->second);
        responseHandlers_.erase(it);
      }
      handler.onResponse(message);
      return;
    }
  }
}

void EncodingMessageTransport::send(const MessagePtr& message) {
  if (logger_) logger_("Sending message: " + message->toString());
  encoder_->encode(*message);
}

void EncodingMessageTransport::send(const MessagePtr& request, ResponseHandler handler) {
  if (logger_) logger_("Sending message: " + request->toString());
  {
    std::unique_lock lock(lock_);
    // failPending sets ended_ under this same lock. A request is thus either stored before the
    // swap and failed there, or sees the flag here; none can slip between and wait for ever.
    if (ended_) {
      lock.unlock();
      handler.onFailure(MessageTransports::connectionClosedError());
      return;
    }
    responseHandlers_[request->requestId()] = std::move(handler);
  }
  encoder_->encode(*request);
}

void EncodingMessageTransport::close() {
  if (logger_) logger_("Closing transport: " + toString());
  isClosed_.store(true);
  failPending();
}

// A request whose answer can no longer arrive would leave its caller waiting for ever; it fails
// instead, and so does every request sent afterwards.
void EncodingMessageTransport::failPending() {
  std::unordered_map<int64_t, ResponseHandler> pending;
  {
    std::lock_guard lock(lock_);
    ended_ = true;
    // Swapping the map out lets the callbacks run without the lock and makes a repeated call
    // harmless, as it finds no handlers left. The loop's end and close() can therefore both come
    // through here.
    pending.swap(responseHandlers_);
  }
  for (auto& [id, handler] : pending) {
    if (handler.onFailure) handler.onFailure(MessageTransports::connectionClosedError());
  }
}

namespace MessageTransports {

std::exception_ptr connectionClosedError() {
  return std::make_exception_ptr(IoError("external read failure: the connection closed before an answer came"));
}

void rethrowAsIoError(std::exception_ptr failure) {
  try {
    // Rethrowing is the way to learn the type inside an exception_ptr; failure must not be null.
    std::rethrow_exception(failure);
  } catch (const IoError&) {
    throw;
  } catch (const ProtocolException& e) {
    throw IoError("external read failure: " + e.message(), std::current_exception());
  } catch (const std::exception& e) {
    throw IoError(std::string("external read failure: ") + e.what(), std::current_exception());
  } catch (...) {
    throw IoError("external read failure: null", std::current_exception());
  }
}

}  // namespace MessageTransports

}  // namespace vyl::server
