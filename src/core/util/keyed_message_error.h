// `KeyedMessageError`: an error whose message is a message key with its arguments.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::core::util {

// The errors of the text utilities that users see: a message-bundle key and its arguments
// (UTF-8 texts), or, for a message the bundle has no key for, a literal text with an empty key.
// An evaluation node turns one into an evaluation error in one step:
//   e.isLiteral() ? builder.adhocEvalError(e.what())
//                 : builder.evalError(e.key(), {e.args().begin(), e.args().end()})
// Hosts that only need text read `what()`, the bundle's text filled with the arguments.
class KeyedMessageError : public std::exception {
 public:
  KeyedMessageError(std::string key, std::vector<std::string> args);
  static KeyedMessageError literal(std::string message);

  bool isLiteral() const { return key_.empty(); }
  const std::string& key() const { return key_; }
  const std::vector<std::string>& args() const { return args_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  KeyedMessageError() = default;

  std::string key_;
  std::vector<std::string> args_;
  std::string message_;
};

// The bundle text of `key` filled with the text arguments.
std::string formatKeyedMessage(std::string_view key, const std::vector<std::string>& args);

}  // namespace vyl::core::util
