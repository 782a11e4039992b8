// Folding repeated frame cycles and writing frames: source line, carets, "at" line, boxes.
#include "core/runtime/stack_trace_renderer.h"

#include <algorithm>

#include "core/runtime/stack_trace_text.h"
#include "core/util/ansi_string_builder.h"
#include "core/util/syntax_highlighter.h"

namespace vyl::core::runtime {

using util::AnsiStringBuilder;
using Code = AnsiStringBuilder::AnsiCode;

namespace {

// The lines as they may be written. They are nearly always unchanged, and then the frame's own
// lines are kept rather than copied.
SourceLines sanitizedLines(const SourceLines& lines) {
  // Cheap test that spares most lines the full sanitizing: only printable ASCII without a trailing
  // space passes. A tab, a control character or any byte of a multi-byte character fails it, which
  // does not mean the line changes, only that it must be compared with its sanitized form.
  auto isPlain = [](std::string_view line) {
    if (!line.empty() && line.back() == ' ') return false;
    return std::all_of(line.begin(), line.end(), [](char c) {
      auto u = static_cast<unsigned char>(c);
      return u >= 0x20 && u < 0x7F;
    });
  };
  bool unchanged = std::all_of(lines.begin(), lines.end(), [&](std::string_view line) {
    return isPlain(line) || ReportText::sanitizeSourceLine(line) == line;
  });
  if (unchanged) return lines;
  // One changed line is enough to rebuild the whole list, so the order and number of lines stay as
  // they were.
  std::vector<std::string> sanitized;
  sanitized.reserve(lines.size());
  for (std::string_view line : lines) sanitized.push_back(ReportText::sanitizeSourceLine(line));
  return sanitized;
}

}  // namespace

StackTraceRenderer::StackTraceRenderer(StackFrameTransformer frameTransformer)
    : frameTransformer_(std::move(frameTransformer)) {}

// Folding: stack_trace_folding.cpp.

// --- writing ---

void StackTraceRenderer::render(const std::vector<StackFrame>& frames, const std::optional<std::string>& hint,
                                const ReportTextBuilder& hintBuilder, AnsiStringBuilder& out,
                                bool forExpressionInput) const {
  doRender(compressFrames(frames), hint, hintBuilder, out, "", true, forExpressionInput);
}

// Walks the folded trace and calls itself for the contents of a loop, with a longer margin when
// the loop gets a box. `first` stays true until the first element has been written; it suppresses
// the separator line above that element and makes the hint appear exactly once.
void StackTraceRenderer::doRender(const std::vector<Element>& elements, const std::optional<std::string>& hint,
                                  const ReportTextBuilder& hintBuilder, AnsiStringBuilder& out,
                                  const std::string& leftMargin, bool isFirstElement, bool forExpressionInput) const {
  bool first = isFirstElement;
  static const ReportTextBuilder noHintBuilder;
  for (const Element& element : elements) {
    // A cycle that occurs once needs no box, so its elements are written in place at the same
    // margin. The nested call gets neither hint nor builder; the hint is written below, after it
    // returns.
    if (element.isLoop() && element.count == 1) {
      doRender(element.frames, std::nullopt, noHintBuilder, out, leftMargin, first, forExpressionInput);
    } else if (element.isLoop()) {
      // The separator carries the margin, so the left edges of enclosing boxes run on through it.
      if (!first) {
        out.append(Code::YELLOW, leftMargin);
        out.append('\n');
      }
      out.append(Code::YELLOW, leftMargin);
      out.append(Code::YELLOW, "┌─ ");
      out.append(Code::MAGENTA, static_cast<int64_t>(element.count));
      out.append(" repetitions of:\n");
      // Each level of nesting adds one bar: a box inside a box writes its frames behind "│ │ ".
      std::string innerMargin = leftMargin + "│ ";
      doRender(element.frames, std::nullopt, noHintBuilder, out, innerMargin, first, forExpressionInput);
      // When the trace opens with a box, the hint goes inside it, after the whole cycle and before
      // the closing edge. Clearing `first` here keeps the check at the end of the loop body from
      // writing it again.
      if (first) {
        renderHint(hint, hintBuilder, out, innerMargin);
        first = false;
      }
      out.append(Code::YELLOW, leftMargin + "└─");
      out.append('\n');
    } else {
      if (!first) {
        out.append(Code::YELLOW, leftMargin);
        out.append('\n');
      }
      renderFrame(element.frame, out, leftMargin, forExpressionInput);
    }
    if (first) {
      renderHint(hint, hintBuilder, out, leftMargin);
      first = false;
    }
  }
}

void StackTraceRenderer::renderFrame(const StackFrame& frame, AnsiStringBuilder& out, const std::string& leftMargin,
                                     bool forExpressionInput) const {
  // Outside text is made harmless before the trusted transformer adds escapes of its own.
  StackFrame safe = frame;
  safe.moduleUri = ReportText::escapeUriControls(safe.moduleUri);
  if (safe.memberName) safe.memberName = ReportText::replaceControls(*safe.memberName);
  safe.sourceLines = sanitizedLines(frame.sourceLines);
  StackFrame shown = frameTransformer_ ? frameTransformer_(safe) : safe;
  renderSourceLine(shown, out, leftMargin, forExpressionInput);
  renderSourceLocation(shown, out, leftMargin);
}

void StackTraceRenderer::renderSourceLine(const StackFrame& frame, AnsiStringBuilder& out,
                                          const std::string& leftMargin, bool forExpressionInput) {
  std::string_view raw = frame.sourceLines.empty() ? std::string_view() : frame.sourceLines.front();
  // Counted before trimming, because the frame's columns refer to the untrimmed line.
  int32_t lead = ReportText::countLeadingWhitespace(raw);
  std::string_view line = ReportText::trimWhitespace(raw);
  int32_t prefix = 0;
  // The prefix is plain ASCII, so its size in bytes is also its width in columns: 23. An
  // expression starting at column 24 of an unindented line is thus shown from column 1.
  if (forExpressionInput && line.starts_with(kReplExpressionPrefix)) {
    line.remove_prefix(kReplExpressionPrefix.size());
    prefix = static_cast<int32_t>(kReplExpressionPrefix.size());
  }
  // With an indentation of 4 and no prefix, a span from column 9 to 12 becomes 5 to 8. A span that
  // ends on a later line is marked up to the end of this one, since only the first line is shown.
  int32_t startColumn = frame.startColumn - lead - prefix;
  int32_t endColumn = frame.startLine == frame.endLine ? frame.endColumn - lead - prefix
                                                       : ReportText::utf16Length(line);
  std::string number = std::to_string(frame.startLine) + " | ";

  out.append(Code::YELLOW, leftMargin);
  out.append(Code::FAINT, number);
  util::SyntaxHighlighter::writeTo(out, line);
  out.append('\n');

  // A frame from a transformer may start inside the trimmed indentation or end before it
  // starts: the carets then stand at the line's first character, at least one of them.
  // The carets follow the line as a terminal shows it: a tab before the span is repeated, and a
  // wide character takes two columns, so they stand under the span in any script.
  startColumn = std::max(startColumn, 1);
  int32_t carets = std::max(ReportText::displayColumns(line, startColumn, endColumn), 1);
  out.append(Code::YELLOW, leftMargin);
  out.append(std::string(number.size(), ' ') + ReportText::alignTo(line, startColumn));
  out.append(Code::RED, std::string(static_cast<size_t>(carets), '^'));
  out.append('\n');
}

void StackTraceRenderer::renderSourceLocation(const StackFrame& frame, AnsiStringBuilder& out,
                                              const std::string& leftMargin) {
  out.append(Code::YELLOW, leftMargin);
  out.append(Code::FAINT, [&] {
    out.append("at ");
    out.append(frame.memberName ? *frame.memberName : std::string("<unknown>"));
    out.append(" (");
    out.appendUntrusted(frame.moduleUri);
    out.append(")\n");
  });
}

void StackTraceRenderer::renderHint(const std::optional<std::string>& hint, const ReportTextBuilder& hintBuilder,
                                    AnsiStringBuilder& out, const std::string& leftMargin) {
  // With neither hint nor builder not even the blank line is written; the nested calls of
  // `doRender` rely on this.
  if (!hint && !hintBuilder) return;
  out.append('\n');
  out.append(Code::YELLOW, leftMargin);
  out.append(Code::YELLOW, [&] {
    // A given hint takes precedence, and the builder is then not called.
    if (hint) {
      out.append(*hint);
    } else {
      hintBuilder(out, true);
    }
  });
  out.append('\n');
}

}  // namespace vyl::core::runtime
