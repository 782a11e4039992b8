// The evaluation errors raised by the helpers of this folder, all thrown from one function.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/vm_exception.h"

namespace vyl::core::util {

// A language-level evaluation error ("Integer overflow.", a collection over its size limit):
// an evaluation error like any other (its key and arguments, or its literal text, are those of
// the `VmException`), which also keeps the English text as `what()`.
class HelperEvaluationError : public runtime::VmException {
 public:
  HelperEvaluationError(std::string key, std::string message, std::vector<std::int64_t> arguments);
  const char* what() const noexcept override { return englishMessage_.c_str(); }

  // The message-bundle key ("integerOverflow"), or empty for a literal message.
  const std::string& key() const noexcept { return key_; }
  // The bundle arguments, in placeholder order.
  const std::vector<std::int64_t>& arguments() const noexcept { return arguments_; }

 private:
  std::string key_;
  std::string englishMessage_;
  std::vector<std::int64_t> arguments_;
};

// Throws the evaluation error with the bundle key, the English text and the bundle arguments.
[[noreturn]] void raiseEvaluationError(std::string_view key, std::string message,
                                       std::initializer_list<std::int64_t> arguments = {});

// The largest number of elements a list, set or map may hold (their lengths are 32-bit).
inline constexpr std::int64_t MAX_COLLECTION_SIZE = 2147483647;

// Raises the error for a collection that would hold more than MAX_COLLECTION_SIZE elements.
[[noreturn]] void raiseCollectionTooLarge();

}  // namespace vyl::core::util
