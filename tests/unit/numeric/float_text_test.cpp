// Float, Int and unit-amount text. The Float table was derived, when it was written, by a
// Python script that applies the definition by brute force with exact fractions: among the
// decimals that read back as the double, those with the fewest significant digits (one or two
// when the fewest is one), the nearest, ties to the even digit; then the plain or scientific
// layout. Random doubles of every magnitude and small subnormals are part of it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/util/float_text.h"

using namespace vyl::core::util;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

struct TextCase {
  double value;
  const char* text;
};

}  // namespace

TEST(FloatText, ShortestRoundTripInTheLanguageLayout) {
  for (const TextCase& c : std::initializer_list<TextCase>{
           {1.0, "1.0"},
           {100.0, "100.0"},
           {0.5, "0.5"},
           {0.001, "0.001"},
           {0.0001, "1.0E-4"},
           {1234567.0, "1234567.0"},
           {9999999.0, "9999999.0"},
           {10000000.0, "1.0E7"},
           {123456780.0, "1.2345678E8"},
           {0.30000000000000004, "0.30000000000000004"},
           {5e-324, "4.9E-324"},
           {1e-323, "9.9E-324"},
           {1.5e-323, "1.5E-323"},
           {2.5e-323, "2.5E-323"},
           {4.4e-323, "4.4E-323"},
           {1e+23, "1.0E23"},
           {1e+23, "1.0E23"},
           {1.7976931348623157e+308, "1.7976931348623157E308"},
           {2.2250738585072014e-308, "2.2250738585072014E-308"},
           {0.0009999999999999998, "9.999999999999998E-4"},
           {9999999.999999998, "9999999.999999998"},
           {0.001000000000000001, "0.001000000000000001"},
           {123.456, "123.456"},
           {9.223372036854776e+18, "9.223372036854776E18"},
           {9007199254740994.0, "9.007199254740994E15"},
           {9999999.5, "9999999.5"},
           {3e-05, "3.0E-5"},
           {4.35e-321, "4.35E-321"},
           {1e+21, "1.0E21"},
           {1e-07, "1.0E-7"},
           {0.3, "0.3"},
           {0.6666666666666666, "0.6666666666666666"},
           {12345678.5, "1.23456785E7"},
           {6.02214076e+23, "6.02214076E23"},
           {1e+16, "1.0E16"},
           {9007199254740992.0, "9.007199254740992E15"},
           {5e-310, "5.0E-310"},
           {1.9876e-320, "1.9876E-320"},
           {2.7216092808335446e+276, "2.7216092808335446E276"},
           {3.035766360112293e-65, "3.035766360112293E-65"},
           {6.665830898196862e-279, "6.665830898196862E-279"},
           {2.3558459513947972e+198, "2.3558459513947972E198"},
           {1.2418970069620836e-250, "1.2418970069620836E-250"},
           {2.319469273766672e+51, "2.319469273766672E51"},
           {7.873531487934826e+252, "7.873531487934826E252"},
           {2.6878898238430084e-176, "2.6878898238430084E-176"},
           {1.086847153644306e-255, "1.086847153644306E-255"},
           {7.572358053192185e-51, "7.572358053192185E-51"},
           {2.6713290337373985e-160, "2.6713290337373985E-160"},
           {6.266356115726005e+31, "6.266356115726005E31"},
           {3.13010388235547e-272, "3.13010388235547E-272"},
           {4.569785438180719e+40, "4.569785438180719E40"},
           {1.5255942855744936e+276, "1.5255942855744936E276"},
           {7.218027539944233e+80, "7.218027539944233E80"},
           {2.959712980820823e+51, "2.959712980820823E51"},
           {1.6027751755097824e-270, "1.6027751755097824E-270"},
           {1.1386802021941775e+53, "1.1386802021941775E53"},
           {4.397094309717868e-278, "4.397094309717868E-278"},
           {2.2972765567901737e-172, "2.2972765567901737E-172"},
           {1.744133597091969e+35, "1.744133597091969E35"},
           {1.4707130206140743e-226, "1.4707130206140743E-226"},
           {2.9865692316748857e-50, "2.9865692316748857E-50"},
           {2.5623378729646505e+25, "2.5623378729646505E25"},
           {7.4e-323, "7.4E-323"},
           {3.6e-322, "3.6E-322"},
           {1.93e-322, "1.93E-322"},
           {3.5e-322, "3.5E-322"},
           {5.14e-322, "5.14E-322"},
           {4.3e-322, "4.3E-322"},
           {1.14e-322, "1.14E-322"},
           {6.4e-323, "6.4E-323"},
           {3.66e-322, "3.66E-322"},
           {3.6e-322, "3.6E-322"},
       }) {
    EXPECT_EQ(floatToString(c.value), c.text) << c.value;
    EXPECT_EQ(floatToString(-c.value), std::string("-") + c.text) << -c.value;
  }
}

// Short decimals take a quicker way to their digits than the general conversion: these sit at
// its edges (many fraction digits, products near 2^50, tiny magnitudes, halves and quarters past
// the integers' precision), and both ways must give the same shortest text.
TEST(FloatText, ShortDecimalsAtTheEdgesOfTheQuickWay) {
  for (const TextCase& c : std::initializer_list<TextCase>{
           {0.123456789012345, "0.123456789012345"},
           {123456.7890123456, "123456.7890123456"},
           {99999.99999999999, "99999.99999999999"},
           {9.87654321e-08, "9.87654321E-8"},
           {2.5e-10, "2.5E-10"},
           {1e-22, "1.0E-22"},
           {3e-22, "3.0E-22"},
           {1.5e-23, "1.5E-23"},
           {562949953421311.9, "5.629499534213119E14"},
           {1125899906842623.75, "1.1258999068426238E15"},
           {1125899906842623.5, "1.1258999068426235E15"},
           {4503599627370495.5, "4.5035996273704955E15"},
           {33554431.25, "3.355443125E7"},
           {1234.5678, "1234.5678"},
           {0.015625, "0.015625"},
           {2.675, "2.675"},
           {0.7, "0.7"},
           {1.1, "1.1"},
       }) {
    EXPECT_EQ(floatToString(c.value), c.text) << c.value;
    EXPECT_EQ(floatToString(-c.value), std::string("-") + c.text) << -c.value;
  }
}

TEST(FloatText, SpecialValues) {
  EXPECT_EQ(floatToString(0.0), "0.0");
  EXPECT_EQ(floatToString(-0.0), "-0.0");
  EXPECT_EQ(floatToString(inf), "Infinity");
  EXPECT_EQ(floatToString(-inf), "-Infinity");
  // Every NaN is "NaN", whatever its sign bit or payload.
  EXPECT_EQ(floatToString(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(floatToString(-std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(floatToString(std::bit_cast<double>(0xfff0000000000001ULL)), "NaN");
}

TEST(FloatText, ShortestDecimalDigitsAndExponent) {
  ShortestDecimal d = shortestDecimal(123456780.0);
  EXPECT_EQ(std::string(d.digits, d.count), "12345678");
  EXPECT_EQ(d.exponent, 8);
  d = shortestDecimal(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(std::string(d.digits, d.count), "49");
  EXPECT_EQ(d.exponent, -324);
}

TEST(FloatText, IntText) {
  EXPECT_EQ(intToString(0), "0");
  EXPECT_EQ(intToString(-42), "-42");
  EXPECT_EQ(intToString(1234567), "1234567");
  EXPECT_EQ(intToString(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(intToString(std::numeric_limits<int64_t>::max()), "9223372036854775807");
}

TEST(FloatText, DurationAndDataSizeAmounts) {
  struct AmountCase {
    double amount;
    const char* unit;
    const char* text;
  };
  for (const AmountCase& c : std::initializer_list<AmountCase>{
           {1.5, "h", "1.5.h"}, {2.0, "min", "2.min"}, {0.25, "s", "0.25.s"},
           {12345678.5, "s", "1.23456785E7.s"}, {-3.0, "d", "-3.d"}, {-0.0, "s", "0.s"},
           {0.0, "ms", "0.ms"}, {std::nan(""), "s", "NaN.s"}, {inf, "h", "Infinity.h"},
           {-inf, "mb", "-Infinity.mb"}, {2.5e-4, "ms", "2.5E-4.ms"}, {0.0001, "kb", "1.0E-4.kb"},
           {1.001, "kb", "1.001.kb"}, {-3.0, "kib", "-3.kib"}, {1e15, "ns", "1000000000000000.ns"},
           {-9223372036854774784.0, "ns", "-9223372036854774784.ns"},
           // Whole amounts of 2^63 in magnitude keep the Float form, which reads back unchanged;
           // "-9223372036854775808.ns" would negate an Int literal that is out of range.
           {-9223372036854775808.0, "ns", "-9.223372036854776E18.ns"},
           {9223372036854775808.0, "ns", "9.223372036854776E18.ns"}, {1e20, "s", "1.0E20.s"}}) {
    EXPECT_EQ(durationToVylString(c.amount, c.unit), c.text);
  }
}

TEST(FloatText, DurationIsoText) {
  constexpr int64_t ns = 1, ms = 1000000, s = 1000000000, min = 60 * s, h = 60 * min;
  struct IsoCase {
    double amount;
    int64_t unit;
    const char* text;
  };
  for (const IsoCase& c : std::initializer_list<IsoCase>{
           {1.5, h, "PT1H30M"}, {-1.5, h, "-PT1H30M"}, {1.23, s, "PT1.23S"}, {0.0, ms, "PT0S"},
           {90.0, s, "PT1M30S"}, {1.0, ms, "PT0.001S"}, {1.0, ns, "PT0.000000001S"},
           {3661.5, s, "PT1H1M1.5S"}, {0.5, ns, "PT"}, {-0.0, s, "PT0S"}, {86400.0, s, "PT24H"},
           {59.5, min, "PT59M30S"}, {48.0, h, "PT48H"},
           // The parts come from double arithmetic, so huge amounts show its rounding.
           {1e19, s, "PT2777777777777778H36M40S"},
           // Minutes past the Int range: the double parts are written in full, never saturated.
           {1e22, s, "PT2777777777777777664H44M40S"}}) {
    EXPECT_EQ(durationToIsoString(c.amount, c.unit).value_or("<none>"), c.text) << c.amount;
  }
  EXPECT_FALSE(durationToIsoString(std::nan(""), s).has_value());
  EXPECT_FALSE(durationToIsoString(inf, h).has_value());
  EXPECT_FALSE(durationToIsoString(1e308, 86400 * s).has_value());  // overflows to infinity
}
