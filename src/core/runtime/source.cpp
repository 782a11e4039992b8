// Line and column arithmetic over a source text.
#include "core/runtime/source.h"

#include <algorithm>

#include "core/runtime/vm_string.h"

namespace vyl::core::runtime {

// `text_` is a view into this object's own `ownText_`, so `ownText_` must stay declared before it:
// members are initialised in declaration order.
Source::Source(std::string name, std::string uri, std::u16string text, bool isInternal)
    : HeapObject(HeapKind::Internal),
      name_(std::move(name)),
      uri_(std::move(uri)),
      ownText_(std::move(text)),
      text_(ownText_),
      isInternal_(isInternal) {}

// `ownText_` stays empty; `text_` points straight at the caller's characters.
Source::Source(std::string name, std::string uri, std::u16string_view text, bool isInternal, Unowned)
    : HeapObject(HeapKind::Internal), name_(std::move(name)), uri_(std::move(uri)), text_(text), isInternal_(isInternal) {}

// Built on first use. Offset 0 is entered even for an empty text, so an empty vector can only mean
// "not built yet". For "ab\ncd" the starts are 0 and 3.
void Source::computeLineStarts() const {
  if (!lineStarts_.empty()) return;
  lineStarts_.push_back(0);
  for (size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == u'\n') lineStarts_.push_back(static_cast<int32_t>(i + 1));
  }
}

int32_t Source::lineCount() const {
  computeLineStarts();
  return static_cast<int32_t>(lineStarts_.size());
}

int32_t Source::lineNumber(int32_t offset) const {
  computeLineStarts();
  auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  return static_cast<int32_t>(it - lineStarts_.begin());
}

int32_t Source::columnNumber(int32_t offset) const {
  return offset - lineStartOffset(lineNumber(offset)) + 1;
}

// Out-of-range lines are clamped: below 1 to offset 0, past the last to the text's end.
int32_t Source::lineStartOffset(int32_t line) const {
  computeLineStarts();
  if (line < 1) return 0;
  if (line > static_cast<int32_t>(lineStarts_.size())) return static_cast<int32_t>(text_.size());
  return lineStarts_[line - 1];
}

std::u16string_view Source::lineText(int32_t line) const {
  computeLineStarts();
  if (line < 1 || line > static_cast<int32_t>(lineStarts_.size())) return {};
  int32_t start = lineStarts_[line - 1];
  // The next line's start less one leaves out the LF; a CR before it stays in the line.
  int32_t end = line < static_cast<int32_t>(lineStarts_.size()) ? lineStarts_[line] - 1
                                                                 : static_cast<int32_t>(text_.size());
  return text_.substr(start, end - start);
}

const std::shared_ptr<const SourceLines::Table>& Source::frameLines() const {
  if (!frameLines_) {
    auto table = std::make_shared<SourceLines::Table>();
    int32_t lines = lineCount();
    table->text.reserve(text_.size());
    table->starts.reserve(static_cast<size_t>(lines) + 1);
    for (int32_t line = 1; line <= lines; ++line) {
      appendUtf16AsUtf8(table->text, lineText(line));
      // Records where this line ends and the next begins, in UTF-8 bytes: "ab\ncd" is stored as
      // "abcd", pushing 2 and then 4.
      table->starts.push_back(table->text.size());
    }
    table->text.shrink_to_fit();
    frameLines_ = std::move(table);
  }
  return frameLines_;
}

}  // namespace vyl::core::runtime
