// The I/O failures of file, URL and archive access: `IoError` and its not-found kinds.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace vyl::core::util {

// A failed read or write of a file, archive, stream or connection. It may carry the failure
// that caused it.
class IoError : public std::runtime_error {
 public:
  explicit IoError(const std::string& message, std::exception_ptr cause = nullptr)
      : std::runtime_error(message), message_(message), cause_(std::move(cause)) {}
  std::exception_ptr cause() const { return cause_; }
  // The whole text: the peer of an external reader may put U+0000 in it, where `what()` ends.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  std::exception_ptr cause_;
};

// A file, module or resource that does not exist (a missing module-path entry, a triple-dot
// search that found nothing); the message is often empty.
class FileNotFoundError : public IoError {
 public:
  explicit FileNotFoundError(const std::string& message = {}) : IoError(message) {}
};

// A path that names no file when its real path is taken or it is opened; the message is the path.
class NoSuchFileError : public IoError {
 public:
  explicit NoSuchFileError(const std::string& path) : IoError(path) {}
};

// An I/O failure raised where only unchecked errors may pass (element tests of the module path);
// the original error is its cause.
class UncheckedIoError : public std::runtime_error {
 public:
  UncheckedIoError(const std::string& message, std::exception_ptr cause)
      : std::runtime_error(message), message_(message), cause_(std::move(cause)) {}
  std::exception_ptr cause() const { return cause_; }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  std::exception_ptr cause_;
};

}  // namespace vyl::core::util
