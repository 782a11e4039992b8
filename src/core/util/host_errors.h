// The host failures of the collection helpers: programming errors of a caller, never user errors.
#pragma once

#include <stdexcept>
#include <string>

namespace vyl::core::util {

// An index outside the valid range of a vector, array or cursor.
class IndexOutOfBoundsError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// A state that a well-formed structure never reaches.
class IllegalStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// An operation that the receiver does not offer (a branch operation on a leaf, `remove` on a read-only iterator).
class UnsupportedOperationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// An argument outside what an operation accepts. Its message may quote the argument, which can
// hold U+0000, where `what()` ends; `message()` is the whole text.
class IllegalArgumentError : public std::invalid_argument {
 public:
  explicit IllegalArgumentError(const std::string& message) : std::invalid_argument(message), message_(message) {}
  explicit IllegalArgumentError(const char* message) : IllegalArgumentError(std::string(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// A cursor asked for an element past its end.
class NoSuchElementError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

}  // namespace vyl::core::util
