// `KeyedMessageError`: messages formatted from the message bundle.
#include "core/util/keyed_message_error.h"

#include <utility>

#include "core/runtime/error_messages.h"

namespace vyl::core::util {

// Formats the message once, while the error is built, so `what()` only returns stored text.
std::string formatKeyedMessage(std::string_view key, const std::vector<std::string>& args) {
  std::vector<runtime::MessageArg> bundleArgs(args.begin(), args.end());
  return runtime::ErrorMessages::create(key, bundleArgs);
}

// `message_` is declared last, so `key_` and `args_` already hold their values when it is
// formatted from them.
KeyedMessageError::KeyedMessageError(std::string key, std::vector<std::string> args)
    : key_(std::move(key)), args_(std::move(args)), message_(formatKeyedMessage(key_, args_)) {}

KeyedMessageError KeyedMessageError::literal(std::string message) {
  KeyedMessageError e;
  e.message_ = std::move(message);
  return e;
}

}  // namespace vyl::core::util
