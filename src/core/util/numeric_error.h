// `NumericError`: the evaluation error that the numeric helpers raise (message key and arguments).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "core/runtime/vm_exception.h"

namespace vyl::core::util {

// An evaluation error found by a numeric helper, such as an Int overflow: an evaluation error
// like any other, whose bundle key and arguments stay readable in their numeric form.
class NumericError : public runtime::VmException {
 public:
  using Argument = std::variant<int64_t, double, std::string>;

  NumericError(std::string key, std::vector<Argument> arguments);

  const std::string& key() const { return key_; }
  const std::vector<Argument>& arguments() const { return arguments_; }
  const char* what() const noexcept override { return key_.c_str(); }

 private:
  std::string key_;
  std::vector<Argument> arguments_;
};

// Every numeric helper raises its errors through this one function.
[[noreturn]] void raiseNumericError(std::string key, std::vector<NumericError::Argument> arguments = {});

// "integerOverflow": "Integer overflow."
[[noreturn]] void raiseIntegerOverflow();

}  // namespace vyl::core::util
