// The members of `Int`, `Float` and `Boolean`, run through their registered nodes.
#include <cmath>

#include "member_fixture.h"

namespace vyl::core::stdlibtest {
namespace {

using stdlib::registry::kMethod0;
using stdlib::registry::kMethod1;
using stdlib::registry::kMethod2;
using stdlib::registry::kProperty;

// These helpers fix the kind of a value as well as its number: `i(2)` and `f(2.0)` can lead to
// different results, as the radix cases below show.
Value i(int64_t v) { return Value::ofInt(v); }
Value f(double v) { return Value::ofFloat(v); }
Value b(bool v) { return Value::ofBoolean(v); }

class NumberMembers : public MemberTest {
 protected:
  // The keys in the tables carry their class, such as `Int.abs`, so one table can mix the members
  // of several classes.
  void expectAll(const std::vector<ValueCase>& cases) { expectValueCases("", cases); }
};

// The extremes matter most here. The magnitude of `INT64_MIN` is 2^63, one more than an `Int` can
// hold, so `abs` must report an overflow, while `inv` flips the bits and cannot overflow. Zero
// counts as positive. -3 must be odd although its remainder by 2 is -1 in C++.
TEST_F(NumberMembers, IntUnitsSignsAndTests) {
  // The `Int.b` case shows that a data size holds its number as a double: 9007199254740995 lies
  // halfway between two doubles and rounds to the one with the even significand, 9007199254740996.
  // String results are rendered with their quotes.
  expectAll({
      {"Int.h", kProperty, i(-3), {}, "-3.h"},
      {"Int.kib", kProperty, i(1), {}, "1.kib"},
      {"Int.b", kProperty, i(9007199254740995), {}, "9007199254740996.b"},
      {"Int.sign", kProperty, i(INT64_MIN), {}, "-1"},
      {"Int.abs", kProperty, i(INT64_MIN), {}, "error: Integer overflow."},
      {"Int.floor", kProperty, i(INT64_MAX), {}, "9223372036854775807"},
      {"Int.inv", kProperty, i(INT64_MAX), {}, "-9223372036854775808"},
      {"Int.isPositive", kProperty, i(0), {}, "true"},
      {"Int.isEven", kProperty, i(INT64_MIN), {}, "true"},
      {"Int.isOdd", kProperty, i(-3), {}, "true"},
      {"Int.isNaN", kProperty, i(1), {}, "false"},
      {"Int.toFloat", kMethod0, i(3), {}, "3.0"},
      {"Int.toString", kMethod0, i(INT64_MIN), {}, "\"-9223372036854775808\""},
  });
}

// 4294967361 is 2^32 + 65, so a code point cut to 32 bits before the range check would wrongly
// give "A". The radix cases at both ends of the range differ only in the sign and the last digit,
// since the magnitude of `INT64_MIN` is one above `INT64_MAX`; it cannot be negated as a signed
// 64-bit number.
TEST_F(NumberMembers, IntConversions) {
  expectAll({
      {"Int.toChar", kMethod0, i(65), {}, "\"A\""},
      {"Int.toChar", kMethod0, i(4294967361), {}, "error: Decimal `4294967361` is not a valid Unicode code point."},
      {"Int.toChar", kMethod0, i(-1), {}, "error: Decimal `-1` is not a valid Unicode code point."},
      {"Int.toDuration", kMethod1, i(5), {str("min")}, "5.min"},
      {"Int.toDataSize", kMethod1, i(-2), {str("kib")}, "-2.kib"},
      {"Int.toFixed", kMethod1, i(-5), {i(1)}, "\"-5.0\""},
      {"Int.toFixed", kMethod1, i(5), {i(0)}, "\"5\""},
      {"Int.toFixed", kMethod1, i(INT64_MIN), {i(2)}, "\"-9223372036854775808.00\""},
      {"Int.toRadixString", kMethod1, i(42), {i(16)}, "\"2a\""},
      {"Int.toRadixString", kMethod1, i(-255), {i(16)}, "\"-ff\""},
      {"Int.toRadixString", kMethod1, i(INT64_MIN), {i(36)}, "\"-1y2p0ij32e8e8\""},
      {"Int.toRadixString", kMethod1, i(INT64_MAX), {i(36)}, "\"1y2p0ij32e8e7\""},
      {"Int.toRadixString", kMethod1, i(1), {f(2.0)},
       "error: Method `vyl.base#Int.toRadixString` is not defined for argument type `Float`."},
  });
  // 1114111 is 0x10FFFF, the highest code point. It lies outside the basic plane, and the length
  // counts its two UTF-16 units, not one character.
  Value astral = call("vyl.base#Int.toChar", kMethod0, i(1114111));
  EXPECT_EQ(astral.asString()->length(), 2u);
}

// Shift counts use their low six bits: 65 acts as 1, -1 as 63 and -62 as 2, so -8 shifted right by
// -62 is -2. C++ leaves such counts undefined, so the member must mask them before shifting.
TEST_F(NumberMembers, IntBitsAndRanges) {
  // `shr` copies the sign bit, while `ushr` fills with zeros: -1 moved by 60 leaves four one bits,
  // 15. `isBetween` includes both ends, gives false for a reversed range or a NaN bound, and
  // accepts `Int` and `Float` bounds together.
  expectAll({
      {"Int.and", kMethod1, i(12), {i(10)}, "8"},
      {"Int.or", kMethod1, i(12), {i(10)}, "14"},
      {"Int.xor", kMethod1, i(12), {i(10)}, "6"},
      {"Int.shl", kMethod1, i(1), {i(63)}, "-9223372036854775808"},
      {"Int.shl", kMethod1, i(1), {i(65)}, "2"},
      {"Int.shl", kMethod1, i(3), {i(62)}, "-4611686018427387904"},
      {"Int.shr", kMethod1, i(8), {i(-1)}, "0"},
      {"Int.shr", kMethod1, i(-8), {i(-62)}, "-2"},
      {"Int.ushr", kMethod1, i(-1), {i(60)}, "15"},
      {"Int.isBetween", kMethod2, i(5), {i(1), i(5)}, "true"},
      {"Int.isBetween", kMethod2, i(5), {i(6), i(1)}, "false"},
      {"Int.isBetween", kMethod2, i(9007199254740993), {f(9007199254740992.0), i(9007199254740993)}, "true"},
      {"Int.isBetween", kMethod2, i(1), {f(NAN), i(2)}, "false"},
      {"Int.isBetween", kMethod2, i(1), {str("a"), i(2)},
       "error: Method `vyl.base#Int.isBetween` is not defined for argument types `String` and `Int`."},
      {"Boolean.xor", kMethod1, b(true), {b(true)}, "false"},
      {"Boolean.implies", kMethod1, b(false), {b(false)}, "true"},
      {"Boolean.implies", kMethod1, b(true), {b(false)}, "false"},
  });
}

// `round` takes ties to the even neighbour, so 2.5 gives 2.0 where `std::round` would give 3.0.
// The sign of zero survives `sign`, `ceil` and `round`, but not `abs`.
TEST_F(NumberMembers, FloatRoundingAndConversions) {
  // The `toInt` limits are not symmetric: -2^63 is an `Int`, but the literal
  // 9.223372036854775807E18 rounds to 2^63, one above the largest `Int`, and must fail. NaN is
  // neither finite nor infinite, yet counts as non-zero.
  expectAll({
      {"Float.sign", kProperty, f(-0.0), {}, "-0.0"},
      {"Float.sign", kProperty, f(-INFINITY), {}, "-1.0"},
      {"Float.abs", kProperty, f(-0.0), {}, "0.0"},
      {"Float.ceil", kProperty, f(-0.5), {}, "-0.0"},
      {"Float.floor", kProperty, f(-1.2), {}, "-2.0"},
      {"Float.round", kMethod0, f(2.5), {}, "2.0"},
      {"Float.round", kMethod0, f(-2.5), {}, "-2.0"},
      {"Float.round", kMethod0, f(-0.4), {}, "-0.0"},
      {"Float.round", kMethod0, f(4503599627370495.5), {}, "4.503599627370496E15"},
      {"Float.truncate", kMethod0, f(-2.7), {}, "-2.0"},
      {"Float.toInt", kMethod0, f(-3.99), {}, "-3"},
      {"Float.toInt", kMethod0, f(-9.223372036854775808E18), {}, "-9223372036854775808"},
      {"Float.toInt", kMethod0, f(9.223372036854775807E18), {},
       "error: Cannot convert Float `9.223372036854776E18` to Int because it is too large."},
      {"Float.toInt", kMethod0, f(-INFINITY), {}, "error: Cannot convert non-finite Float `-Infinity` to Int."},
      {"Float.toString", kMethod0, f(0.1 + 0.2), {}, "\"0.30000000000000004\""},
      {"Float.toString", kMethod0, f(1e7), {}, "\"1.0E7\""},
      {"Float.isFinite", kProperty, f(NAN), {}, "false"},
      {"Float.isInfinite", kProperty, f(NAN), {}, "false"},
      {"Float.isNonZero", kProperty, f(NAN), {}, "true"},
      {"Float.isPositive", kProperty, f(-0.0), {}, "true"},
      {"Float.ms", kProperty, f(1.5), {}, "1.5.ms"},
      {"Float.toDataSize", kMethod1, f(2.5), {str("mb")}, "2.5.mb"},
      {"Float.isBetween", kMethod2, f(3.2), {f(2.6), i(4)}, "true"},
      {"Float.isBetween", kMethod2, f(3.2), {i(1), f(3.1)}, "false"},
      {"Float.isBetween", kMethod2, f(-0.0), {i(0), i(0)}, "true"},
      {"Float.isBetween", kMethod2, f(INFINITY), {i(0), f(INFINITY)}, "true"},
  });
}

// The digits come from the shortest decimal that identifies the double, padded with zeros: 1.0 / 3
// to 20 places ends in 0000. Where that decimal ends in a tie, the exact binary value decides:
// 2.675 is stored slightly below its decimal form and gives 2.67. Only exact ties go to the even
// digit, so 0.125 gives 0.12 and 0.375 gives 0.38.
TEST_F(NumberMembers, FloatToFixedRoundsTheShortestDecimal) {
  // The table also covers a carry into a new digit (99.5 to 100), a minus sign kept when all
  // digits round to zero (-0.001 to -0.00), and non-finite values, which ignore the number of
  // digits.
  struct Fixed {
    double x;
    int64_t digits;
    const char* expected;
  } cases[] = {
      {3.14159, 2, "3.14"},     {42.0, 2, "42.00"},           {1234567.891, 1, "1234567.9"},
      {2.5, 0, "2"},            {3.5, 0, "4"},                {0.5, 0, "0"},
      {0.125, 2, "0.12"},       {0.375, 2, "0.38"},           {2.675, 2, "2.67"},
      {1.005, 2, "1.00"},       {0.1, 20, "0.10000000000000000000"}, {1.0 / 3, 20, "0.33333333333333330000"},
      {0.0009, 3, "0.001"},     {0.0004, 3, "0.000"},         {1.0E20, 2, "100000000000000000000.00"},
      {-0.0, 1, "-0.0"},        {-0.001, 2, "-0.00"},         {9.995, 2, "9.99"},
      {99.5, 0, "100"},         {0.95, 1, "0.9"},             {1e-10, 3, "0.000"},
      {NAN, 2, "NaN"},          {-INFINITY, 0, "-Infinity"},
  };
  for (const Fixed& c : cases) {
    // `show` renders a string with quotes, so the expected text is wrapped in them. The input is
    // printed on failure because many rows share this one check.
    EXPECT_EQ(show("vyl.base#Float.toFixed", kMethod1, f(c.x), {i(c.digits)}), std::string("\"") + c.expected + "\"")
        << c.x << " to " << c.digits;
  }
}

}  // namespace
}  // namespace vyl::core::stdlibtest
