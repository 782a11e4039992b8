// Appending UTF-16 text to a UTF-8 byte buffer.
#include "core/util/utf8_append.h"

#include <cstring>

#include "core/util/ascii_block.h"

namespace vyl::core::util {

namespace {

// The UTF-8 writer of `appendUtf8` and, with `kLines`, of `appendUtf8Lines`: `afterLineFeed`
// follows each line feed, and a carriage return, U+0000 or an unpaired surrogate ends the
// writing (its index is returned), where otherwise they are written (the surrogate as "?").
template <bool kLines>
size_t appendUtf8Into(std::string& out, std::u16string_view text, std::string_view afterLineFeed) {
  // Output gathers in a stack buffer and reaches `out` in chunks, so `out` is not grown for each
  // character. Every exit must flush `buf` first, or the tail of the text is lost.
  constexpr size_t kBuffer = 512;
  char buf[kBuffer];
  char* d = buf;
  const char16_t* s = text.data();
  size_t n = text.size(), i = 0;
  AsciiBlock block;
  while (i < n) {
    // Makes room for a whole block before `copyPrefix` writes at `d`.
    if (size_t(buf + kBuffer - d) < AsciiBlock::kWidth) {
      out.append(buf, size_t(d - buf));
      d = buf;
    }
    if (i + AsciiBlock::kWidth <= n) {
      size_t plain = block.copyPrefix(s + i, d);
      d += plain;
      i += plain;
      // A full block goes back to the loop head, since both the room and the remaining text must
      // be checked again. A shorter prefix leaves `i` below `n`, so `s[i]` is readable.
      if (plain == AsciiBlock::kWidth) continue;
    }
    // Four bytes is the longest sequence one pass writes below, so the later writes need no check
    // of their own.
    if (size_t(buf + kBuffer - d) < 4) {  // the block may have used most of the room
      out.append(buf, size_t(d - buf));
      d = buf;
    }
    char16_t c = s[i];
    if (c < 0x80) {
      // Tested before the unit is written, so `out` ends just before the unit whose index is
      // returned.
      if (kLines && (c == u'\r' || c == 0)) {
        out.append(buf, size_t(d - buf));
        return i;
      }
      *d++ = static_cast<char>(c);
      ++i;
      if (kLines && c == u'\n') {
        if (size_t(buf + kBuffer - d) < afterLineFeed.size()) {
          out.append(buf, size_t(d - buf));
          d = buf;
        }
        // An insert larger than the buffer has always caused the flush above, so appending it
        // directly keeps the order of the output.
        if (afterLineFeed.size() > kBuffer) {
          out.append(afterLineFeed);
        } else {
          std::memcpy(d, afterLineFeed.data(), afterLineFeed.size());
          d += afterLineFeed.size();
        }
      }
      continue;
    }
    std::string_view bytes;
    char tmp[4];
    // U+00E9, for example, takes two bytes: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
    if (!isSurrogate(c)) {
      size_t k = c < 0x800 ? 2 : 3;
      if (k == 2) {
        tmp[0] = static_cast<char>(0xC0 | (c >> 6));
        tmp[1] = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        tmp[0] = static_cast<char>(0xE0 | (c >> 12));
        tmp[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        tmp[2] = static_cast<char>(0x80 | (c & 0x3F));
      }
      bytes = std::string_view(tmp, k);
      ++i;
    } else if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(s[i + 1])) {
      // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600, written as F0 9F 98 80.
      char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
      tmp[0] = static_cast<char>(0xF0 | (cp >> 18));
      tmp[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      tmp[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      tmp[3] = static_cast<char>(0x80 | (cp & 0x3F));
      bytes = std::string_view(tmp, 4);
      i += 2;
    } else if (kLines) {
      out.append(buf, size_t(d - buf));
      return i;
    } else {
      bytes = "?";  // an unpaired surrogate has no UTF-8 form
      ++i;
    }
    std::memcpy(d, bytes.data(), bytes.size());
    d += bytes.size();
  }
  out.append(buf, size_t(d - buf));
  return std::u16string_view::npos;
}

}  // namespace

// Without `kLines` there is no early return, so the result is always npos and can be dropped.
void appendUtf8(std::string& out, std::u16string_view text) { appendUtf8Into<false>(out, text, {}); }

size_t appendUtf8Lines(std::string& out, std::u16string_view text, std::string_view afterLineFeed) {
  return appendUtf8Into<true>(out, text, afterLineFeed);
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  // Exact for ASCII; other text may need more bytes than units, and the string then grows.
  out.reserve(text.size());
  appendUtf8(out, text);
  return out;
}

std::u16string fromUtf8(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  size_t i = 0, n = in.size();
  // The bound is tested before the byte is read, so a sequence cut off by the end of the input
  // fails here and falls back to U+FFFD for its first byte.
  auto cont = [&](size_t k) { return k < n && (static_cast<unsigned char>(in[k]) & 0xC0) == 0x80; };
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && cont(i + 1)) {
      cp = ((c & 0x1Fu) << 6) | (in[i + 1] & 0x3F);
      len = 2;
      if (cp < 0x80) cp = 0xFFFD;
    } else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
      cp = ((c & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3F);
      len = 3;
      // Rejects values that fit in fewer bytes, and surrogates: ED A0 80 yields 0xD800 and becomes
      // U+FFFD.
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((c & 0x07u) << 18) | ((in[i + 1] & 0x3Fu) << 12) | ((in[i + 2] & 0x3Fu) << 6) | (in[i + 3] & 0x3F);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    // Splits a code point beyond 16 bits into a pair: 0x1F600 leaves 0xF600, whose upper bits 0x3D
    // give D83D and lower bits 0x200 give DE00.
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

size_t utf16LengthOfUtf8(std::string_view utf8) {
  size_t units = 0;
  for (unsigned char b : utf8) {
    // Continuation bytes add nothing, and a lead byte from F0 up adds a second unit for the
    // surrogate pair. Sequences of 1, 2 and 4 bytes thus count 1 + 1 + 2 = 4 units. The bytes are
    // not validated, so the count presumes well-formed text.
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;
  }
  return units;
}

}  // namespace vyl::core::util
