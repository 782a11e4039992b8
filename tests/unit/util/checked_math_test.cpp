// Checked Int arithmetic: overflow raises "Integer overflow.", never a wrapped value or a trap.
#include "core/util/checked_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "core/util/evaluation_error.h"
#include "core/util/host_errors.h"

namespace vyl::core::util {
namespace {

// The range is lopsided: MIN is -2^63 while MAX is 2^63 - 1, so the magnitude of MIN has no Int
// form. That is why MIN, and not MAX, is the failing operand for abs, negate and division by -1
// below.
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();

// The result, or nothing when the operation raised integerOverflow.
std::optional<std::int64_t> result(const std::function<std::int64_t()>& operation) {
  // The key and the text are checked here, so a case that expects nullopt also pins which error
  // was raised. Exceptions of other types leave this function and fail the calling test.
  try {
    return operation();
  } catch (const HelperEvaluationError& e) {
    EXPECT_EQ(e.key(), "integerOverflow");
    EXPECT_STREQ(e.what(), "Integer overflow.");
    return std::nullopt;
  }
}

TEST(VmSafeMath, AbsAndNegate) {
  EXPECT_EQ(result([] { return VmSafeMath::abs(MIN); }), std::nullopt);
  EXPECT_EQ(result([] { return VmSafeMath::abs(MIN + 1); }), MAX);
  EXPECT_EQ(VmSafeMath::abs(-5), 5);
  EXPECT_EQ(VmSafeMath::abs(0), 0);
  EXPECT_EQ(VmSafeMath::negate(0), 0);
  EXPECT_EQ(VmSafeMath::negate(MAX), MIN + 1);
  EXPECT_EQ(result([] { return VmSafeMath::negate(MIN); }), std::nullopt);
}

TEST(VmSafeMath, PowIsExactOrOverflows) {
  struct Case {
    std::int64_t base;
    std::int64_t exponent;
    std::optional<std::int64_t> expected;
  };
  // Most rows sit in pairs on either side of the limit. 3037000499 squared still fits, while
  // 3037000500 squared is 9223372037000250000, above MAX. (-2)^63 fits although 2^63 does not. The
  // large exponents with bases -1, 0 and 1 must keep parity beyond 32 bits and cannot be run as
  // one multiplication per step.
  for (const Case& c : {
           Case{2, 62, 4611686018427387904LL},
           Case{2, 63, std::nullopt},
           Case{-2, 63, MIN},
           Case{-2, 64, std::nullopt},
           Case{0, 0, 1},
           Case{7, 0, 1},
           Case{3037000499LL, 2, 9223372030926249001LL},
           Case{3037000500LL, 2, std::nullopt},
           Case{10, 18, 1000000000000000000LL},
           Case{10, 19, std::nullopt},
           Case{-1, 4294967295LL, -1},
           Case{-1, 4294967296LL, 1},
           Case{1, MAX, 1},
           Case{0, 3000000000LL, 0},
           Case{2, 3000000000LL, std::nullopt},
           Case{-3, 3, -27},
       }) {
    EXPECT_EQ(result([&] { return VmSafeMath::pow(c.base, c.exponent); }), c.expected) << c.base << " ** " << c.exponent;
  }
  EXPECT_THROW(VmSafeMath::pow(2, -1), IllegalArgumentError);
}

TEST(VmSafeMath, ToInt32NarrowsOrReportsTheValue) {
  EXPECT_EQ(VmSafeMath::toInt32(2147483647), 2147483647);
  EXPECT_EQ(VmSafeMath::toInt32(-2147483648LL), -2147483647 - 1);
  struct Case {
    std::int64_t value;
    const char* message;
  };
  for (const Case& c : {Case{2147483648LL, "Int value `2,147,483,648` is too large (only Int32 supported here)."},
                        Case{-2147483649LL, "Int value `-2,147,483,649` is too large (only Int32 supported here)."}}) {
    try {
      VmSafeMath::toInt32(c.value);
      // FAIL returns from the test rather than throwing, so the catch below does not swallow it.
      FAIL() << c.value;
    } catch (const HelperEvaluationError& e) {
      EXPECT_EQ(e.key(), "intValueTooLarge");
      EXPECT_STREQ(e.what(), c.message);
      // The argument stays the plain number; the thousands separators exist only in the message.
      EXPECT_EQ(e.arguments(), std::vector<std::int64_t>{c.value});
    }
  }
}

TEST(VmSafeMath, TruncateDropsTheFractionTowardZero) {
  EXPECT_EQ(VmSafeMath::truncate(2.7), 2.0);
  EXPECT_EQ(VmSafeMath::truncate(-2.7), -2.0);
  // -0.0 == 0.0 holds, so the equality check alone would miss a lost sign; signbit is what proves
  // the result is negative zero.
  EXPECT_TRUE(std::signbit(VmSafeMath::truncate(-0.5)));
  EXPECT_EQ(VmSafeMath::truncate(-0.5), 0.0);
  EXPECT_TRUE(std::signbit(VmSafeMath::truncate(-0.0)));
  EXPECT_TRUE(std::isnan(VmSafeMath::truncate(std::nan(""))));
  EXPECT_EQ(VmSafeMath::truncate(INFINITY), INFINITY);
  EXPECT_EQ(VmSafeMath::truncate(-INFINITY), -INFINITY);
}

TEST(VmSafeMath, OperatorFormsReportOverflowWithoutTrapping) {
  // One variable serves all calls, so it is read only after a call that returned true. Nothing is
  // asserted about its content after a false return.
  std::int64_t out = 0;
  EXPECT_TRUE(VmSafeMath::tryAdd(MAX - 1, 1, out));
  EXPECT_EQ(out, MAX);
  EXPECT_FALSE(VmSafeMath::tryAdd(MAX, 1, out));
  EXPECT_FALSE(VmSafeMath::trySubtract(MIN, 1, out));
  // -1 - MAX is exactly -2^63, the lowest value that still fits.
  EXPECT_TRUE(VmSafeMath::trySubtract(-1, MAX, out));
  EXPECT_EQ(out, MIN);
  EXPECT_FALSE(VmSafeMath::tryMultiply(MIN, -1, out));
  EXPECT_TRUE(VmSafeMath::tryMultiply(-3037000499LL, 3037000499LL, out));

  EXPECT_FALSE(VmSafeMath::tryTruncatingDivide(MIN, -1, out));  // 2^63 is no Int
  EXPECT_TRUE(VmSafeMath::tryTruncatingDivide(MIN, 1, out));
  EXPECT_EQ(out, MIN);
  EXPECT_TRUE(VmSafeMath::tryTruncatingDivide(-7, 2, out));
  // -7 / 2 is -3.5; truncation gives -3 where flooring would give -4.
  EXPECT_EQ(out, -3);
  // The built-in % is undefined for this pair because the quotient overflows, yet the true
  // remainder is 0, so it needs separate handling. The sign of a remainder follows the dividend,
  // as the next lines show.
  EXPECT_EQ(VmSafeMath::remainder(MIN, -1), 0);
  EXPECT_EQ(VmSafeMath::remainder(MIN, MAX), -1);
  EXPECT_EQ(VmSafeMath::remainder(-7, 3), -1);
  EXPECT_EQ(VmSafeMath::remainder(7, -3), 1);
  // A zero divisor is raised as an argument error; the false return is kept for overflow.
  EXPECT_THROW((void)VmSafeMath::tryTruncatingDivide(1, 0, out), IllegalArgumentError);
  EXPECT_THROW(VmSafeMath::remainder(1, 0), IllegalArgumentError);
}

}  // namespace
}  // namespace vyl::core::util
