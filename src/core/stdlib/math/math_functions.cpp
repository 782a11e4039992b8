// The computations of the `vyl:math` members over the fdlibm routines and checked Int math.
#include "core/stdlib/math/math_functions.h"

#include <cmath>

#include "core/stdlib/math/fdlibm_exp_log.h"
#include "core/stdlib/math/fdlibm_inverse_trig.h"
#include "core/stdlib/math/fdlibm_trig.h"
#include "core/util/math_utils.h"
#include "core/util/numeric_error.h"

namespace vyl::core::stdlib::math {

namespace {

constexpr double kLn2 = 0.6931471805599453;  // bits 3FE62E42FEFA39EF

// Despite the name, zero passes: gcd and lcm are defined for it.
void checkPositive(int64_t x) {
  if (x < 0) util::raiseNumericError("expectedPositiveNumber", {x});
}

}  // namespace

double MathFunctions::exp(double x) { return fdlibmExp(x); }
double MathFunctions::log(double x) { return fdlibmLog(x); }
// The quotient is rounded after the logarithm already was, so an exact power of two need not give
// a whole number.
double MathFunctions::log2(double x) { return fdlibmLog(x) / kLn2; }
double MathFunctions::log10(double x) { return fdlibmLog10(x); }
double MathFunctions::sqrt(double x) { return std::sqrt(x); }
double MathFunctions::cbrt(double x) { return fdlibmCbrt(x); }
double MathFunctions::sin(double angle) { return fdlibmSin(angle); }
double MathFunctions::cos(double angle) { return fdlibmCos(angle); }
double MathFunctions::tan(double angle) { return fdlibmTan(angle); }
double MathFunctions::asin(double x) { return fdlibmAsin(x); }
double MathFunctions::acos(double x) { return fdlibmAcos(x); }
double MathFunctions::atan(double x) { return fdlibmAtan(x); }
double MathFunctions::atan2(double x, double y) { return fdlibmAtan2(x, y); }

int64_t MathFunctions::gcd(int64_t x, int64_t y) {
  checkPositive(x);
  checkPositive(y);
  return util::MathUtils::gcd(x, y);
}

int64_t MathFunctions::lcm(int64_t x, int64_t y) {
  checkPositive(x);
  checkPositive(y);
  // Zero is answered before the division, whose divisor could itself be 0 when both arguments are.
  if (x == 0 || y == 0) return 0;
  // Dividing first keeps the intermediate no larger than the result: for 4 and 6 the gcd is 2, q
  // is 2 and the product 12, never 24. An overflow below therefore means that the lcm itself does
  // not fit.
  int64_t q = x / util::MathUtils::gcd(x, y);
  int64_t product;
  if (__builtin_mul_overflow(q, y, &product)) util::raiseIntegerOverflow();
  return product;
}

// `x & (x - 1)` clears the lowest set bit: 8 & 7 is 0, but 6 & 5 is 4. Testing `x >= 1` first
// rules out 0 and keeps `x - 1` from overflowing at minInt.
bool MathFunctions::isPowerOfTwo(int64_t x) { return x >= 1 && (x & (x - 1)) == 0; }
bool MathFunctions::isPowerOfTwo(double x) { return util::MathUtils::isPowerOfTwo(x); }

double MathFunctions::max(double x, double y) {
  // Only x needs a test: a NaN y makes the comparison at the end false, which returns y.
  if (std::isnan(x)) return x;
  if (x == 0.0 && y == 0.0 && std::signbit(x)) return y;
  return x >= y ? x : y;
}

double MathFunctions::min(double x, double y) {
  if (std::isnan(x)) return x;
  // Zeros compare equal, so the last line would return x; min(0.0, -0.0) has to pick y here.
  if (x == 0.0 && y == 0.0 && std::signbit(y)) return y;
  return x <= y ? x : y;
}

}  // namespace vyl::core::stdlib::math
