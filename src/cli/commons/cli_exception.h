// `CliException`, `CliBugException`, `CliTestException`: the errors through which the command line ends with a message and an exit code.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace vyl::cli::commons {

class CliException : public std::runtime_error {
 public:
  CliException(const std::string& message, int exitCode = 1)
      : std::runtime_error(message), message_(message), exitCode_(exitCode) {}
  CliException(const std::string& message, std::exception_ptr cause, int exitCode)
      : std::runtime_error(message), message_(message), exitCode_(exitCode), cause_(std::move(cause)) {}

  int exitCode() const { return exitCode_; }
  std::exception_ptr cause() const { return cause_; }
  // The message, whole (`what()` ends at a U+0000).
  const std::string& message() const { return message_; }
  // The text printed to the user: the message alone, whole.
  virtual std::string toString() const { return message_; }

 private:
  std::string message_;
  int exitCode_;
  std::exception_ptr cause_;
};

// An unexpected error inside the command line: the bug sentence, an empty line and the trace.
class CliBugException : public CliException {
 public:
  static constexpr const char* kMessage = "An unexpected error has occurred. Would you mind filing a bug report?";
  explicit CliBugException(std::exception_ptr theCause) : CliException(kMessage, theCause, 1), theCause_(theCause) {}
  std::string toString() const override;

 private:
  std::exception_ptr theCause_;
};

// Ends the process with its exit code and prints nothing: the runner has reported already.
class CliTestException : public CliException {
 public:
  CliTestException(const std::string& msg, int exitCode) : CliException(msg, exitCode) {}
};

// The type, message and cause chain of an error, one line each, for bug reports.
std::string printStackTraceToString(std::exception_ptr error);

}  // namespace vyl::cli::commons
