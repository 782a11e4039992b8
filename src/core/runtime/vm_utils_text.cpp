// The text helpers of `VmUtils`: doc comments, code-point offsets, leading whitespace, string builders, decimal formats.
#include <charconv>
#include <cmath>
#include <vector>

#include "core/runtime/vm_string.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::runtime {

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\f'; }

// The length of a match of "(?:^|\n|\r\n?)[ \t\f]*///[ \t\f]?" starting at `at`, or 0.
size_t markerAt(std::u16string_view text, size_t at) {
  // Takes the index just after a line break and returns the index where the marker ends. Zero can
  // mean "no match" because a real match ends at 3 or later.
  auto rest = [&](size_t i) -> size_t {
    while (i < text.size() && isBlank(text[i])) ++i;
    if (text.substr(i, 3) != u"///") return 0;
    i += 3;
    // At most one blank after the slashes is dropped, so further indentation stays in the
    // comment's text.
    if (i < text.size() && isBlank(text[i])) ++i;
    return i;
  };
  if (at == 0)
    if (size_t end = rest(0)) return end;
  if (at < text.size() && text[at] == u'\n')
    if (size_t end = rest(at + 1)) return end - at;
  if (at < text.size() && text[at] == u'\r') {
    // A CR LF pair is one break: for "\r\n/// a" at 0 the match is 2 + 3 + 1 = 6 units long.
    size_t after = at + 1 < text.size() && text[at + 1] == u'\n' ? at + 2 : at + 1;
    if (size_t end = rest(after)) return end - at;
  }
  return 0;
}

// The Unicode space, line and paragraph separators without the no-break spaces, and the
// ASCII controls that separate text.
bool isLeadingWhitespace(char16_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
  switch (c) {
    case 0x1680: case 0x2028: case 0x2029: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A && c != 0x2007;
  }
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Strips the markers and joins the sections with line feeds, so "/// a\n  /// b" becomes "a\nb".
// No sections gives `nullopt`, which stays distinct from an empty comment.
std::optional<std::u16string> VmUtils::exportDocComment(const std::vector<SourceSection>& docComment) {
  if (docComment.empty()) return std::nullopt;
  std::u16string result;
  for (size_t s = 0; s < docComment.size(); ++s) {
    if (s > 0) result += u'\n';
    std::u16string_view text = docComment[s].characters();
    bool first = true;
    size_t copied = 0;
    // `copied` marks the end of the last marker, and text from there on has not been appended yet.
    // `i` moves one unit at a time until a marker matches.
    for (size_t i = 0; i < text.size() || i == 0;) {
      size_t length = markerAt(text, i);
      if (length == 0) {
        if (i >= text.size()) break;
        ++i;
        continue;
      }
      result.append(text.substr(copied, i - copied));
      // The match swallowed the line break before the marker, so one line feed is put back,
      // whatever the break was. The section's first marker gets none.
      if (!first) result += u'\n';
      first = false;
      i += length;
      copied = i;
    }
    result.append(text.substr(copied));
  }
  return result;
}

// A surrogate pair counts as one code point and so does an unpaired surrogate. In "a😀b" from 0, a
// count of 2 gives offset 3. If the text ends before the count is used up, or the count is
// negative, the result is -1.
int32_t VmUtils::codePointOffsetToCharOffset(std::u16string_view s, int64_t count, int32_t start) {
  size_t index = static_cast<size_t>(start);
  int64_t remaining = count;
  while (index < s.size() && remaining > 0) {
    char16_t c = s[index++];
    if (isHighSurrogate(c) && index < s.size() && isLowSurrogate(s[index])) ++index;
    --remaining;
  }
  return remaining == 0 ? static_cast<int32_t>(index) : -1;
}

// Mirrors the forward walk: in "a😀b" a count of 2 steps over "b" and the whole pair to give offset
// 1. Stepping back only onto a high surrogate keeps the result from splitting a pair.
int32_t VmUtils::codePointOffsetFromEndToCharOffset(std::u16string_view s, int64_t count) {
  size_t index = s.size();
  int64_t remaining = count;
  while (index > 0 && remaining > 0) {
    --index;
    if (isLowSurrogate(s[index]) && index > 0 && isHighSurrogate(s[index - 1])) --index;
    --remaining;
  }
  return remaining == 0 ? static_cast<int32_t>(index) : -1;
}

// Every accepted character is a single UTF-16 unit, so the result is both a char offset and a
// code-point count.
int32_t VmUtils::countLeadingWhitespace(std::u16string_view s) {
  size_t n = 0;
  while (n < s.size() && isLeadingWhitespace(s[n])) ++n;
  return static_cast<int32_t>(n);
}

Ref<VmString> VmUtils::concat(const VmString& a, const VmString& b) { return VmString::join(a, b); }

Ref<VmString> VmUtils::builderToString(const std::u16string& builder) { return VmString::create(builder); }

std::string VmUtils::DecimalFormat::format(double value) const {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-\u221e" : "\u221e";
  // `to_chars` with a precision rounds the exact binary value, ties to even; the longest
  // result is the 309 integer digits of the largest double and the fraction.
  std::vector<char> buffer(330 + static_cast<size_t>(fractionDigits_));
  // The 330 characters besides the fraction leave room for the 309 digits, a sign and the point.
  // `to_chars` writes no terminator, so the string is built from the `end` pointer.
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                 fractionDigits_);
  if (ec != std::errc()) throw VmExceptionBuilder().bug("A decimal number does not fit its buffer.").build();
  return std::string(buffer.data(), end);
}

std::string VmUtils::DecimalFormat::format(int64_t value) const {
  std::string s = std::to_string(value);
  // The integer never passes through a double, so large values keep all their digits. With two
  // fraction digits 7 becomes "7.00"; with none, no point is written.
  if (fractionDigits_ > 0) s += "." + std::string(static_cast<size_t>(fractionDigits_), '0');
  return s;
}

}  // namespace vyl::core::runtime
