// `MathFunctions`: the values that the members of `vyl:math` compute, on plain Ints and Floats.
#pragma once

#include <cstdint>
#include <limits>

namespace vyl::core::stdlib::math {

// The computation behind each member, for its nodes to call. An Int argument of a
// Float-valued member is first widened with `toFloat`. Errors ("expectedPositiveNumber",
// "integerOverflow") are raised as `util::NumericError`.
class MathFunctions {
 public:
  // The nearest double, ties to even (2^53 + 1 becomes 2^53, maxInt becomes 2^63).
  static double toFloat(int64_t x) { return static_cast<double>(x); }

  static double exp(double x);
  static double log(double x);
  static double log2(double x);  // log(x) divided by the double nearest ln 2
  static double log10(double x);
  static double sqrt(double x);
  static double cbrt(double x);
  static double sin(double angle);
  static double cos(double angle);
  static double tan(double angle);
  static double asin(double x);
  static double acos(double x);
  static double atan(double x);
  // `atan2(x, y)`: x is the ordinate and y the abscissa, so atan2(1, 0) is pi/2.
  static double atan2(double x, double y);

  // Both arguments must be 0 or more, else "expectedPositiveNumber" names the first negative.
  static int64_t gcd(int64_t x, int64_t y);
  // As gcd; a result beyond the Int range is "integerOverflow".
  static int64_t lcm(int64_t x, int64_t y);
  static bool isPowerOfTwo(int64_t x);
  static bool isPowerOfTwo(double x);

  // Two Ints stay Ints; the Float forms take a widened Int operand. NaN wins (the NaN operand
  // itself), and max ranks +0.0 above -0.0, min -0.0 below +0.0.
  static int64_t max(int64_t x, int64_t y) { return y > x ? y : x; }
  static int64_t min(int64_t x, int64_t y) { return y < x ? y : x; }
  static double max(double x, double y);
  static double min(double x, double y);
};

// The numeric constants of `vyl:math`.
struct MathConstants {
  static constexpr int64_t minInt = std::numeric_limits<int64_t>::min();
  static constexpr int64_t minInt8 = -128;
  static constexpr int64_t minInt16 = -32768;
  static constexpr int64_t minInt32 = -2147483648LL;
  static constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();
  static constexpr int64_t maxInt8 = 127;
  static constexpr int64_t maxInt16 = 32767;
  static constexpr int64_t maxInt32 = 2147483647;
  static constexpr int64_t maxUInt = std::numeric_limits<int64_t>::max();  // the same as maxInt
  static constexpr int64_t maxUInt8 = 255;
  static constexpr int64_t maxUInt16 = 65535;
  static constexpr int64_t maxUInt32 = 4294967295LL;
  static constexpr double minFiniteFloat = -std::numeric_limits<double>::max();
  static constexpr double maxFiniteFloat = std::numeric_limits<double>::max();
  static constexpr double minPositiveFloat = std::numeric_limits<double>::denorm_min();
  static constexpr double e = 2.718281828459045;
  static constexpr double pi = 3.141592653589793;
};

}  // namespace vyl::core::stdlib::math
