// Message type codes and names, and the small text-form helpers of the records.
#include "server/message.h"

#include <array>
#include <optional>

namespace vyl::server {

namespace {

// Indexed by type code minus 0x20, so the order must follow Message::Type: READ_MODULE_REQUEST is
// 0x28 and stands at index 8.
constexpr std::array<std::string_view, 19> kTypeNames = {
    "CREATE_EVALUATOR_REQUEST",          "CREATE_EVALUATOR_RESPONSE",          "CLOSE_EVALUATOR",
    "EVALUATE_REQUEST",                  "EVALUATE_RESPONSE",                  "LOG_MESSAGE",
    "READ_RESOURCE_REQUEST",             "READ_RESOURCE_RESPONSE",             "READ_MODULE_REQUEST",
    "READ_MODULE_RESPONSE",              "LIST_RESOURCES_REQUEST",             "LIST_RESOURCES_RESPONSE",
    "LIST_MODULES_REQUEST",              "LIST_MODULES_RESPONSE",              "INITIALIZE_MODULE_READER_REQUEST",
    "INITIALIZE_MODULE_READER_RESPONSE", "INITIALIZE_RESOURCE_READER_REQUEST", "INITIALIZE_RESOURCE_READER_RESPONSE",
    "CLOSE_EXTERNAL_PROCESS",
};

}  // namespace

// The default suits one-way messages; records that carry an id must override it.
int64_t Message::requestId() const { throw std::logic_error("A one-way message has no request id"); }

Message::Type messageTypeFromInt(int64_t code) {
  // A range test is enough because the codes run from 0x20 to 0x32 without a gap. A type added at
  // the end needs this bound raised and a name appended to kTypeNames.
  if (code < 0x20 || code > 0x32) throw std::invalid_argument("Unknown Message.Type code");
  return static_cast<Message::Type>(code);
}

int32_t messageTypeCode(Message::Type type) { return static_cast<int32_t>(type); }

// Expects a declared enumerator, as the index is not checked.
std::string_view messageTypeName(Message::Type type) { return kTypeNames[static_cast<size_t>(messageTypeCode(type) - 0x20)]; }

namespace text {

std::string optional(const std::optional<std::string>& s) { return s ? *s : "null"; }

std::string optional(const std::optional<int64_t>& i) { return i ? std::to_string(*i) : "null"; }

std::string signedBytes(const std::string& bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    // Going through int8_t gives the same sign whether plain char is signed or not: byte 0x80
    // prints as -128.
    out += std::to_string(static_cast<int>(static_cast<int8_t>(bytes[i])));
  }
  return out + "]";
}

}  // namespace text

}  // namespace vyl::server
