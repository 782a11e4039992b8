// `Logger`: where `trace()` output and the evaluator's warnings go.
#pragma once

#include <string>

#include "core/stack_frame.h"

namespace vyl::core {

class Logger {
 public:
  virtual ~Logger() = default;
  // The output of a `trace()` expression; `frame` is where the expression stands.
  virtual void trace(const std::string& message, const StackFrame& frame) = 0;
  // A warning about the code at `frame`.
  virtual void warn(const std::string& message, const StackFrame& frame) = 0;
};

}  // namespace vyl::core
