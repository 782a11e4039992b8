// `Exceptions`: the root cause of any error, and the parts of an error that reports show.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace vyl::core::util {

struct Exceptions {
  // The last error of the cause chain (the error itself when it has no cause). Causes are
  // followed through evaluation errors, exported errors and nested exceptions.
  static std::exception_ptr getRootCause(std::exception_ptr e);
  // The message of the root cause, or "(unknown reason)" when it has none.
  static std::string getRootReason(std::exception_ptr e);

  // The cause of one error, or null.
  static std::exception_ptr getCause(std::exception_ptr e);
  // The error's message; absent when it has none (an empty text counts as none).
  static std::optional<std::string> getMessage(std::exception_ptr e);
  // The error's class name without namespaces ("runtime_error", "VmEvalException").
  static std::string getSimpleTypeName(std::exception_ptr e);
};

}  // namespace vyl::core::util
