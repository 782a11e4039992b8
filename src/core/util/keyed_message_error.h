// `KeyedMessageError`: an error whose message is a message key with its arguments.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::core::util {

// The errors of the text utilities that are reported through the message bundle: a key and
// its arguments (UTF-8 texts). An evaluation node turns one into an evaluation error with
// `VmExceptionBuilder().evalError(e.key(), {e.args().begin(), e.args().end()})`; hosts that
// only need text read `what()`, the message formatted from the texts of these keys.
class KeyedMessageError : public std::exception {
 public:
  KeyedMessageError(std::string key, std::vector<std::string> args);

  const std::string& key() const { return key_; }
  const std::vector<std::string>& args() const { return args_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string key_;
  std::vector<std::string> args_;
  std::string message_;
};

// Formats the message of one of the keys that this layer raises: {N} stands for argument N,
// '' for one apostrophe. An unknown key formats as the key itself.
std::string formatKeyedMessage(std::string_view key, const std::vector<std::string>& args);

}  // namespace vyl::core::util
