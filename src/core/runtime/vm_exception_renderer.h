// `VmExceptionRenderer`: an evaluation error as the report the user reads.
#pragma once

#include <string>

#include "core/runtime/vm_exception.h"

namespace vyl::core::util {
class AnsiStringBuilder;
}

namespace vyl::core::runtime {

class StackTraceRenderer;

// Heading, message, cause, program values, then the frames with the hint after the first
// one (or the hint alone when there are no frames). Internal errors get a report that asks
// for an issue. Every line ends with a single line feed; colour codes appear only with colour.
// Immutable: one renderer serves any number of renders.
class VmExceptionRenderer {
 public:
  static constexpr const char* kHeading = "–– Vyl Error ––";
  static constexpr const char* kIssueTrackerUrl = "https://github.com/vyl-lang/vyl/issues/new";

  // Without a stack-trace renderer neither frames nor hint are written. `withPowerAssertions`
  // is handed to the error's message builder (and hint builder, when this renderer runs it).
  VmExceptionRenderer(const StackTraceRenderer* stackTraceRenderer, bool color, bool withPowerAssertions)
      : stackTraceRenderer_(stackTraceRenderer), color_(color), withPowerAssertions_(withPowerAssertions) {}

  std::string render(const VmException& exception) const;
  void render(const VmException& exception, util::AnsiStringBuilder& out) const;
  void renderException(const VmException& exception, util::AnsiStringBuilder& out, bool withHeader) const;
  void renderBugException(const VmException& exception, util::AnsiStringBuilder& out) const;

 private:
  const StackTraceRenderer* stackTraceRenderer_;
  bool color_;
  bool withPowerAssertions_;
};

}  // namespace vyl::core::runtime
