// Code points over UTF-16 units: a high surrogate directly followed by a low surrogate is one
// code point, every other unit (an unpaired surrogate included) is one of its own. Counts are
// 64-bit and never narrowed, so a count beyond the text behaves as any count past its end.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/runtime/vm_string.h"

namespace vyl::core::stdlib::base::code_points {

inline bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The number of units of the code point that starts at `i` (1 or 2).
inline int32_t widthAt(std::u16string_view s, size_t i) {
  return isHigh(s[i]) && i + 1 < s.size() && isLow(s[i + 1]) ? 2 : 1;
}
// The number of units of the code point that ends at `i` (1 or 2).
inline int32_t widthBefore(std::u16string_view s, size_t i) {
  return isLow(s[i - 1]) && i >= 2 && isHigh(s[i - 2]) ? 2 : 1;
}

inline int64_t count(std::u16string_view s) {
  int64_t n = 0;
  for (size_t i = 0; i < s.size(); i += static_cast<size_t>(widthAt(s, i))) ++n;
  return n;
}
// The number of code points before the unit offset `end`; a pair that `end` splits counts its
// high half as one.
inline int64_t countBefore(std::u16string_view s, size_t end) {
  int64_t n = 0;
  for (size_t i = 0; i < end; i += static_cast<size_t>(widthAt(s, i))) ++n;
  return n;
}

// The unit offset reached by stepping over `n` code points from `start`; -1 when the text ends
// first or `n` is negative. 0 steps give `start`, even at the end.
inline int32_t forward(std::u16string_view s, int64_t n, int32_t start) {
  if (n < 0) return -1;
  size_t i = static_cast<size_t>(start);
  for (; n > 0; --n) {
    if (i >= s.size()) return -1;
    i += static_cast<size_t>(widthAt(s, i));
  }
  return static_cast<int32_t>(i);
}
// The unit offset reached by stepping back over `n` code points from the end; -1 when the start
// comes first or `n` is negative.
inline int32_t backward(std::u16string_view s, int64_t n) {
  if (n < 0) return -1;
  size_t i = s.size();
  for (; n > 0; --n) {
    if (i == 0) return -1;
    i -= static_cast<size_t>(widthBefore(s, i));
  }
  return static_cast<int32_t>(i);
}

// The same steps over a string, which go by the string's own code-point positions: at once for
// a text without surrogates, through its table for a long one with them. Index loops over a
// long text would otherwise walk it anew at every read.
inline int32_t forward(const runtime::VmString& string, int64_t n, int32_t start) {
  if (start == 0) return string.offsetOfCodePoint(n);
  if (n < 0) return -1;
  if (static_cast<uint32_t>(start) >= string.length()) return n == 0 ? start : -1;
  const int64_t before = string.codePointsBefore(static_cast<uint32_t>(start));
  // A start between the halves of a pair is no position of the string's own: walk from there.
  if (string.offsetOfCodePoint(before) != start) return forward(string.view(), n, start);
  if (n > INT64_MAX - before) return -1;
  return string.offsetOfCodePoint(before + n);
}
inline int32_t backward(const runtime::VmString& string, int64_t n) {
  if (n < 0) return -1;
  const uint32_t length = string.length();
  if (string.hasNoSurrogates()) return static_cast<uint64_t>(n) <= length ? static_cast<int32_t>(length - n) : -1;
  // A few code points from the end are stepped over from there.
  if (n < runtime::VmString::kIndexedLength) return backward(string.view(), n);
  // The count of a long text through its table (which the count of `length` alone does not build).
  const int64_t count = string.codePointsBefore(length);
  return n > count ? -1 : string.offsetOfCodePoint(count - n);
}

}  // namespace vyl::core::stdlib::base::code_points
