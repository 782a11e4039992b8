// Escaping of properties keys and values.
#include "core/util/properties/properties_utils.h"

#include <array>
#include <cstdint>

#include "core/util/ascii_block.h"
#include "core/util/text_sink.h"
#include "core/util/utf8_append.h"

namespace vyl::core::util::properties {
namespace {

// 128-bit sets of the escaped characters, four 32-bit words indexed by the unit.
constexpr std::array<uint32_t, 4> makeSet(std::u16string_view chars) {
  std::array<uint32_t, 4> set{};
  for (char16_t c : chars) set[c >> 5] |= uint32_t(1) << (c & 31);
  return set;
}

constexpr auto kKeySet = makeSet(u"\t\n\f\r !#:=\\");
constexpr auto kValueSet = makeSet(u"\t\n\f\r!#:=\\");

// The escape letter of each escaped character, by its low five bits (all ten differ there).
constexpr std::array<char, 32> makeLetters() {
  std::array<char, 32> letters{};
  letters['\t' & 31] = 't';
  letters['\n' & 31] = 'n';
  letters['\f' & 31] = 'f';
  letters['\r' & 31] = 'r';
  letters[' ' & 31] = ' ';
  letters['!' & 31] = '!';
  letters['#' & 31] = '#';
  letters[':' & 31] = ':';
  letters['=' & 31] = '=';
  letters['\\' & 31] = '\\';
  return letters;
}

constexpr auto kLetters = makeLetters();

bool inSet(const std::array<uint32_t, 4>& set, char16_t c) { return c < 128 && (set[c >> 5] >> (c & 31)) & 1; }

// The printable units of each set, for the eight-unit test of the runs between escapes (the
// controls of the sets lie outside the printable range, which the test leaves out anyway).
constexpr uint16_t kKeySpecials[] = {' ', '!', '#', ':', '=', '\\'};
constexpr uint16_t kValueSpecials[] = {'!', '#', ':', '=', '\\'};

const AsciiBlock& printableRun(bool isKey) {
  static const AsciiBlock key(kKeySpecials, std::size(kKeySpecials));
  static const AsciiBlock value(kValueSpecials, std::size(kValueSpecials));
  return isKey ? key : value;
}

// The two destinations of the escaping: a string, and a renderer's sink.
class StringOut {
 public:
  explicit StringOut(std::string& out) : out_(out) {}
  void put(char c) { out_.push_back(c); }
  void append(const char* s, size_t n) { out_.append(s, n); }
  void asciiUnits(const char16_t* units, size_t n) { appendAsciiUnits(out_, units, n); }
  size_t nonAsciiUnit(std::u16string_view text, size_t i) { return appendNonAsciiUnit(out_, text, i); }

 private:
  std::string& out_;
};

class SinkOut {
 public:
  explicit SinkOut(TextSink& out) : out_(out) {}
  void put(char c) { out_.put(c); }
  void append(const char* s, size_t n) { out_.append(std::string_view(s, n)); }
  void asciiUnits(const char16_t* units, size_t n) {
    while (n > 0) {
      size_t k = n < TextSink::kCapacity ? n : TextSink::kCapacity;
      char* d = out_.room(k);
      for (size_t i = 0; i < k; ++i) d[i] = static_cast<char>(units[i]);
      out_.commit(d + k);
      units += k;
      n -= k;
    }
  }
  size_t nonAsciiUnit(std::u16string_view text, size_t i) {
    char* d = out_.room(4);
    char* e = d;
    char32_t c = text[i++];
    if (isHighSurrogate(static_cast<char16_t>(c)) && i < text.size() && isLowSurrogate(text[i])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
    } else if (isSurrogate(static_cast<char16_t>(c))) {
      *e++ = '?';  // an unpaired surrogate has no UTF-8 form
      out_.commit(e);
      return i;
    }
    if (c < 0x800) {
      *e++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *e++ = static_cast<char>(0xE0 | (c >> 12));
      *e++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *e++ = static_cast<char>(0xF0 | (c >> 18));
      *e++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *e++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *e++ = static_cast<char>(0x80 | (c & 0x3F));
    out_.commit(e);
    return i;
  }

 private:
  TextSink& out_;
};

template <class Out>
void escapeKeyOrValue(Out& out, std::u16string_view text, bool isKey, bool restrictCharset) {
  if (text.empty()) return;
  const auto& set = isKey ? kKeySet : kValueSet;
  if (!isKey && text[0] == ' ') out.put('\\');  // readers strip the leading blanks of values
  constexpr char kHex[] = "0123456789ABCDEF";
  const AsciiBlock& block = printableRun(isKey);
  size_t n = text.size(), i = 0;
  while (i < n) {
    char16_t c = text[i];
    if (inSet(set, c)) {
      char e[2] = {'\\', kLetters[c & 31]};
      out.append(e, 2);
      ++i;
    } else if (c >= 0x20 && c <= 0x7E) {
      size_t run = i;
      // Eight units a step while they stay plain; the units after the last full step one by one.
      char scratch[AsciiBlock::kWidth];
      while (i + AsciiBlock::kWidth <= n) {
        size_t plain = block.copyPrefix(text.data() + i, scratch);
        i += plain;
        if (plain < AsciiBlock::kWidth) break;
      }
      while (i < n && text[i] >= 0x20 && text[i] <= 0x7E && !inSet(set, text[i])) ++i;
      out.asciiUnits(text.data() + run, i - run);
    } else if (restrictCharset ||
               (isSurrogate(c) && !(isHighSurrogate(c) && i + 1 < n && isLowSurrogate(text[i + 1])))) {
      // A surrogate without its pair has no UTF-8 form ("?" would stand for it): its escape,
      // which readers decode to the same unit, keeps it whatever the charset.
      char e[6] = {'\\', 'u', kHex[c >> 12], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
      out.append(e, 6);
      ++i;
    } else if (c < 0x80) {
      out.put(static_cast<char>(c));
      ++i;
    } else {
      i = out.nonAsciiUnit(text, i);
    }
  }
}

}  // namespace

void PropertiesUtils::appendPropertiesKeyOrValue(std::string& out, std::u16string_view text, bool isKey,
                                                 bool restrictCharset) {
  StringOut dest(out);
  escapeKeyOrValue(dest, text, isKey, restrictCharset);
}

void PropertiesUtils::appendPropertiesKeyOrValue(TextSink& out, std::u16string_view text, bool isKey,
                                                 bool restrictCharset) {
  SinkOut dest(out);
  escapeKeyOrValue(dest, text, isKey, restrictCharset);
}

std::string PropertiesUtils::renderPropertiesKeyOrValue(std::u16string_view text, bool isKey, bool restrictCharset) {
  std::string out;
  out.reserve(text.size() + 8);
  appendPropertiesKeyOrValue(out, text, isKey, restrictCharset);
  return out;
}

}  // namespace vyl::core::util::properties
