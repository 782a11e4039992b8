// The YAML scalar emitter: style choice, quoting, literal blocks, floats and binary data.
#include "core/util/yaml/yaml_emitter.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "core/util/host_errors.h"

#include "core/util/ascii_block.h"
#include "core/util/float_text.h"
#include "core/util/utf8_append.h"
#include "core/util/yaml/yaml_escaper.h"

namespace vyl::core::util::yaml {
namespace {

constexpr size_t kMaxImplicitKeyLength = 1024;

bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isDigitOrUnderscore(char16_t c) { return isDigit(c) || c == '_'; }
bool isHexDigit(char16_t c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isSign(char16_t c) { return c == '+' || c == '-'; }

template <class Pred>
bool allOf(std::u16string_view s, Pred p) {
  for (char16_t c : s)
    if (!p(c)) return false;
  return true;
}

// Words that a plain scalar may not be, grouped by length (all are shorter than six units):
// every key and string of the output is tested, so a test compares only the words of its
// length, first unit first.
template <size_t N>
class ReservedWords {
 public:
  constexpr explicit ReservedWords(const std::u16string_view (&words)[N]) {
    for (std::u16string_view w : words) byLength_[w.size()][counts_[w.size()]++] = w;
  }
  bool contains(std::u16string_view value) const {
    if (value.size() >= kLengths) return false;
    if (value.empty()) return counts_[0] != 0;
    const auto& bucket = byLength_[value.size()];
    for (size_t i = 0; i < counts_[value.size()]; ++i)
      if (bucket[i][0] == value[0] && bucket[i] == value) return true;
    return false;
  }

 private:
  static constexpr size_t kLengths = 6;
  std::array<std::array<std::u16string_view, N>, kLengths> byLength_{};
  std::array<size_t, kLengths> counts_{};
};

constexpr std::u16string_view kReserved11Words[] = {
    u"",      u"~",     u"y",     u"Y",     u"n",     u"N",     u"yes",   u"Yes",   u"YES",   u"no",
    u"No",    u"NO",    u"on",    u"On",    u"ON",    u"off",   u"Off",   u"OFF",   u"true",  u"True",
    u"TRUE",  u"false", u"False", u"FALSE", u"null",  u"Null",  u"NULL",  u".nan",  u".NaN",  u".NAN",
    u".inf",  u".Inf",  u".INF",  u"-.inf", u"-.Inf", u"-.INF", u"+.inf", u"+.Inf", u"+.INF",
    // YAML 1.1 readers take these two plain scalars for the merge key and the value key: "<<"
    // would merge a mapping into its parent, and either one fails to load as a value.
    u"<<",    u"="};
constexpr ReservedWords kReserved11(kReserved11Words);

constexpr std::u16string_view kReserved12Words[] = {
    u"",      u"~",     u"null",  u"Null",  u"NULL",  u"true",  u"True",  u"TRUE",
    u"false", u"False", u"FALSE", u".nan",  u".NaN",  u".NAN",  u".inf",  u".Inf",
    u".INF",  u"-.inf", u"-.Inf", u"-.INF", u"+.inf", u"+.Inf", u"+.INF"};
constexpr ReservedWords kReserved12(kReserved12Words);

// Characters that YAML readers refuse raw or read as line breaks (DEL, C1 controls, U+2028,
// U+2029, U+FFFE, U+FFFF), and the byte order mark, which readers drop at the start of a
// document and which has no place in a plain scalar: they can only be written double-quoted,
// escaped.
bool needsEscapeAbove7E(char16_t c) {
  return (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

bool isUnpairedSurrogateAt(std::u16string_view v, size_t i) {
  char16_t c = v[i];
  if (isHighSurrogate(c)) return !(i + 1 < v.size() && isLowSurrogate(v[i + 1]));
  if (isLowSurrogate(c)) return !(i > 0 && isHighSurrogate(v[i - 1]));
  return false;
}

// The printable units that can change a style after the first unit: a colon, a comment sign
// (which looks back for a blank itself), and in keys the flow indicators. A blank at the end is
// tested once after the scan. Every other printable unit past the first only matters to the
// number test, so once a text cannot be a number runs of them are passed over eight at a time.
constexpr uint16_t kValueStyleSpecials[] = {':', '#'};
constexpr uint16_t kKeyStyleSpecials[] = {':', '#', ',', '[', ']', '{', '}'};

const AsciiBlock& inertRun(bool isKey) {
  static const AsciiBlock value(kValueStyleSpecials, std::size(kValueStyleSpecials));
  static const AsciiBlock key(kKeyStyleSpecials, std::size(kKeyStyleSpecials));
  return isKey ? key : value;
}

// A plain "---" or "..." at the start of a line would end or start a document.
bool isDocumentMarker(std::u16string_view v) {
  if (v.size() < 3 || !(v.starts_with(u"---") || v.starts_with(u"..."))) return false;
  return v.size() == 3 || v[3] == ' ';
}

void appendBase64(std::u16string& out, std::span<const uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0, n = bytes.size();
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  if (n - i == 1) {
    uint32_t v = uint32_t(bytes[i]) << 16;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.append(u"==");
  } else if (n - i == 2) {
    uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
}

}  // namespace

std::unique_ptr<YamlEmitter> YamlEmitter::create(TextSink& buffer, std::string_view mode, std::string indent) {
  if (mode == "compat") return std::make_unique<YamlCompatEmitter>(buffer, std::move(indent));
  if (mode == "1.1") return std::make_unique<Yaml11Emitter>(buffer, std::move(indent));
  if (mode == "1.2") return std::make_unique<Yaml12Emitter>(buffer, std::move(indent));
  throw IllegalArgumentError(std::string(mode));
}

std::unique_ptr<YamlEmitter> YamlEmitter::create(TextSink& buffer, std::u16string_view mode, std::string indent) {
  return create(buffer, std::string_view(toUtf8(mode)), std::move(indent));
}

bool YamlEmitter::isReserved11Word(std::u16string_view value) { return kReserved11.contains(value); }

bool Yaml12Emitter::isReservedWord(std::u16string_view value) const { return kReserved12.contains(value); }

YamlEmitter::Style YamlEmitter::chooseStyle(std::u16string_view v, bool isKey) const {
  if (isReservedWord(v)) return Style::SingleQuoted;
  size_t n = v.size();
  bool hasLineFeed = false, needsQuotes = false, notNumber = false;
  int32_t colon = -1;
  const AsciiBlock& inert = inertRun(isKey);
  char scratch[AsciiBlock::kWidth];
  for (size_t i = 0; i < n; ++i) {
    if (notNumber && i > 0) {
      while (i + AsciiBlock::kWidth <= n) {
        size_t plain = inert.copyPrefix(v.data() + i, scratch);
        i += plain;
        if (plain < AsciiBlock::kWidth) break;
      }
      if (i < n && n - i < AsciiBlock::kWidth) i += inert.copyTail(v.data() + i, n - i, scratch);
      if (i == n) break;
    }
    char16_t c = v[i];
    if (c < 0x20) {
      if (c != '\n') return Style::DoubleQuoted;
      hasLineFeed = true;
    } else if (c >= 0x7F && (needsEscapeAbove7E(c) || (isSurrogate(c) && isUnpairedSurrogateAt(v, i)))) {
      return Style::DoubleQuoted;
    }
    if (i == 0) {
      switch (c) {
        case ' ': case '!': case '"': case '#': case '%': case '&': case '*': case ',': case '>':
        case '@': case '[': case ']': case '`': case '{': case '|': case '}': case '\'':
          needsQuotes = true;
          break;
        case '-': case ':': case '?':
          if (n == 1 || v[1] == ' ') needsQuotes = true;
          break;
        default:
          break;
      }
      notNumber = !(isDigit(c) || c == '+' || c == '-' || c == '.' || c == ':' || c == '?' || c == 'o');
    } else {
      if (c == ':') {
        if (colon < 0) colon = static_cast<int32_t>(i);
        if (i == n - 1 || v[i + 1] == ' ') needsQuotes = true;
      } else if (c == '#') {
        if (v[i - 1] == ' ') needsQuotes = true;
      } else if (isKey && (c == ',' || c == '[' || c == ']' || c == '{' || c == '}')) {
        needsQuotes = true;
      }
      if (!notNumber)
        notNumber = !(isHexDigit(c) || c == '+' || c == '-' || c == '.' || c == '_' || c == ':' || c == 'o' || c == 'x');
    }
  }
  if (n > 1 && v[n - 1] == ' ') needsQuotes = true;
  if (hasLineFeed) {
    // A block of nothing but blanks and empty lines does not read back as written: readers take
    // such lines for indentation, let the block swallow the lines that follow, or drop them.
    if (v.find_first_not_of(u" \n") == std::u16string_view::npos) return Style::DoubleQuoted;
    // A block's indentation indicator is one digit; a wider step cannot mark leading spaces.
    size_t first = v.find_first_not_of(u'\n');
    if (first != std::u16string_view::npos && v[first] == ' ' && indent_.size() > 9) return Style::DoubleQuoted;
    return Style::Literal;
  }
  if (needsQuotes) return Style::SingleQuoted;
  bool atLineStart = buffer_.empty() || buffer_.back() == '\n';
  if (atLineStart && isDocumentMarker(v)) return Style::SingleQuoted;
  if (notNumber) return Style::Plain;
  return isNumber(v, colon) ? Style::SingleQuoted : Style::Plain;
}

void YamlEmitter::emit(std::u16string_view value, std::string& currentIndent, bool isKey) {
  size_t start = buffer_.size();
  Style style = chooseStyle(value, isKey);
  switch (style) {
    case Style::Plain: appendUtf8(buffer_, value); break;
    case Style::SingleQuoted: writeSingleQuoted(value); break;
    case Style::DoubleQuoted: writeDoubleQuoted(value); break;
    case Style::Literal: writeLiteral(value, currentIndent); break;
  }
  if (!isKey) return;
  size_t written = buffer_.size() - start;
  if (style != Style::Literal && written <= kMaxImplicitKeyLength) return;
  // Rare keys: the text as written is looked at, and marked, in the target.
  std::string& out = buffer_.flush();
  bool tooLong = written > kMaxImplicitKeyLength &&
                 utf16LengthOfUtf8(std::string_view(out).substr(start)) > kMaxImplicitKeyLength;
  if (style == Style::Literal || tooLong) {
    out.insert(start, "? ");
    // A block that ends with a line feed has ended its line already; another one would add an
    // empty line to a block that keeps its trailing line feeds.
    if (out.back() != '\n') out.push_back('\n');
    out.append(currentIndent);
  }
}

void YamlEmitter::writeSingleQuoted(std::u16string_view v) {
  buffer_.put('\'');
  size_t start = 0;
  for (size_t q = v.find(u'\''); q != std::u16string_view::npos; q = v.find(u'\'', start)) {
    appendUtf8(buffer_, v.substr(start, q + 1 - start));
    buffer_.put('\'');
    start = q + 1;
  }
  appendUtf8(buffer_, v.substr(start));
  buffer_.put('\'');
}

void YamlEmitter::writeDoubleQuoted(std::u16string_view v) { YamlEscaper::instance().appendQuoted(v, '"', buffer_); }

void YamlEmitter::writeLiteral(std::u16string_view v, std::string& currentIndent) {
  currentIndent.append(indent_);
  buffer_.put('|');
  // Leading spaces of the first line with text would be taken for indentation.
  size_t first = v.find_first_not_of(u'\n');
  if (first != std::u16string_view::npos && v[first] == ' ') buffer_.append(std::to_string(indent_.size()));
  size_t n = v.size();
  if (v[n - 1] != '\n') buffer_.put('-');
  else if (n == 1 || v[n - 2] == '\n') buffer_.put('+');
  buffer_.put('\n');
  size_t start = 0;
  while (start < n) {
    size_t lf = v.find(u'\n', start);
    if (lf == std::u16string_view::npos) {
      buffer_.append(currentIndent);
      appendUtf8(buffer_, v.substr(start));
      break;
    }
    if (lf > start) {
      buffer_.append(currentIndent);
      appendUtf8(buffer_, v.substr(start, lf - start));
    }
    buffer_.put('\n');
    start = lf + 1;
  }
  currentIndent.resize(currentIndent.size() - indent_.size());
}

void YamlEmitter::emit(double value) {
  if (std::isnan(value)) buffer_.append(".NaN");
  else if (std::isinf(value)) buffer_.append(value > 0 ? ".Inf" : "-.Inf");
  else {
    char buf[kFloatTextCapacity];
    std::string_view text(buf, formatFloat(value, buf));
    size_t e = text.find('E');
    if (e != std::string_view::npos && signsExponents() && text[e + 1] != '-') {
      buffer_.append(text.substr(0, e + 1));
      buffer_.put('+');
      buffer_.append(text.substr(e + 1));
    } else {
      buffer_.append(text);
    }
  }
}

void YamlEmitter::emit(std::span<const uint8_t> bytes, std::string& currentIndent) {
  buffer_.append("!!binary ");
  scratch_.clear();
  appendBase64(scratch_, bytes);
  emit(scratch_, currentIndent, false);
}

// Number tests. D stands for a digit or "_".

bool Yaml11Emitter::isBinaryNumber(std::u16string_view s) {
  return !s.empty() && allOf(s, [](char16_t c) { return c == '0' || c == '1' || c == '_'; });
}

bool Yaml11Emitter::isOctalNumber(std::u16string_view s) {
  return !s.empty() && allOf(s, [](char16_t c) { return (c >= '0' && c <= '7') || c == '_'; });
}

bool Yaml11Emitter::isHexadecimalNumber(std::u16string_view s) {
  return !s.empty() && allOf(s, [](char16_t c) { return isHexDigit(c) || c == '_'; });
}

// [1-9][0-9_]* then (":" ([0-5][0-9]? | [6-9]))+ then optionally "." D*. A leading 0 is a
// number too when the point follows: YAML 1.1 floats in base 60 may start with 0 ("0:30.5").
bool Yaml11Emitter::isSexagesimalNumber(std::u16string_view s) {
  size_t i = 0, n = s.size();
  if (i >= n || !isDigit(s[i])) return false;
  bool leadingZero = s[i] == '0';
  ++i;
  while (i < n && isDigitOrUnderscore(s[i])) ++i;
  if (i >= n || s[i] != ':') return false;
  while (i < n && s[i] == ':') {
    if (++i >= n) return false;
    if (s[i] >= '0' && s[i] <= '5') {
      ++i;
      if (i < n && isDigit(s[i])) ++i;
    } else if (s[i] >= '6' && s[i] <= '9') {
      ++i;
    } else {
      return false;
    }
  }
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigitOrUnderscore(s[i])) ++i;
  } else if (leadingZero) {
    return false;
  }
  return i == n;
}

// D* then optionally "." D* and, only after such a point, optionally [eE][+-][0-9]+.
bool Yaml11Emitter::isDecimalNumber(std::u16string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && isDigitOrUnderscore(s[i])) ++i;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigitOrUnderscore(s[i])) ++i;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i >= n || !isSign(s[i])) return false;
      ++i;
      if (i >= n || !isDigit(s[i])) return false;
      while (i < n && isDigit(s[i])) ++i;
    }
  }
  return i == n;
}

// D* then optionally "." D*, then optionally [eE][+-]?[0-9]+.
bool YamlCompatEmitter::isDecimalNumber(std::u16string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && isDigitOrUnderscore(s[i])) ++i;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigitOrUnderscore(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && isSign(s[i])) ++i;
    if (i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
  }
  return i == n;
}

// [0-9]* then optionally "." [0-9]*, then optionally [eE][+-]?[0-9]+.
bool Yaml12Emitter::isDecimalNumber(std::u16string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && isDigit(s[i])) ++i;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && isSign(s[i])) ++i;
    if (i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
  }
  return i == n;
}

bool Yaml12Emitter::isOctalNumber(std::u16string_view s) {
  return !s.empty() && allOf(s, [](char16_t c) { return c >= '0' && c <= '7'; });
}

bool Yaml12Emitter::isHexadecimalNumber(std::u16string_view s) { return !s.empty() && allOf(s, isHexDigit); }

bool YamlCompatEmitter::isNumber(std::u16string_view v, int32_t colonIndex) const {
  if (v.size() == 1) return isDigit(v[0]) || v[0] == '.';
  std::u16string_view s = isSign(v[0]) ? v.substr(1) : v;
  if (colonIndex >= 0) return Yaml11Emitter::isSexagesimalNumber(s);
  if (s[0] == '0') {
    if (s.size() == 1) return true;
    if (s[1] == 'b') return Yaml11Emitter::isBinaryNumber(s.substr(2));
    if (s[1] == 'x') return Yaml11Emitter::isHexadecimalNumber(s.substr(2));
    if (s[1] == 'o') return Yaml11Emitter::isOctalNumber(s.substr(2));
    return isDecimalNumber(s);
  }
  if (s[0] == 'o') return Yaml11Emitter::isOctalNumber(s.substr(1));
  return isDecimalNumber(s);
}

bool Yaml11Emitter::isNumber(std::u16string_view v, int32_t colonIndex) const {
  if (v.size() == 1) return isDigit(v[0]) || v[0] == '.';
  std::u16string_view s = isSign(v[0]) ? v.substr(1) : v;
  if (colonIndex >= 0) return isSexagesimalNumber(s);
  if (s[0] == '0') {
    if (s.size() == 1) return true;
    if (s[1] == 'b') return isBinaryNumber(s.substr(2));
    if (s[1] == 'x') return isHexadecimalNumber(s.substr(2));
    return isDecimalNumber(s);
  }
  if (s[0] == 'o') return isOctalNumber(s.substr(1));
  return isDecimalNumber(s);
}

bool Yaml12Emitter::isNumber(std::u16string_view v, int32_t colonIndex) const {
  if (v.size() == 1) return isDigit(v[0]);
  if (isSign(v[0])) return isDecimalNumber(v.substr(1));
  if (v[0] == '0') {
    if (v[1] == 'o') return isOctalNumber(v.substr(2));
    if (v[1] == 'x') return isHexadecimalNumber(v.substr(2));
    return isDecimalNumber(v.substr(1));
  }
  return isDecimalNumber(v);
}

}  // namespace vyl::core::util::yaml
