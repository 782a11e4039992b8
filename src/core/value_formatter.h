// `ValueFormatter`: writes a String value as a string literal of the language that reads back as the same string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vyl::core::util {
class TextSink;
}

namespace vyl::core {

// Two switches, fixed at construction: multi-line literals for strings that hold a line feed,
// and custom "#" delimiters in place of escaped quotes and backslashes. The output is UTF-8
// (renderers) or UTF-16 (messages); code units are processed one by one, a surrogate pair
// passes through as its two units (an unpaired surrogate is "?" in UTF-8).
class ValueFormatter {
 public:
  ValueFormatter(bool useMultilineStrings, bool useCustomStringDelimiters)
      : useMultilineStrings_(useMultilineStrings), useCustomStringDelimiters_(useCustomStringDelimiters) {}

  // Both switches off: a single-line literal in double quotes with the language's escapes.
  static const ValueFormatter& basic();
  // Single-line, custom delimiters when the text needs them (the text form of `Regex`).
  static const ValueFormatter& forRegex();

  // What one pass over a string finds: the number of "#" that a single-line and a multi-line
  // literal need, and whether the string holds a line feed.
  struct StringFacts {
    int32_t singleLinePoundCount = 0;
    int32_t multilinePoundCount = 0;
    bool isMultiline = false;
    static StringFacts gather(std::u16string_view value);
  };

  // Appends the literal; `lineIndent` starts every line of a multi-line literal after the first.
  void formatStringValue(std::u16string_view value, std::string_view lineIndent, std::string& out) const;
  // The same with the line indent in two parts, `lineIndent` then `extraIndent`: a renderer
  // that writes a value one level deeper need not build the deeper indent for every string.
  void formatStringValue(std::u16string_view value, std::string_view lineIndent, std::string_view extraIndent,
                         std::string& out) const;
  void formatStringValue(std::u16string_view value, std::string_view lineIndent, std::string_view extraIndent,
                         util::TextSink& out) const;
  void formatStringValue(std::u16string_view value, std::u16string_view lineIndent, std::u16string& out) const;
  std::u16string formatStringValue(std::u16string_view value, std::u16string_view lineIndent) const;

  bool useMultilineStrings() const { return useMultilineStrings_; }
  bool useCustomStringDelimiters() const { return useCustomStringDelimiters_; }

 private:
  template <class Out, class Indent>
  void format(std::u16string_view value, Indent lineIndent, Indent extraIndent, Out& out) const;

  bool useMultilineStrings_;
  bool useCustomStringDelimiters_;
};

}  // namespace vyl::core
