// `VmValueRenderer`: short language-like text of any value, for messages, reports and `toString`.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/runtime/value.h"

namespace vyl::core::runtime {

// Two layouts: single-line (members separated by "; ") and multi-line (one member per line,
// indented by two blanks per level). A length limit cuts a longer text to exactly the limit,
// its last three characters "..." (lengths count UTF-16 units). The text is meant for people,
// not to be read back. A renderer is immutable: every render keeps its state to itself, so
// one renderer may serve any number of threads.
class VmValueRenderer {
 public:
  static constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

  // What a text longer than the limit becomes: cut and marked (a text for people), or the
  // evaluation error for a string too long (a text that must be whole: `toString` of a value
  // shared many times over must not answer with the first two gigabytes of its text).
  enum class AtLimit { Cut, Fail };

  // The limit must be at least 3 (std::invalid_argument otherwise).
  static VmValueRenderer singleLine(int32_t lengthLimit, AtLimit atLimit = AtLimit::Cut);
  static VmValueRenderer multiLine(int32_t lengthLimit, AtLimit atLimit = AtLimit::Cut);

  std::u16string render(const Value& value) const;
  // Appends the text to `out`; the limit counts from what `out` held before.
  void render(const Value& value, std::u16string& out) const;
  std::string renderUtf8(const Value& value) const;
  // For error reports: the text, or "?" (the mark of a value that is not computed) when writing
  // the value fails. Writing can run members (a map re-hashes its object keys), and these may be
  // the very failure that the report is about.
  // Its string literals write an unpaired surrogate as its escape, as `renderUtf8` does, since
  // a report reaches the user as UTF-8.
  std::u16string renderForReport(const Value& value) const;
  // Puts a visible character in place of each terminal control of a text bound for a terminal
  // (U+2400 and on for C0 controls and DEL, U+FFFD for C1 controls); tabs stay, and line feeds
  // with `keepLineFeeds` (the line breaks of a multi-line layout).
  static void showControls(std::u16string& text, bool keepLineFeeds);

  int32_t lengthLimit() const { return lengthLimit_; }
  bool isMultiLine() const { return !indent_.empty(); }

 private:
  class Visitor;

  // `forUtf8`: the text will be written as UTF-8, so an unpaired surrogate in a string literal
  // is written as its escape, which reads back as the same string.
  void render(const Value& value, std::u16string& out, bool forUtf8) const;

  VmValueRenderer(std::u16string_view leadingOrTrailingNewline, std::u16string_view interiorNewline,
                  std::u16string_view indent, int32_t lengthLimit, AtLimit atLimit);

  std::u16string_view leadingOrTrailingNewline_;
  std::u16string_view interiorNewline_;
  std::u16string_view indent_;
  int32_t lengthLimit_;
  AtLimit atLimit_;
};

// Writes `text` as a single-line string literal of the language: double quotes, with `\t`,
// `\n`, `\r`, `\"` and `\\` escaped and everything else as it is. Stops early (the literal
// unfinished) once `out` has reached `stopAt` units, for callers that cut the text anyway.
// With `escapeUnpairedSurrogates`, a surrogate that is not half of a pair is written as its
// escape (a backslash, "u" and the unit in braces), for a text that will be written as UTF-8.
void appendSingleLineStringLiteral(std::u16string& out, std::u16string_view text,
                                   size_t stopAt = std::u16string::npos, bool escapeUnpairedSurrogates = false);

}  // namespace vyl::core::runtime
