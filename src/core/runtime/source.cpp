// Line and column arithmetic over a source text.
#include "core/runtime/source.h"

#include <algorithm>

namespace vyl::core::runtime {

Source::Source(std::string name, std::string uri, std::u16string text, bool isInternal)
    : HeapObject(HeapKind::Internal),
      name_(std::move(name)),
      uri_(std::move(uri)),
      ownText_(std::move(text)),
      text_(ownText_),
      isInternal_(isInternal) {}

Source::Source(std::string name, std::string uri, std::u16string_view text, bool isInternal, Unowned)
    : HeapObject(HeapKind::Internal), name_(std::move(name)), uri_(std::move(uri)), text_(text), isInternal_(isInternal) {}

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
  int32_t end = line < static_cast<int32_t>(lineStarts_.size()) ? lineStarts_[line] - 1
                                                                 : static_cast<int32_t>(text_.size());
  return text_.substr(start, end - start);
}

}  // namespace vyl::core::runtime
