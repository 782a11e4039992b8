// Text to Float: the `String.toFloat` grammar and Float literals, correctly rounded. Rounding
// boundaries (half the smallest subnormal, the overflow threshold, hexadecimal ties) were
// worked out by hand from the binary64 format.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "bit_exact.h"
#include "core/util/float_parse.h"

using vyl::core::util::parseFloat;
using vyl::core::util::parseFloatLiteral;
using vyl::test::sameDouble;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// This is 2^-1074. Half of it, 2^-1075, is therefore the point where a text rounds either to this
// value or to zero, which several rows below sit on.
constexpr double minPositive = std::numeric_limits<double>::denorm_min();
constexpr double maxFinite = std::numeric_limits<double>::max();

// Each char becomes one code unit, which is right for ASCII alone: the bytes of a multi-byte
// character would come out as separate units. Tests that need other characters pass u"" literals
// instead.
std::u16string utf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

struct Case {
  const char* text;
  double value;
};

}  // namespace

TEST(FloatParse, StringToFloatAcceptedForms) {
  // Rows are compared by encoding, so "-0" must keep its sign. A tie worked through:
  // 0x1.00000000000018p0 is 1 + 24 * 2^-56 = 1 + 1.5 * 2^-52, halfway between 1 + 2^-52 (odd) and
  // 1 + 2^-51 (even), so the latter wins. In decimal, 9007199254740993 is 2^53 + 1, halfway
  // between 2^53 and 2^53 + 2, and goes down to 2^53.
  for (const Case& c : std::initializer_list<Case>{
           {"12", 12.0}, {"1.5", 1.5}, {".5", 0.5}, {"5.", 5.0}, {"1e10", 1e10}, {"1.5E-3", 1.5e-3},
           {"2f", 2.0}, {"2d", 2.0}, {"2F", 2.0}, {"2D", 2.0}, {"1.1f", 1.1}, {"+42", 42.0},
           {"-0", -0.0}, {"-0.0e5", -0.0}, {"1000.5", 1000.5}, {"100000", 1e5},
           {" 1.5\n", 1.5}, {"\t\r 7 \x01", 7.0}, {"NaN", NaN}, {"+NaN", NaN}, {"-NaN", NaN},
           {"Infinity", inf}, {"+Infinity", inf}, {"-Infinity", -inf},
           {"1e400", inf}, {"-1e400", -inf}, {"1e-400", 0.0}, {"-1e-400", -0.0},
           {"0.000e99999999999", 0.0}, {"1e+308", 1e308},
           {"0x1p3", 8.0}, {"0x1.8p1", 3.0}, {"0X.8P1", 1.0}, {"-0x1p-2", -0.25}, {"0x10p0d", 16.0},
           {"0x1p-1074", minPositive}, {"0x1p-1075", 0.0}, {"0x1p1024", inf}, {"0x1P+1023", std::ldexp(1.0, 1023)},
           // out of range with the digits "e" and "E" in the significand, which open no exponent
           {"0xBED4p-100000", 0.0}, {"0x0.0eEp-1100", 0.0}, {"-0xEp-1100", -0.0},
           {"0xdfae.B7p+1039", inf}, {"0xEp1100", inf}, {"-0x1.ep99999999999", -inf},
           // hexadecimal ties go to the even significand
           {"0x1.00000000000008p0", 1.0}, {"0x1.00000000000018p0", 1.0 + std::ldexp(1.0, -51)},
           {"0x1.000000000000081p0", 1.0 + std::ldexp(1.0, -52)},
           // decimal boundaries: half of the smallest subnormal is 2.4703282292062327209e-324
           {"2.4703282292062328e-324", minPositive}, {"2.4703282292062327e-324", 0.0},
           {"4.9e-324", minPositive}, {"5e-324", minPositive},
           {"1.7976931348623158e308", maxFinite}, {"1.7976931348623159e308", inf},
           {"0.1", 0.1}, {"0.30000000000000004", 0.30000000000000004},
           {"9007199254740993", 9007199254740992.0}, {"9007199254740995", 9007199254740996.0}}) {
    std::optional<double> v = parseFloat(c.text);
    // The fatal form is needed because dereferencing an empty optional is undefined. It also ends
    // the test, so rows after a rejected text are not run.
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_TRUE(sameDouble(*v, c.value)) << c.text;
    // The UTF-16 overload has to accept the same texts and reach the same bits as the narrow one.
    std::optional<double> w = parseFloat(utf16(c.text));
    ASSERT_TRUE(w.has_value()) << c.text;
    EXPECT_TRUE(sameDouble(*w, c.value)) << c.text;
  }
}

TEST(FloatParse, LongTextsAreExact) {
  // The digit 1 stands at decimal place 401, so the value is 10^-401 * 10^401 = 1. Judging
  // underflow from the zeros before the exponent is applied would give 0.
  std::string tiny = "0." + std::string(400, '0') + "1e401";
  EXPECT_TRUE(sameDouble(parseFloat(tiny).value(), 1.0));
  // With no exponent written, the magnitude comes purely from the number of digits: 308 zeros stay
  // finite, and one more makes 1e309, which is past the largest double.
  std::string big = "1" + std::string(308, '0');
  EXPECT_TRUE(sameDouble(parseFloat(big).value(), 1e308));
  EXPECT_TRUE(sameDouble(parseFloat(big + "0").value(), inf));
  // 2^-1075 written out in full (Python's decimal module, 2000 digits): an exact tie, which
  // goes to the even neighbour 0; any further non-zero digit tips it up.
  const std::string half =
      "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991"
      "818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392"
      "290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769"
      "269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374"
      "006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968"
      "951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386"
      "591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995"
      "657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145"
      "437693412532098591327667236328125e-324";
  EXPECT_TRUE(sameDouble(parseFloat(half).value(), 0.0));
  // The digits go in before the 'e' to extend the significand; appended at the end they would
  // change the exponent. A parser that drops digits beyond some fixed count would still see a tie
  // here and return 0.
  std::string above = half;
  above.insert(above.find('e'), "0000000001");
  EXPECT_TRUE(sameDouble(parseFloat(above).value(), minPositive));
}

TEST(FloatParse, StringToFloatRejectedForms) {
  // Near misses of the accepted forms. A hexadecimal text needs a 'p' exponent, and in "0x1.8f"
  // the f counts as a digit, so the exponent is still absent. A suffix must directly follow a
  // number and end the text, which rules out "1.5 f", "1f2" and "NaNf".
  for (const char* text : {"", " ", "+", "-", ".", "e5", "1e", "1e+", "1e_5", "1._5", "1E_5", "_1",
                           "1_000", "nan", "inf", "NAN", "infinity", "NaNf", "Infinityd", "1.5x",
                           "1..5", "1.5.2", "--1", "+-1", "1 5", "1.5 f", "0x", "0xp1", "0x1.8",
                           "0x1.8f", "0x1g", "0x1p", "0x1p1.5", "1p3", "0b101", "1f2", "ff"}) {
    EXPECT_FALSE(parseFloat(text).has_value()) << '"' << text << '"';
    EXPECT_FALSE(parseFloat(utf16(text)).has_value()) << '"' << text << '"';
  }
  // Only ASCII digits count, and only U+0000..U+0020 are trimmed.
  EXPECT_FALSE(parseFloat(std::u16string(u"\u0661")).has_value());
  // The no-break space here and the ideographic space below are white space in Unicode but lie
  // above U+0020, so they stay in the text and spoil it.
  EXPECT_FALSE(parseFloat(std::u16string(u"\u00A01.5")).has_value());
  EXPECT_FALSE(parseFloat(std::u16string(u"1.5\u3000")).has_value());
  EXPECT_FALSE(parseFloat(std::u16string(u"\uFF11")).has_value());
}

TEST(FloatParse, Literals) {
  for (const Case& c : std::initializer_list<Case>{
           {"1.5", 1.5}, {".5", 0.5}, {"1e5", 1e5}, {"0e5", 0.0}, {"1.5e-3", 1.5e-3},
           {"-2.0E10", -2e10}, {"1e400", inf}, {"-1e400", -inf}, {"1e-400", 0.0},
           {"-1e-400", -0.0}, {"-0.0", -0.0}, {"123456789012345678901234567890.5", 1.2345678901234568e29}}) {
    EXPECT_TRUE(sameDouble(parseFloatLiteral(c.text).value(), c.value)) << c.text;
    EXPECT_TRUE(sameDouble(parseFloatLiteral(utf16(c.text)).value(), c.value)) << c.text;
  }
  // A number start outside ASCII makes a literal that does not parse; the caller reports it.
  EXPECT_FALSE(parseFloatLiteral(std::u16string(u"\u0663.5")).has_value());
  // Literals have a narrower grammar than String.toFloat: the suffix, NaN, surrounding space,
  // hexadecimal and leading plus are forms that parseFloat takes and this function must refuse. A
  // leading minus is part of both.
  for (const char* text : {"", "-", "1.5f", "NaN", " 1.5", "0x1p3", "+1.5", "1e"}) {
    EXPECT_FALSE(parseFloatLiteral(text).has_value()) << text;
  }
}
