// Appending UTF-16 text to a UTF-8 byte buffer, with a bulk path for ASCII runs, and reading
// the sequences of UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vyl::core::util {

inline bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Whether the unit at `i` is a surrogate that is not half of a pair (a unit with no UTF-8 form).
inline bool isUnpairedSurrogateAt(std::u16string_view text, size_t i) {
  char16_t c = text[i];
  if (isHighSurrogate(c)) return !(i + 1 < text.size() && isLowSurrogate(text[i + 1]));
  return isLowSurrogate(c) && !(i > 0 && isHighSurrogate(text[i - 1]));
}

// The offset of the first surrogate that is not half of a pair, or npos when there is none.
inline size_t firstUnpairedSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (isSurrogate(text[i]) && isUnpairedSurrogateAt(text, i)) return i;
  }
  return std::u16string_view::npos;
}

// True when the text holds a surrogate that is not half of a pair.
inline bool hasUnpairedSurrogate(std::u16string_view text) {
  return firstUnpairedSurrogate(text) != std::u16string_view::npos;
}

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

// The UTF-8 sequence that starts at `s[p]`: the length of the longest prefix there that begins
// a well-formed sequence (at least one byte), and whether that prefix is a whole sequence. A
// malformed start so spans one maximal subpart, the unit that decoding replaces by one U+FFFD:
// a truncated sequence as a whole, an overlong form, an encoded surrogate or a code point past
// U+10FFFF byte by byte (their second byte already rules them out).
struct Utf8Prefix {
  size_t length;
  bool complete;
};

inline Utf8Prefix utf8Prefix(std::string_view s, size_t p) {
  auto b0 = static_cast<unsigned char>(s[p]);
  if (b0 < 0x80) return {1, true};
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  size_t i = 1;
  for (; i < need && p + i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[p + i]);
    if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
  }
  return {i, i == need};
}

// The length a UTF-8 sequence has by its first byte: 1 for ASCII and for a byte that starts no
// sequence, else 2, 3 or 4. Lenient: the bytes after it are not looked at.
inline size_t utf8SequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
}

// Calls `each(offset, length, cp)` for the characters of a UTF-8 text, read by their first bytes
// as `utf8SequenceLength` reads them, for texts that are measured rather than checked: a byte
// that starts no sequence, or a sequence cut short by the end of the text, is a character of one
// byte whose code point is that byte.
template <class F>
void forEachCodePoint(std::string_view utf8, F&& each) {
  for (size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    size_t length = utf8SequenceLength(lead);
    if (i + length > utf8.size()) length = 1;
    char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    each(i, length, cp);
    i += length;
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

// Appends the text in UTF-8 with `afterLineFeed` after each line feed, for a layout that starts
// every line of a text at an indentation. It stops at a unit that such a layout cannot carry
// as it is: a carriage return (read back as a line end), U+0000 or a surrogate that is not half
// of a pair; that unit's index is returned, the text before it written. Npos when the whole
// text was written.
size_t appendUtf8Lines(std::string& out, std::u16string_view text, std::string_view afterLineFeed);

// The text in UTF-8.
std::string toUtf8(std::u16string_view text);

// Decodes UTF-8 (malformed sequences become U+FFFD); for texts that arrive as UTF-8.
std::u16string fromUtf8(std::string_view utf8);

// The number of UTF-16 units that the UTF-8 bytes stand for (each byte that starts a sequence
// counts one, a four-byte sequence two).
size_t utf16LengthOfUtf8(std::string_view utf8);

}  // namespace vyl::core::util
