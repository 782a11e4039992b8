// Checked 64-bit integer arithmetic, the Int power of `**`, and the bit tests on doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/util/math_utils.h"
#include "core/util/numeric_error.h"

using vyl::core::util::MathUtils;
using vyl::core::util::NumericError;
using vyl::core::util::powInt;

namespace {
constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();
constexpr int64_t minInt = std::numeric_limits<int64_t>::min();

// Lets an expected overflow stand inside EXPECT_TRUE. The key and the empty argument list are
// checked on the way; a NumericError with another key still answers true but fails the test
// through EXPECT_EQ.
bool overflows(int64_t base, int64_t exponent) {
  try {
    powInt(base, exponent);
    return false;
  } catch (const NumericError& e) {
    EXPECT_EQ(e.key(), "integerOverflow");
    EXPECT_TRUE(e.arguments().empty());
    return true;
  }
}
}  // namespace

TEST(MathUtils, CheckedMultiply) {
  // The magnitude of minInt is one more than maxInt, so its negation has no int64_t. Both operand
  // orders matter because a check that divides the product back can itself overflow on minInt /
  // -1.
  EXPECT_FALSE(MathUtils::checkedMultiply(minInt, -1));
  EXPECT_FALSE(MathUtils::checkedMultiply(-1, minInt));
  EXPECT_EQ(MathUtils::checkedMultiply(minInt, 1), minInt);
  // 3037000499 is the largest integer whose square fits: the next square, 9223372037000250000, is
  // past maxInt, 9223372036854775807.
  EXPECT_EQ(MathUtils::checkedMultiply(3037000499, 3037000499), 9223372030926249001);
  EXPECT_FALSE(MathUtils::checkedMultiply(3037000500, 3037000500));
  EXPECT_EQ(MathUtils::checkedMultiply(-4611686018427387904, 2), minInt);
  EXPECT_FALSE(MathUtils::checkedMultiply(4611686018427387904, 2));
  EXPECT_EQ(MathUtils::checkedMultiply(0, minInt), 0);
  EXPECT_EQ(MathUtils::checkedMultiply(-7, 6), -42);
}

TEST(MathUtils, CheckedPow) {
  EXPECT_EQ(MathUtils::checkedPow(2, 62), 4611686018427387904);
  EXPECT_FALSE(MathUtils::checkedPow(2, 63));
  // -2^63 fits where 2^63 does not, so a test on the magnitude alone would refuse a valid result.
  EXPECT_EQ(MathUtils::checkedPow(-2, 63), minInt);
  EXPECT_EQ(MathUtils::checkedPow(-2, 62), 4611686018427387904);
  EXPECT_FALSE(MathUtils::checkedPow(-2, 64));
  EXPECT_EQ(MathUtils::checkedPow(3, 39), 4052555153018976267);
  EXPECT_FALSE(MathUtils::checkedPow(3, 40));
  EXPECT_EQ(MathUtils::checkedPow(10, 18), 1000000000000000000);
  EXPECT_FALSE(MathUtils::checkedPow(10, 19));
  EXPECT_EQ(MathUtils::checkedPow(0, 0), 1);
  EXPECT_EQ(MathUtils::checkedPow(7, 0), 1);
  EXPECT_EQ(MathUtils::checkedPow(-1, 5), -1);
  EXPECT_EQ(MathUtils::checkedPow(-3, 3), -27);
  EXPECT_EQ(MathUtils::checkedPow(-3, 39), -4052555153018976267);
  // A negative exponent throws, unlike an overflow, whose result converts to false.
  EXPECT_THROW(MathUtils::checkedPow(2, -1), std::invalid_argument);
}

TEST(MathUtils, IntPowerOfTheOperator) {
  EXPECT_EQ(powInt(2, 10), 1024);
  EXPECT_EQ(powInt(0, 0), 1);
  EXPECT_EQ(powInt(-3, 3), -27);
  EXPECT_EQ(powInt(5, 0), 1);
  EXPECT_EQ(powInt(2, 62), int64_t{1} << 62);
  EXPECT_TRUE(overflows(2, 63));
  EXPECT_EQ(powInt(-2, 63), minInt);
  EXPECT_TRUE(overflows(-2, 64));
  EXPECT_EQ(powInt(3037000499, 2), 9223372030926249001);
  EXPECT_TRUE(overflows(3037000500, 2));
  EXPECT_EQ(powInt(10, 18), 1000000000000000000);
  EXPECT_TRUE(overflows(10, 19));
  // exponents of 2^31 and more, without a loop
  EXPECT_EQ(powInt(0, 2147483648), 0);
  // For base -1 only the parity of the exponent counts: maxInt is odd and gives -1, 4294967296 is
  // even and gives 1.
  EXPECT_EQ(powInt(1, maxInt), 1);
  EXPECT_EQ(powInt(-1, maxInt), -1);
  EXPECT_EQ(powInt(-1, 4294967296), 1);
  EXPECT_TRUE(overflows(2, 2147483648));
  EXPECT_TRUE(overflows(-2, maxInt));
  EXPECT_EQ(powInt(0, 2147483647), 0);
  EXPECT_EQ(powInt(1, 2147483647), 1);
  EXPECT_EQ(powInt(-1, 2147483647), -1);
  // every exact power of 3 and -3 that fits, and the first that does not
  int64_t p = 1;
  // On entry to pass k, p is 3^k; at k = 3 it is 27, and the odd exponent turns the expected power
  // of -3 into -27.
  for (int k = 0; k <= 39; ++k) {
    EXPECT_EQ(powInt(3, k), p);
    EXPECT_EQ(powInt(-3, k), k % 2 ? -p : p);
    // One more step after k = 39 would compute 3^40, a signed overflow and so undefined behaviour
    // in the test itself.
    if (k < 39) p *= 3;
  }
  EXPECT_TRUE(overflows(3, 40));
  EXPECT_TRUE(overflows(minInt, 2));
  EXPECT_EQ(powInt(minInt, 1), minInt);
}

TEST(MathUtils, Gcd) {
  EXPECT_EQ(MathUtils::gcd(0, 0), 0);
  EXPECT_EQ(MathUtils::gcd(0, 12), 12);
  EXPECT_EQ(MathUtils::gcd(12, 0), 12);
  EXPECT_EQ(MathUtils::gcd(12, 18), 6);
  EXPECT_EQ(MathUtils::gcd(17, 5), 1);
  EXPECT_EQ(MathUtils::gcd(maxInt, maxInt - 1), 1);
  EXPECT_EQ(MathUtils::gcd(int64_t{3} << 40, int64_t{9} << 20), int64_t{3} << 20);
  EXPECT_THROW(MathUtils::gcd(-1, 2), std::invalid_argument);
}

TEST(MathUtils, WholeNumbersAndPowersOfTwo) {
  // From 2^52 = 4503599627370496 on, neighbouring doubles are at least 1 apart, so every finite
  // one is whole. The last literal has no double of its own and rounds to -9007199254740992.
  for (double x : {3.0, -0.0, 0.0, 1e300, 4503599627370496.0, -9007199254740993.0}) {
    EXPECT_TRUE(MathUtils::isMathematicalInteger(x)) << x;
  }
  for (double x : {0.5, 4503599627370495.5, std::numeric_limits<double>::denorm_min(),
                   std::numeric_limits<double>::min(), std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_FALSE(MathUtils::isMathematicalInteger(x)) << x;
  }
  for (double x : {0.25, 1.0, 1024.0, std::ldexp(1.0, 1023), std::numeric_limits<double>::denorm_min()}) {
    EXPECT_TRUE(MathUtils::isPowerOfTwo(x)) << x;
  }
  for (double x : {0.0, -2.0, 3.0, 0.75, HUGE_VAL, std::nan("")}) EXPECT_FALSE(MathUtils::isPowerOfTwo(x)) << x;
  EXPECT_EQ(MathUtils::getSignificand(1.0), int64_t{1} << 52);
  // The stored fraction is 1 and the answer 2, so this subnormal's bits come back shifted left by
  // one; for 1.0 the answer is the implicit leading bit alone.
  EXPECT_EQ(MathUtils::getSignificand(std::numeric_limits<double>::denorm_min()), 2);
  EXPECT_THROW(MathUtils::getSignificand(HUGE_VAL), std::invalid_argument);
}

TEST(MathUtils, RoundToLongTowardZero) {
  EXPECT_EQ(MathUtils::roundToLongTowardZero(2.9), 2);
  EXPECT_EQ(MathUtils::roundToLongTowardZero(-2.9), -2);
  EXPECT_EQ(MathUtils::roundToLongTowardZero(-0.5), 0);
  EXPECT_EQ(MathUtils::roundToLongTowardZero(-9.223372036854775808e18), minInt);
  // This is 2^63 - 1024, the largest double below 2^63. maxInt itself rounds up to 2^63 as a
  // double, so a bound written as x <= maxInt would let 2^63 through to an undefined cast.
  EXPECT_EQ(MathUtils::roundToLongTowardZero(9223372036854774784.0), 9223372036854774784);
  EXPECT_FALSE(MathUtils::roundToLongTowardZero(9.3e18));
  EXPECT_FALSE(MathUtils::roundToLongTowardZero(9223372036854775808.0));
  EXPECT_FALSE(MathUtils::roundToLongTowardZero(-9223372036854777856.0));
  EXPECT_FALSE(MathUtils::roundToLongTowardZero(std::nan("")));
  EXPECT_FALSE(MathUtils::roundToLongTowardZero(-HUGE_VAL));
}
