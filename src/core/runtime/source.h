// A source text (a module, an expression, a REPL input) and sections of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/heap_object.h"
#include "core/stack_frame.h"

namespace vyl::core::runtime {

// Offsets and lengths count UTF-16 units; lines are separated by LF only and count from 1,
// columns count from 1.
class Source final : public HeapObject {
 public:
  Source(std::string name, std::string uri, std::u16string text, bool isInternal = false);
  // A source over text that outlives every source (the standard library's, decoded once per
  // process): not copied.
  struct Unowned {};
  Source(std::string name, std::string uri, std::u16string_view text, bool isInternal, Unowned);

  const std::string& name() const { return name_; }  // as shown in reports
  const std::string& uri() const { return uri_; }
  std::u16string_view text() const { return text_; }
  // Sources of the standard library and other synthetic code, hidden from some reports.
  bool isInternal() const { return isInternal_; }

  int32_t lineCount() const;
  // The line (from 1) that holds the unit at `offset`; the end offset belongs to the last line.
  int32_t lineNumber(int32_t offset) const;
  int32_t columnNumber(int32_t offset) const;
  int32_t lineStartOffset(int32_t line) const;
  // The text of a line without its terminator.
  std::u16string_view lineText(int32_t line) const;
  // Every line as UTF-8, made when the first stack frame in this source is, and shared by all
  // the frames made here (which may outlive the source).
  const std::shared_ptr<const SourceLines::Table>& frameLines() const;

 private:
  void computeLineStarts() const;

  std::string name_;
  std::string uri_;
  std::u16string ownText_;
  std::u16string_view text_;  // `ownText_`, or the unowned text
  bool isInternal_;
  mutable std::vector<int32_t> lineStarts_;
  mutable std::shared_ptr<const SourceLines::Table> frameLines_;
};

// A range of a source. The unavailable section has no source; every node without a construct
// of its own carries it, so a section is never absent.
class SourceSection {
 public:
  SourceSection() = default;
  SourceSection(Source* source, int32_t charIndex, int32_t length)
      : source_(source), charIndex_(charIndex), length_(length) {}
  static SourceSection unavailable() { return SourceSection(); }

  bool isAvailable() const { return source_.get() != nullptr; }
  Source* source() const { return source_.get(); }
  int32_t charIndex() const { return charIndex_; }
  int32_t charLength() const { return length_; }
  int32_t charEndIndex() const { return charIndex_ + length_; }
  // Lines and columns count from 1; the unavailable section, which has no text to count in (the
  // REPL module's class, say), stands at line 1, column 1.
  int32_t startLine() const { return isAvailable() ? source_->lineNumber(charIndex_) : 1; }
  int32_t startColumn() const { return isAvailable() ? source_->columnNumber(charIndex_) : 1; }
  // The line and column of the last unit of the section (of its start when it is empty).
  int32_t endLine() const {
    return isAvailable() ? source_->lineNumber(length_ > 0 ? charEndIndex() - 1 : charIndex_) : 1;
  }
  int32_t endColumn() const {
    return isAvailable() ? source_->columnNumber(length_ > 0 ? charEndIndex() - 1 : charIndex_) : 1;
  }
  std::u16string_view characters() const {
    return isAvailable() ? source_->text().substr(charIndex_, length_) : std::u16string_view();
  }

  bool operator==(const SourceSection& o) const {
    return source_.get() == o.source_.get() && charIndex_ == o.charIndex_ && length_ == o.length_;
  }

 private:
  Ref<Source> source_;
  int32_t charIndex_ = 0;
  int32_t length_ = 0;
};

}  // namespace vyl::core::runtime
