// `VylException` and `VylBugException`: the errors that the embedding interface raises.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace vyl::core {

// For an evaluation error the message is the whole rendered error report.
class VylException : public std::runtime_error {
 public:
  explicit VylException(const std::string& message, std::exception_ptr cause = nullptr)
      : std::runtime_error(message), message_(message), cause_(std::move(cause)) {}

  std::exception_ptr cause() const { return cause_; }
  // The whole text: `what()` ends at the first U+0000, which a reported value may hold.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  std::exception_ptr cause_;
};

// An internal error: a fault of the program, never of the user's module.
class VylBugException : public VylException {
 public:
  static constexpr const char* kBugMessage = "An unexpected error has occurred. Would you mind filing a bug report?";

  VylBugException(const std::string& message, std::exception_ptr cause) : VylException(message, std::move(cause)) {}
  explicit VylBugException(std::exception_ptr cause) : VylException(kBugMessage, std::move(cause)) {}
};

}  // namespace vyl::core
