// Text to Float, correctly rounded: the literal form and the `String.toFloat` grammar.
#include "core/util/float_parse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vyl::core::util {

namespace {

template <class Char>
bool isDigit(Char c) {
  return c >= '0' && c <= '9';
}
template <class Char>
bool isHexDigit(Char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The ASCII characters of an already validated number, passed to std::from_chars. Texts
// that fit take no allocation.
class AsciiBuffer {
 public:
  template <class Char>
  AsciiBuffer(const Char* begin, const Char* end) {
    std::size_t n = static_cast<std::size_t>(end - begin);
    char* out = small_;
    if (n > sizeof small_) {
      large_.resize(n);
      out = large_.data();
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(begin[i]);
    data_ = out;
    size_ = n;
  }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }

 private:
  char small_[64];
  std::string large_;
  const char* data_;
  std::size_t size_;
};

// Scans digits of the class, with at most one point; returns the end, or null when no
// digit was seen.
template <class Char, class IsDigit>
const Char* scanMantissa(const Char* p, const Char* end, IsDigit isDigitOf) {
  bool any = false;
  while (p < end && isDigitOf(*p)) p++, any = true;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && isDigitOf(*p)) p++, any = true;
  }
  return any ? p : nullptr;
}

// An exponent after its mark: an optional sign and one or more decimal digits.
template <class Char>
const Char* scanExponent(const Char* p, const Char* end) {
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (p == end || !isDigit(*p)) return nullptr;
  while (p < end && isDigit(*p)) ++p;
  return p;
}

// from_chars reports a magnitude beyond the double range without a value. Whether it was an
// overflow or an underflow follows from the power of the leading non-zero digit plus the
// exponent; the two out-of-range regions lie far from a power of zero.
// `digitBits` is 0 for decimal digits (powers of ten) and 4 for hexadecimal digits, where "e"
// and "E" are digits and only "p" or "P" opens the exponent.
double outOfRange(const char* p, const char* end, int digitBits) {
  long long integerDigits = 0, index = 0, leading = -1;
  bool fraction = false;
  auto opensExponent = [digitBits](char c) {
    return c == 'p' || c == 'P' || (digitBits == 0 && (c == 'e' || c == 'E'));
  };
  for (; p < end && !opensExponent(*p); ++p) {
    if (*p == '.') {
      fraction = true;
      continue;
    }
    if (!fraction) ++integerDigits;
    if (leading < 0 && *p != '0') leading = index;
    ++index;
  }
  long long exponent = 0;
  if (p < end) {
    ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    for (; p < end; ++p) {
      if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  long long power = integerDigits - 1 - leading;
  if (digitBits != 0) power *= digitBits;
  return leading >= 0 && power + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// A validated magnitude (no sign, no suffix; hexadecimal without its "0x").
template <class Char>
double magnitudeOf(const Char* begin, const Char* end, bool hexadecimal) {
  AsciiBuffer ascii(begin, end);
  double value = 0;
  auto format = hexadecimal ? std::chars_format::hex : std::chars_format::general;
  auto r = std::from_chars(ascii.begin(), ascii.end(), value, format);
  if (r.ec == std::errc::result_out_of_range) return outOfRange(ascii.begin(), ascii.end(), hexadecimal ? 4 : 0);
  return value;
}

template <class Char>
std::optional<double> parseLiteral(const Char* p, const Char* end) {
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  const Char* start = p;
  p = scanMantissa(p, end, isDigit<Char>);
  if (!p) return std::nullopt;
  if (p < end && (*p == 'e' || *p == 'E')) p = scanExponent(p + 1, end);
  if (p != end) return std::nullopt;
  double v = magnitudeOf(start, end, false);
  return negative ? -v : v;
}

template <class Char>
bool matches(const Char* p, const Char* end, std::string_view word) {
  if (static_cast<std::size_t>(end - p) != word.size()) return false;
  for (char c : word) {
    if (*p++ != static_cast<Char>(c)) return false;
  }
  return true;
}

template <class Char>
std::optional<double> parseText(const Char* p, const Char* end) {
  while (p < end && static_cast<uint32_t>(*p) <= 0x20) ++p;
  while (end > p && static_cast<uint32_t>(end[-1]) <= 0x20) --end;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (matches(p, end, "NaN")) return std::numeric_limits<double>::quiet_NaN();
  if (matches(p, end, "Infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (p < end && (end[-1] == 'f' || end[-1] == 'F' || end[-1] == 'd' || end[-1] == 'D')) {
    // A suffix letter; in the hexadecimal form 'f', 'F', 'd' and 'D' could also be digits,
    // but there the binary exponent must come last, so a trailing letter is a suffix.
    --end;
  }
  double magnitude;
  if (end - p >= 2 && *p == '0' && (p[1] == 'x' || p[1] == 'X')) {
    const Char* start = p + 2;
    const Char* q = scanMantissa(start, end, isHexDigit<Char>);
    if (!q || q == end || (*q != 'p' && *q != 'P')) return std::nullopt;
    q = scanExponent(q + 1, end);
    if (q != end) return std::nullopt;
    magnitude = magnitudeOf(start, end, true);
  } else {
    const Char* q = scanMantissa(p, end, isDigit<Char>);
    if (!q) return std::nullopt;
    if (q < end && (*q == 'e' || *q == 'E')) q = scanExponent(q + 1, end);
    if (q != end) return std::nullopt;
    magnitude = magnitudeOf(p, end, false);
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<double> parseFloatLiteral(std::string_view text) {
  return parseLiteral(text.data(), text.data() + text.size());
}
std::optional<double> parseFloatLiteral(std::u16string_view text) {
  return parseLiteral(text.data(), text.data() + text.size());
}
std::optional<double> parseFloat(std::string_view text) {
  return parseText(text.data(), text.data() + text.size());
}
std::optional<double> parseFloat(std::u16string_view text) {
  return parseText(text.data(), text.data() + text.size());
}

}  // namespace vyl::core::util
