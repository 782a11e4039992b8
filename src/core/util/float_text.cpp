// Number text: shortest round-trip digits of doubles, and their layout in the language's forms.
#include "core/util/float_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/util/math_utils.h"

namespace vyl::core::util {

namespace {

// Reads "d.ddde±x" (or "de±x") as written by std::to_chars in scientific form into a buffer
// of at least 40 characters.
void readScientific(const char* p, const char* end, ShortestDecimal& d) {
  const char* e = end - 4;  // the exponent has two or three digits
  if (*e != 'e') --e;
  d.digits[0] = p[0];
  std::memcpy(d.digits + 1, p + 2, 16);  // fixed width; only e - p - 2 of them are digits
  int count = e - p > 2 ? static_cast<int>(e - p - 1) : 1;
  while (count > 1 && d.digits[count - 1] == '0') --count;
  d.count = count;
  int exponent = 0;
  for (const char* q = e + 2; q < end; ++q) exponent = exponent * 10 + (*q - '0');
  d.exponent = e[1] == '-' ? -exponent : exponent;
}

// Copies n <= 17 digits at a fixed width; `out` and `from` have room for 17.
char* copyDigits(char* out, const char* from, int n) {
  std::memcpy(out, from, 17);
  return out + n;
}

char* put(char* out, std::string_view s) {
  std::memcpy(out, s.data(), s.size());
  return out + s.size();
}

// Exact powers of ten: every one up to 10^22 is a double.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Most numbers in configurations are short decimals (0.5, 1.25, 99.9). For those the shortest
// digits come from one multiplication: take k fraction digits, so many that x = v * 10^k stays
// below 2^50. If some decimal n / 10^j with j <= k reads back as v, then |v - n / 10^j| is at
// most half an ulp of v, and with the product's own rounding x lies within x * 2^-52 < 1/4 of
// n * 10^(k-j): x rounded to the nearest whole number is that exactly. Stripping its trailing
// zeros gives the candidate with the fewest fraction digits, and one correctly rounded division
// tells whether it reads back (a reader rounds the same exact quotient). When it does, it is the
// only decimal of its length within the double's rounding interval, so no tie or nearer
// competitor exists; when it does not, no decimal of at most k fraction digits reads back, and
// the general conversion decides. Subnormals never get here (their k is too small for any
// digit), nor do magnitudes of 2^50 and above.
bool shortDecimal(double magnitude, ShortestDecimal& d) {
  int binaryExponent = static_cast<int>((std::bit_cast<uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
  if (binaryExponent >= 50) return false;
  // magnitude < 2^(binaryExponent + 1), so 10^k <= 2^(49 - binaryExponent) keeps x below 2^50;
  // 78913 / 2^18 is just below log10(2).
  int k = ((49 - binaryExponent) * 78913) >> 18;
  if (k > 22) k = 22;
  double x = magnitude * kPowersOfTen[k];
  auto n = static_cast<uint64_t>(x + 0.5);
  if (n == 0) return false;
  // A short decimal leaves many zeros: strip them eight, four, two and one at a time.
  if (n % 10 == 0) {
    while (k >= 8 && n % 100000000 == 0) {
      n /= 100000000;
      k -= 8;
    }
    if (k >= 4 && n % 10000 == 0) {
      n /= 10000;
      k -= 4;
    }
    if (k >= 2 && n % 100 == 0) {
      n /= 100;
      k -= 2;
    }
    if (k >= 1 && n % 10 == 0) {
      n /= 10;
      k -= 1;
    }
  }
  if (static_cast<double>(n) / kPowersOfTen[k] != magnitude) return false;
  char* end = std::to_chars(d.digits, d.digits + sizeof d.digits, n).ptr;
  int count = static_cast<int>(end - d.digits);
  d.exponent = count - 1 - k;
  while (count > 1 && d.digits[count - 1] == '0') --count;  // a whole number's own zeros
  d.count = count;
  return true;
}

}  // namespace

ShortestDecimal shortestDecimal(double magnitude) {
  char buf[40];
  ShortestDecimal d;
  if (shortDecimal(magnitude, d)) return d;
  auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  readScientific(buf, r.ptr, d);
  // With one digit, two-digit decimals compete and the nearest wins. Only subnormals are
  // coarse enough for that to change the answer (4.9E-324 rather than 5.0E-324); in the
  // normal range the one-digit decimal is always the nearest two-digit one too.
  if (d.count == 1 && magnitude < std::numeric_limits<double>::min()) {
    auto r2 = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 1);
    double back = 0;
    auto parsed = std::from_chars(buf, r2.ptr, back);
    if (parsed.ec == std::errc() && back == magnitude) readScientific(buf, r2.ptr, d);
  }
  return d;
}

std::size_t formatFloat(double value, char* out) {
  char* p = out;
  if (std::isnan(value)) return put(p, "NaN") - out;
  if (std::signbit(value)) *p++ = '-';
  double magnitude = std::fabs(value);
  if (magnitude == std::numeric_limits<double>::infinity()) return put(p, "Infinity") - out;
  if (magnitude == 0.0) return put(p, "0.0") - out;

  // Whole numbers of the plain range are their own shortest decimal.
  if (magnitude < 1e7 && magnitude == static_cast<double>(static_cast<int64_t>(magnitude))) {
    p = std::to_chars(p, p + 8, static_cast<int64_t>(magnitude)).ptr;
    return put(p, ".0") - out;
  }

  ShortestDecimal d = shortestDecimal(magnitude);
  const char* digits = d.digits;
  int n = d.count;
  int e = d.exponent;
  if (e >= -3 && e < 7) {
    if (e >= 0) {
      int whole = e + 1;
      if (n > whole) {
        p = copyDigits(p, digits, whole);
        *p++ = '.';
        p = copyDigits(p, digits + whole, n - whole);
      } else {
        p = copyDigits(p, digits, n);
        for (int i = n; i < whole; ++i) *p++ = '0';
        p = put(p, ".0");
      }
    } else {
      p = put(p, "0.");
      for (int i = -1; i > e; --i) *p++ = '0';
      p = copyDigits(p, digits, n);
    }
  } else {
    *p++ = digits[0];
    *p++ = '.';
    if (n > 1) {
      p = copyDigits(p, digits + 1, n - 1);
    } else {
      *p++ = '0';
    }
    *p++ = 'E';
    p = std::to_chars(p, p + 8, e).ptr;
  }
  return p - out;
}

std::string floatToString(double value) {
  char buf[kFloatTextCapacity];
  return std::string(buf, formatFloat(value, buf));
}

std::size_t formatInt(int64_t value, char* out) {
  return std::to_chars(out, out + kIntTextCapacity, value).ptr - out;
}

std::string intToString(int64_t value) {
  char buf[kIntTextCapacity];
  return std::string(buf, formatInt(value, buf));
}

std::size_t formatUnitAmount(double amount, char* out) {
  // Whole amounts of 2^63 in magnitude or more keep the Float form, which reads back as the same
  // amount. So does -2^63 itself: as Int digits, the minus sign before the unit literal would
  // negate the literal 9223372036854775808, which is no Int.
  if (MathUtils::isMathematicalInteger(amount) && amount > -9223372036854775808.0 &&
      amount < 9223372036854775808.0) {
    return formatInt(static_cast<int64_t>(amount), out);
  }
  return formatFloat(amount, out);
}

std::string durationToVylString(double amount, std::string_view unitSymbol) {
  char buf[kFloatTextCapacity];
  std::string text(buf, formatUnitAmount(amount, buf));
  text += '.';
  text += unitSymbol;
  return text;
}

std::optional<std::string> durationToIsoString(double amount, int64_t unitNanos) {
  double seconds = amount * (static_cast<double>(unitNanos) / 1e9);
  double a = std::fabs(seconds);
  if (!std::isfinite(a)) return std::nullopt;

  // The parts stay doubles holding whole numbers, so magnitudes past the Int range still
  // come out as exact decimal digits.
  double hours = std::trunc(a / 3600);
  double minutes = std::fmod(std::trunc(a / 60), 60);
  double wholeSeconds = std::trunc(std::fmod(a, 60.0));
  // Past about 1.8e299 seconds both products overflow and their difference is NaN: such an
  // amount is whole, so it has no nanoseconds. The clamp keeps the count within nine digits.
  double nanoDiff = a * 1e9 - std::floor(a) * 1e9;
  double nanos = nanoDiff >= 0 ? std::trunc(std::min(nanoDiff, 999999999.0)) : 0.0;

  auto appendWhole = [](std::string& s, double whole) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed, 0);
    s.append(buf, r.ptr);
  };

  std::string text;
  if (seconds < 0) text += '-';
  text += "PT";
  if (hours != 0) {
    appendWhole(text, hours);
    text += 'H';
  }
  if (minutes != 0) {
    appendWhole(text, minutes);
    text += 'M';
  }
  if (wholeSeconds != 0 || nanos != 0 || seconds == 0) {
    appendWhole(text, wholeSeconds);
    if (nanos != 0) {
      char digits[16];
      auto r = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(nanos));
      int length = static_cast<int>(r.ptr - digits);
      text += '.';
      text.append(static_cast<std::size_t>(9 - length), '0');
      while (length > 0 && digits[length - 1] == '0') --length;
      text.append(digits, static_cast<std::size_t>(length));
    }
    text += 'S';
  }
  return text;
}

}  // namespace vyl::core::util
