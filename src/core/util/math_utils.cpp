// Checked 64-bit integer arithmetic and bit tests on doubles.
#include "core/util/math_utils.h"

#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/util/fp_bits.h"
#include "core/util/numeric_error.h"

namespace vyl::core::util {

// Does exact 64-bit integer arithmetic and examines doubles through their bits. `checkedPow`
// squares its way up on top of `checkedMultiply`, and `powInt` turns an empty result into the
// raised overflow error. The two tests on doubles share `getSignificand`, which throws for
// infinities and NaN, so both rule those out before calling it.
std::optional<int64_t> MathUtils::checkedMultiply(int64_t a, int64_t b) {
  int64_t p;
  if (__builtin_mul_overflow(a, b, &p)) return std::nullopt;  // one multiply and a flag test
  return p;
}

std::optional<int64_t> MathUtils::checkedPow(int64_t b, int32_t k) {
  checkNonNegative("exponent", k);
  switch (b) {
    case 0:
      return k == 0 ? 1 : 0;
    case 1:
      return 1;
    case -1:
      return (k & 1) == 0 ? 1 : -1;
    case 2:
      // 2^62 is the largest power of two that fits; 2^63 is one past the maximum.
      if (k >= 63) return std::nullopt;
      return int64_t{1} << k;
    case -2:
      if (k >= 64) return std::nullopt;
      // -1 << 63 is the minimum value; the shift is done unsigned to stay defined.
      return (k & 1) == 0 ? static_cast<int64_t>(uint64_t{1} << k)
                          : static_cast<int64_t>(~uint64_t{0} << k);
    default:
      break;
  }
  // Each round keeps accumulator * b^k equal to the result. For 3^5: accumulator 3, b 9, k 2; then
  // b 81, k 1; then 3 * 81 = 243.
  int64_t accumulator = 1;
  while (true) {
    if (k == 0) return accumulator;
    if (k == 1) return checkedMultiply(accumulator, b);
    if ((k & 1) != 0) {
      auto next = checkedMultiply(accumulator, b);
      if (!next) return std::nullopt;
      accumulator = *next;
    }
    k >>= 1;
    if (k > 0) {
      // The square is still to be multiplied in and the accumulator is not zero, so a square that
      // overflows means the result does too.
      if (b < -kFloorSqrtMaxLong || b > kFloorSqrtMaxLong) return std::nullopt;
      b *= b;
    }
  }
}

int64_t MathUtils::gcd(int64_t a, int64_t b) {
  checkNonNegative("a", a);
  checkNonNegative("b", b);
  if (a == 0) return b;
  if (b == 0) return a;
  int ta = std::countr_zero(static_cast<uint64_t>(a));
  a >>= ta;
  int tb = std::countr_zero(static_cast<uint64_t>(b));
  b >>= tb;
  while (a != b) {
    int64_t d = a - b;  // both are odd and positive here, so no overflow
    // m is min(d, 0), so without a branch a becomes |a - b| and b the smaller of the two. For 12
    // and 18: a = 3, b = 9, then a = 6 >> 1 = 3, b = 3, and 3 << 1 = 6.
    int64_t m = d < 0 ? d : 0;
    a = d - m - m;
    b += m;
    // The difference of two unequal odd numbers is even and not zero, so the shift makes a odd
    // again.
    a >>= std::countr_zero(static_cast<uint64_t>(a));
  }
  return a << (ta < tb ? ta : tb);
}

bool MathUtils::isMathematicalInteger(double x) {
  uint64_t b = fp::bits(x);
  int biased = static_cast<int>((b >> 52) & 0x7ff);
  if (biased == 0x7ff) return false;
  if ((b << 1) == 0) return true;
  int exponent = biased - 1023;
  // The left side counts the significant bits after the leading one. 2.5 needs 2 but has exponent
  // 1, so it is no integer; 6.0 needs 1 and has exponent 2.
  return 52 - std::countr_zero(static_cast<uint64_t>(getSignificand(x))) <= exponent;
}

bool MathUtils::isPowerOfTwo(double x) {
  if (!(x > 0.0) || x == std::numeric_limits<double>::infinity()) return false;
  return std::popcount(static_cast<uint64_t>(getSignificand(x))) == 1;
}

int64_t MathUtils::getSignificand(double x) {
  uint64_t b = fp::bits(x);
  int biased = static_cast<int>((b >> 52) & 0x7ff);
  if (biased == 0x7ff) throw std::invalid_argument("not a normal value");
  uint64_t mantissa = b & ((uint64_t{1} << 52) - 1);
  return static_cast<int64_t>(biased == 0 ? mantissa << 1 : mantissa | (uint64_t{1} << 52));
}

std::optional<int64_t> MathUtils::roundToLongTowardZero(double x) {
  if (x - x != 0.0) return std::nullopt;  // infinite or NaN
  constexpr double kMinLong = -9223372036854775808.0;
  constexpr double kTwoTo63 = 9223372036854775808.0;
  // Tested before the cast, which is undefined out of range. Doubles near -2^63 are far more than
  // 1 apart, so the lower test admits -2^63 itself and nothing below it.
  if (!(kMinLong - x < 1.0 && x < kTwoTo63)) return std::nullopt;
  return static_cast<int64_t>(x);
}

void MathUtils::checkNonNegative(const char* role, int64_t x) {
  if (x < 0) throw std::invalid_argument(std::string(role) + " (" + std::to_string(x) + ") must be >= 0");
}

int64_t powInt(int64_t base, int64_t exponent) {
  if (exponent <= std::numeric_limits<int32_t>::max()) {
    auto result = MathUtils::checkedPow(base, static_cast<int32_t>(exponent));
    if (!result) raiseIntegerOverflow();
    return *result;
  }
  // Only 0, 1 and -1 have powers this large that fit.
  if (base == 0) return 0;
  if (base == 1) return 1;
  if (base == -1) return (exponent & 1) == 0 ? 1 : -1;
  raiseIntegerOverflow();
}

}  // namespace vyl::core::util
