// Overflow-checked Int arithmetic: results that do not fit raise "Integer overflow." instead of wrapping.
#pragma once

#include <cstdint>

namespace vyl::core::util {

// The checked Int operations shared by operator nodes and standard-library members.
// Int is a signed 64-bit integer, Float an IEEE 754 double.
struct VmSafeMath {
  // |x|; the minimum Int has no positive counterpart and raises `integerOverflow`.
  static std::int64_t abs(std::int64_t x);
  // -x; the minimum Int raises `integerOverflow`.
  static std::int64_t negate(std::int64_t x);
  // base to the power exponent (exponent >= 0), exactly; 0^0 is 1; a result outside the Int range
  // raises `integerOverflow`. A negative exponent is a caller error (IllegalArgumentError).
  static std::int64_t pow(std::int64_t base, std::int64_t exponent);
  // x narrowed to 32 bits; outside the Int32 range raises `intValueTooLarge` with x.
  static std::int32_t toInt32(std::int64_t x);
  // x with its fraction dropped, toward zero; NaN, infinities and -0.0 stay as they are.
  static double truncate(double x);
  // Raises `integerOverflow`, "Integer overflow.", without a source section.
  [[noreturn]] static void intOverflow();

  // Forms for operator nodes that raise the overflow error with their own source section:
  // each returns false, leaving `result` unspecified, when the exact result is no Int.
  [[nodiscard]] static bool tryAdd(std::int64_t a, std::int64_t b, std::int64_t& result) {
    return !__builtin_add_overflow(a, b, &result);
  }
  [[nodiscard]] static bool trySubtract(std::int64_t a, std::int64_t b, std::int64_t& result) {
    return !__builtin_sub_overflow(a, b, &result);
  }
  [[nodiscard]] static bool tryMultiply(std::int64_t a, std::int64_t b, std::int64_t& result) {
    return !__builtin_mul_overflow(a, b, &result);
  }
  // a ~/ b, truncated toward zero. The minimum Int divided by -1 is the one overflow (false), never a trap.
  // The caller rejects b == 0 (`divisionByZero`) first; here it is an IllegalArgumentError.
  [[nodiscard]] static bool tryTruncatingDivide(std::int64_t a, std::int64_t b, std::int64_t& result);
  // a % b with the sign of a; the minimum Int % -1 is 0, never a trap. b == 0 is an IllegalArgumentError.
  static std::int64_t remainder(std::int64_t a, std::int64_t b);
};

}  // namespace vyl::core::util
