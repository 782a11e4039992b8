// Appending UTF-16 text to a UTF-8 byte buffer, with a bulk path for ASCII runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vyl::core::util {

inline bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Appends `n` units that are all below 0x80 as one byte each.
inline void appendAsciiUnits(std::string& out, const char16_t* units, size_t n) {
  if (n == 0) return;
  size_t old = out.size();
  out.resize(old + n);
  char* d = out.data() + old;
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<char>(units[i]);
}

// Appends one code point (not a surrogate) in UTF-8.
inline void appendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    char b[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 2);
  } else if (c < 0x10000) {
    char b[3] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 3);
  } else {
    char b[4] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                 static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(b, 4);
  }
}

// Appends the non-ASCII unit at `text[i]` (a surrogate pair as one code point) and returns the
// index after it. An unpaired surrogate has no UTF-8 form and is written as "?", the system's
// rule for the UTF-8 form of a String.
inline size_t appendNonAsciiUnit(std::string& out, std::u16string_view text, size_t i) {
  char16_t c = text[i];
  if (!isSurrogate(c)) {
    appendCodePoint(out, c);
    return i + 1;
  }
  if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
    appendCodePoint(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
    return i + 2;
  }
  out.push_back('?');
  return i + 1;
}

// Appends the whole text in UTF-8.
void appendUtf8(std::string& out, std::u16string_view text);

// The text in UTF-8.
std::string toUtf8(std::u16string_view text);

// Decodes UTF-8 (malformed sequences become U+FFFD); for texts that arrive as UTF-8.
std::u16string fromUtf8(std::string_view utf8);

// The number of UTF-16 units that the UTF-8 bytes stand for (each byte that starts a sequence
// counts one, a four-byte sequence two).
size_t utf16LengthOfUtf8(std::string_view utf8);

}  // namespace vyl::core::util
