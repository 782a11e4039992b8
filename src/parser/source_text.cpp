// UTF-8 decoding of source files and UTF-8 encoding of messages.
#include "parser/source_text.h"

#include <cstdint>

namespace vyl::parser {

// Converts between UTF-8 bytes and UTF-16 units in two independent passes that keep no state
// between calls. Decoding classifies a lead byte, gathers its continuation bytes into a code point
// and splits large ones into surrogates; encoding joins surrogate pairs and writes one to four
// bytes. Neither direction fails on bad input: U+FFFD is substituted and the scan goes on.
std::u16string decodeUtf8(std::string_view bytes) {
  std::u16string out;
  // Enough for any input, as no sequence yields more units than it has bytes.
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Runs of ASCII are the common case of source text.
    while (p < end && *p < 0x80) out.push_back(static_cast<char16_t>(*p++));
    if (p >= end) break;
    unsigned char b = *p;
    uint32_t cp;
    int extra;
    uint32_t min;
    // C0 and C1 could only start overlong forms, so they fall to the last branch along with stray
    // continuation bytes and F5 to FF.
    if (b >= 0xC2 && b <= 0xDF) {
      cp = b & 0x1F; extra = 1; min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F; extra = 2; min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      cp = b & 0x07; extra = 3; min = 0x10000;
    } else {
      out.push_back(u'\uFFFD');
      ++p;
      continue;
    }
    const unsigned char* q = p + 1;
    int got = 0;
    bool ok = true;
    for (; got < extra; ++got, ++q) {
      if (q >= end || (*q & 0xC0) != 0x80) { ok = false; break; }
      // Reject overlong forms, surrogates and values past U+10FFFF as early as the second byte,
      // so that the maximal invalid subpart is replaced as one unit.
      if (got == 0) {
        if ((b == 0xE0 && *q < 0xA0) || (b == 0xED && *q > 0x9F) || (b == 0xF0 && *q < 0x90) ||
            (b == 0xF4 && *q > 0x8F)) {
          ok = false;
          break;
        }
      }
      cp = (cp << 6) | (*q & 0x3F);
    }
    if (!ok || cp < min) {
      out.push_back(u'\uFFFD');
      // Resumes at the byte that broke the sequence, without swallowing it: E2 82 41 gives one
      // U+FFFD and then "A".
      p = (q > p + 1) ? q : p + 1;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    p = q;
  }
  return out;
}

std::string toUtf8(std::u16string_view units) {
  std::string out;
  // Only a starting size, since a single unit can need three bytes.
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      // The low surrogate is used up here, or the next pass would see it as unpaired.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace vyl::parser
