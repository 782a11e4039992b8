// `Message`: the protocol's message interface, its 19 type codes and kinds, and the protocol errors.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vyl::server {

// An error of the message protocol.
class ProtocolException : public std::runtime_error {
 public:
  explicit ProtocolException(const std::string& message, std::exception_ptr cause = nullptr)
      : std::runtime_error(message), message_(message), cause_(std::move(cause)) {}
  std::exception_ptr cause() const { return cause_; }
  // The whole text: a message's text form may hold U+0000, where `what()` ends.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  std::exception_ptr cause_;
};

// A protocol error met while decoding a message.
class DecodeException : public ProtocolException {
 public:
  using ProtocolException::ProtocolException;
};

// Only these three kinds drive dispatch; the sender markers only group records.
enum class MessageKind : uint8_t { Request, Response, OneWay };

class Message {
 public:
  enum class Type : int32_t {
    CREATE_EVALUATOR_REQUEST = 0x20,
    CREATE_EVALUATOR_RESPONSE = 0x21,
    CLOSE_EVALUATOR = 0x22,
    EVALUATE_REQUEST = 0x23,
    EVALUATE_RESPONSE = 0x24,
    LOG_MESSAGE = 0x25,
    READ_RESOURCE_REQUEST = 0x26,
    READ_RESOURCE_RESPONSE = 0x27,
    READ_MODULE_REQUEST = 0x28,
    READ_MODULE_RESPONSE = 0x29,
    LIST_RESOURCES_REQUEST = 0x2a,
    LIST_RESOURCES_RESPONSE = 0x2b,
    LIST_MODULES_REQUEST = 0x2c,
    LIST_MODULES_RESPONSE = 0x2d,
    INITIALIZE_MODULE_READER_REQUEST = 0x2e,
    INITIALIZE_MODULE_READER_RESPONSE = 0x2f,
    INITIALIZE_RESOURCE_READER_REQUEST = 0x30,
    INITIALIZE_RESOURCE_READER_RESPONSE = 0x31,
    CLOSE_EXTERNAL_PROCESS = 0x32,
  };

  virtual ~Message() = default;
  virtual Type type() const = 0;
  virtual MessageKind kind() const = 0;
  // The request id of a request or response; a one-way message has none (logic_error).
  virtual int64_t requestId() const;
  // The record's text form (the server's records in parentheses, the readers' in brackets).
  virtual std::string toString() const = 0;
  // The record's simple name, such as "ReadModuleResponse".
  virtual std::string simpleName() const = 0;
};

using MessagePtr = std::shared_ptr<const Message>;

// The constant whose code is `code`; std::invalid_argument "Unknown Message.Type code" otherwise.
Message::Type messageTypeFromInt(int64_t code);
int32_t messageTypeCode(Message::Type type);
// The constant's name, such as "CREATE_EVALUATOR_REQUEST".
std::string_view messageTypeName(Message::Type type);

// Helpers of the records' text forms.
namespace text {
std::string optional(const std::optional<std::string>& s);
std::string optional(const std::optional<int64_t>& i);
// "[1, -1]": the bytes as signed values.
std::string signedBytes(const std::string& bytes);
}  // namespace text

}  // namespace vyl::server
