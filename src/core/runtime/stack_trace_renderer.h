// `StackTraceRenderer`: the frame section of an error report, with repeated cycles folded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/vm_exception.h"
#include "core/stack_frame.h"
#include "core/stack_frame_transformer.h"

namespace vyl::core::util {
class AnsiStringBuilder;
}

namespace vyl::core::runtime {

// Every frame is written as its numbered, syntax-coloured first source line, a caret line
// under the failing span and an "at" line naming the member and module; the hint follows the
// first frame. A cycle of frames that repeats is written once, in a box with its count.
class StackTraceRenderer {
 public:
  // One element of a folded trace: a frame, or (`count` > 0) a cycle of elements repeated.
  struct Element {
    StackFrame frame;
    std::vector<Element> frames;
    int32_t count = 0;

    bool isLoop() const { return count > 0; }
    static Element loop(std::vector<Element> frames, int32_t count) {
      Element e;
      e.frames = std::move(frames);
      e.count = count;
      return e;
    }
    bool operator==(const Element&) const = default;
  };

  // The REPL evaluates an expression input as a property of this name.
  static constexpr std::string_view kReplExpressionPrefix = "`THE REPL TEXT EXPR` = ";

  // An empty transformer leaves frames unchanged.
  explicit StackTraceRenderer(StackFrameTransformer frameTransformer);

  // Folds `frames` (innermost first) and writes them; the hint is `hint` when present, else
  // what `hintBuilder` writes.
  void render(const std::vector<StackFrame>& frames, const std::optional<std::string>& hint,
              const ReportTextBuilder& hintBuilder, util::AnsiStringBuilder& out, bool forExpressionInput) const;

  // The trace with each repeated cycle as one loop element; no frame is lost.
  static std::vector<Element> compressFrames(const std::vector<StackFrame>& frames);

 private:
  struct RenderContext;

  void doRender(const std::vector<Element>& elements, const std::optional<std::string>& hint,
                const ReportTextBuilder& hintBuilder, util::AnsiStringBuilder& out, const std::string& leftMargin,
                bool isFirstElement, bool forExpressionInput) const;
  void renderFrame(const StackFrame& frame, util::AnsiStringBuilder& out, const std::string& leftMargin,
                   bool forExpressionInput) const;
  static void renderSourceLine(const StackFrame& frame, util::AnsiStringBuilder& out, const std::string& leftMargin,
                               bool forExpressionInput);
  static void renderSourceLocation(const StackFrame& frame, util::AnsiStringBuilder& out,
                                   const std::string& leftMargin);
  static void renderHint(const std::optional<std::string>& hint, const ReportTextBuilder& hintBuilder,
                         util::AnsiStringBuilder& out, const std::string& leftMargin);

  StackFrameTransformer frameTransformer_;
};

}  // namespace vyl::core::runtime
