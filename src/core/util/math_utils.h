// `MathUtils`: checked 64-bit integer arithmetic and bit tests on doubles.
#pragma once

#include <cstdint>
#include <optional>

namespace vyl::core::util {

// Pure numeric operations. An out-of-range result is an empty optional, which each caller
// turns into its own evaluation error; a violated precondition (a negative exponent or gcd
// argument) is a fault of the caller and throws `std::invalid_argument`.
class MathUtils {
 public:
  static constexpr int64_t kFloorSqrtMaxLong = 3037000499;  // floor(sqrt(2^63 - 1))

  // The exact product, or nothing on overflow.
  static std::optional<int64_t> checkedMultiply(int64_t a, int64_t b);
  // base^exponent exactly (0^0 = 1), or nothing on overflow; exponent must be >= 0.
  static std::optional<int64_t> checkedPow(int64_t base, int32_t exponent);
  // Greatest common divisor by the binary method; both arguments must be >= 0.
  static int64_t gcd(int64_t a, int64_t b);

  // Finite and without fractional part (both zeros included).
  static bool isMathematicalInteger(double x);
  // Positive, finite and exactly 2^e (subnormal powers included).
  static bool isPowerOfTwo(double x);
  // The 53-bit significand of a finite double (implicit bit set for normal numbers,
  // the mantissa shifted left by one for zeros and subnormals).
  static int64_t getSignificand(double x);

  // x truncated toward zero, or nothing when x is not finite or outside [-2^63, 2^63).
  static std::optional<int64_t> roundToLongTowardZero(double x);

  static void checkNonNegative(const char* role, int64_t x);
};

// The Int power of `**` for a non-negative exponent: the exact value of base^exponent, or the
// "integerOverflow" error. Exponents from 2^31 on are settled without multiplying.
int64_t powInt(int64_t base, int64_t exponent);

}  // namespace vyl::core::util
