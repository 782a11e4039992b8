// The values of the `vyl:math` functions, bit for bit. Expected figures are the results that
// the math module's documentation lists (shortest decimal texts, each naming one double
// exactly); several differ by one unit in the last place from the correctly rounded value,
// which is what makes them a test of the classic routines rather than of any accurate libm.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/stdlib/math/fdlibm_trig.h"
#include "core/stdlib/math/math_functions.h"
#include "core/util/numeric_error.h"
#include "bit_exact.h"

using vyl::core::stdlib::math::MathConstants;
using vyl::core::stdlib::math::MathFunctions;
using vyl::test::sameDouble;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double minPositive = std::numeric_limits<double>::denorm_min();
// For doubles, min() is the smallest positive normal number, 2^-1022, not the most negative value.
// Anything nearer to zero is subnormal.
constexpr double minNormal = std::numeric_limits<double>::min();
constexpr double maxFinite = std::numeric_limits<double>::max();
constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();
constexpr int64_t minInt = std::numeric_limits<int64_t>::min();
// From 2^53 on, neighbouring doubles are 2 apart, so 2^53 + 1 is the first positive integer that
// has no double of its own.
constexpr double two53 = 9007199254740992.0;

struct Case {
  double x;
  double expected;
};

using Fn = double (*)(double);

// Uses a non-fatal check so that one wrong row does not hide the others, and prints the argument
// with its encoding, since neighbouring inputs can look alike in short decimal form.
void checkTable(const char* name, Fn f, std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_TRUE(sameDouble(f(c.x), c.expected)) << name << "(" << vyl::test::describe(c.x) << ")";
}

// Gives the tables below their Int arguments in the widened form. For example, fromInt(maxInt) is
// 2^63, not 2^63 - 1.
double fromInt(int64_t i) { return MathFunctions::toFloat(i); }

}  // namespace

TEST(MathFunctions, IntArgumentsWidenToNearestDouble) {
  EXPECT_EQ(fromInt((int64_t{1} << 53) + 1), two53);
  EXPECT_EQ(fromInt((int64_t{1} << 53) + 3), two53 + 4);
  EXPECT_EQ(fromInt(maxInt), 9223372036854775808.0);
  EXPECT_EQ(fromInt(minInt), -9223372036854775808.0);
}

TEST(MathFunctions, Exp) {
  // Two pairs of inputs about 1e-13 apart straddle the limits: 709.782712893384 is still finite
  // while 709.7827128933841 overflows to infinity, and -745.1332191019411 still gives the smallest
  // subnormal while -745.1332191019412 gives zero.
  checkTable("exp", MathFunctions::exp,
             {{0.0, 1.0}, {-0.0, 1.0},
              {1.0, 2.7182818284590455},  // one ulp above e, which is correctly rounded
              {-10.0, 4.539992976248485e-5}, {19.0, 178482300.96318728}, {26.0, 195729609428.83875},
              {2.0, 7.38905609893065}, {-1.0, 0.36787944117144233}, {0.5, 1.6487212707001282},
              {709.782712893384, 1.7976931348622732e308}, {709.7827128933841, inf}, {710.0, inf},
              {fromInt(maxInt), inf},
              {-745.1332191019411, minPositive}, {-745.1332191019412, 0.0}, {-746.0, 0.0},
              {fromInt(minInt), 0.0}, {-740.0, 4.2e-322},
              {1e-300, 1.0}, {-1e-300, 1.0}, {inf, inf}, {-inf, 0.0}, {NaN, NaN}});
  EXPECT_FALSE(std::signbit(MathFunctions::exp(-1000.0)));
}

TEST(MathFunctions, Log) {
  // Both zeros give -inf, yet the tiniest negative number already gives NaN. Subnormal arguments
  // need their true exponent: minPositive is 2^-1074, so its logarithm is -1074 * ln 2, about
  // -744.44.
  checkTable("log", MathFunctions::log,
             {{1.0, 0.0}, {0.0, -inf}, {-0.0, -inf}, {-1.0, NaN}, {fromInt(minInt), NaN},
              {-inf, NaN}, {-minPositive, NaN}, {inf, inf}, {NaN, NaN},
              {2.0, 0.6931471805599453}, {10.0, 2.302585092994046}, {0.1, -2.3025850929940455},
              {3.0, 1.0986122886681096}, {48.0, 3.8712010109078907}, {74.0, 4.304065093204169},
              {MathConstants::e, 1.0}, {2.7182818284590455, 1.0},
              {fromInt(maxInt), 43.66827237527655},
              {minPositive, -744.4400719213812}, {minNormal, -708.3964185322641},
              {maxFinite, 709.782712893384}});
  EXPECT_FALSE(std::signbit(MathFunctions::log(1.0)));
}

TEST(MathFunctions, Log2DividesTheNaturalLogarithm) {
  // Rows such as 2^29 giving 29.000000000000004 pin the rounding error left by dividing by a
  // rounded ln 2. They are expected results, not tolerances.
  checkTable("log2", MathFunctions::log2,
             {{8.0, 3.0}, {1024.0, 10.0}, {two53, 53.0}, {fromInt(maxInt), 63.0},
              {536870912.0, 29.000000000000004}, {2147483648.0, 31.000000000000004},
              {std::ldexp(1.0, 62), 62.00000000000001}, {std::ldexp(1.0, 1023), 1023.0000000000001},
              {std::ldexp(1.0, -29), -29.000000000000004},
              {123456789.0, 26.879430932860476},  // a dedicated base-2 logarithm gives ...473
              {10.0, 3.3219280948873626}, {1000.0, 9.965784284662087},
              {0.0, -inf}, {-0.0, -inf}, {-1.0, NaN}, {inf, inf}, {NaN, NaN}, {1.0, 0.0},
              {minPositive, -1074.0}, {minNormal, -1022.0}, {fromInt((int64_t{1} << 53) + 1), 53.0}});
  // Among the powers 2^0 .. 2^64 exactly these miss the whole number (and their negatives).
  for (int n = -64; n <= 64; ++n) {
    // The check works in both directions: a listed power that comes out whole fails just like an
    // unlisted one that drifts. A more accurate log2 would therefore break this test.
    bool misses = false;
    for (int m : {29, 31, 39, 47, 51, 55, 58, 59, 62}) misses |= (n == m || n == -m);
    double r = MathFunctions::log2(std::ldexp(1.0, n));
    EXPECT_EQ(r != static_cast<double>(n), misses) << "2^" << n << " gives " << vyl::test::describe(r);
  }
}

TEST(MathFunctions, Log10) {
  // Subnormal powers of ten are stored coarsely, which shows in the results: 1e-323 is held as 2 *
  // 2^-1074, about 9.88e-324, whose logarithm is -323.005 rather than -323. The Int
  // 999999999999999999 widens to 1e18 first and so gives exactly 18.
  checkTable("log10", MathFunctions::log10,
             {{1000.0, 3.0}, {0.001, -3.0}, {2.0, 0.3010299956639812}, {8.0, 0.9030899869919435},
              {1e-312, -312.0000000000007}, {1e-323, -323.0051853474518},
              {minPositive, -323.3062153431158}, {minNormal, -307.6526555685888},
              {0.0, -inf}, {-0.0, -inf}, {-1.0, NaN}, {-inf, NaN}, {inf, inf}, {NaN, NaN}, {1.0, 0.0},
              {fromInt(999999999999999999), 18.0}});
  // Every double nearest to 10^n, from 10^-311 up, lands on n exactly.
  for (int n = -311; n <= 308; ++n) {
    // Reading the decimal text yields the double nearest to 10^n; computing the power could land
    // on a neighbour and test a different input.
    double x = std::strtod(("1e" + std::to_string(n)).c_str(), nullptr);
    EXPECT_TRUE(sameDouble(MathFunctions::log10(x), n)) << "1e" << n;
  }
  int64_t power = 1;
  for (int n = 0; n <= 18; ++n) {
    EXPECT_TRUE(sameDouble(MathFunctions::log10(fromInt(power)), n));
    // 10^18 is the largest power of ten an int64_t can hold, so the last round must skip the
    // multiplication: 10^19 would be signed overflow, which is undefined.
    if (n < 18) power *= 10;
  }
}

TEST(MathFunctions, SqrtAndCbrt) {
  // Negative zero keeps its sign, while every number below zero in the table gives NaN. The
  // smallest subnormal has an exact root: 2^-1074 becomes 2^-537.
  checkTable("sqrt", MathFunctions::sqrt,
             {{4.0, 2.0}, {2.0, 1.4142135623730951}, {10.0, 3.1622776601683795}, {0.25, 0.5},
              {-1.0, NaN}, {-inf, NaN}, {fromInt(minInt), NaN}, {-0.0, -0.0}, {0.0, 0.0},
              {inf, inf}, {NaN, NaN}, {fromInt(maxInt), 3037000499.97605},
              {fromInt((int64_t{1} << 53) + 1), 94906265.62425156},
              {minPositive, 2.2227587494850775e-162}, {maxFinite, 1.3407807929942596e154}});
  // Unlike sqrt, negative arguments have real results, which mirror the positive ones. maxInt
  // widens to 2^63, whose cube root is exactly 2^21 = 2097152.
  checkTable("cbrt", MathFunctions::cbrt,
             {{-8.0, -2.0}, {8.0, 2.0}, {27.0, 3.0}, {1000.0, 10.0}, {0.001, 0.1},
              {2.0, 1.2599210498948732}, {3.0, 1.4422495703074083},
              {13.0, 2.3513346877207573},   // one ulp below the nearest, ...577
              {17.0, 2.5712815906582356},   // one ulp above the nearest, ...235
              {-13.0, -2.3513346877207573}, {-0.0, -0.0}, {0.0, 0.0}, {inf, inf}, {-inf, -inf},
              {NaN, NaN}, {fromInt(maxInt), 2097152.0}, {fromInt(minInt), -2097152.0},
              {fromInt((int64_t{1} << 53) + 1), 208063.83068357586},
              {minPositive, 1.7031839360032603e-108}, {maxFinite, 5.643803094122362e102}});
}

TEST(MathFunctions, SinAndCos) {
  // The sine of the pi constant is not zero, because the double nearest to pi falls short of it by
  // about 1.22e-16, and near pi the sine equals that gap. The 1e22 rows need a reduction that
  // keeps its accuracy over many periods.
  checkTable("sin", MathFunctions::sin,
             {{0.0, 0.0}, {-0.0, -0.0}, {NaN, NaN}, {inf, NaN}, {-inf, NaN},
              {1e-9, 1e-9}, {minPositive, minPositive},
              {MathConstants::pi, 1.2246467991473532e-16}, {1.5707963267948966, 1.0},
              {1e22, -0.8522008497671888}, {-1e22, 0.8522008497671888},
              {18.0, -0.7509872467716762},  // correctly rounded: -0.750987246771676
              {fromInt((int64_t{1} << 53) + 1), -0.848925964814655},
              {fromInt(maxInt), 0.9999303766734422}, {fromInt(minInt), -0.9999303766734422}});
  checkTable("cos", MathFunctions::cos,
             {{0.0, 1.0}, {-0.0, 1.0}, {NaN, NaN}, {inf, NaN}, {-inf, NaN}, {1e-9, 1.0},
              {minPositive, 1.0}, {MathConstants::pi, -1.0},
              {1.5707963267948966, 6.123233995736766e-17}, {1e22, 0.523214785395139},
              {0.1, 0.9950041652780257},  // correctly rounded: ...258
              {6.0, 0.9601702866503661}});  // correctly rounded: 0.960170286650366
}

TEST(MathFunctions, SinIsOddAndCosEvenBitForBit) {
  // The arguments run from below pi/4 to the largest double, so the symmetry must survive the
  // range reduction too: reducing -x has to mirror reducing x down to the last bit.
  for (double x : {0.3, 0.8, 1.0, 2.5, 4.0, 100.0, 1e6, 1647100.0, 1e15, 1e22, 1e300, maxFinite}) {
    EXPECT_TRUE(sameDouble(MathFunctions::sin(-x), -MathFunctions::sin(x))) << x;
    EXPECT_TRUE(sameDouble(MathFunctions::cos(-x), MathFunctions::cos(x))) << x;
  }
}

TEST(MathFunctions, Tan) {
  // No double equals pi/2 exactly, so the tangent at 1.5707963267948966 is large but finite: the
  // gap is about 6.12e-17, and its reciprocal is about 1.633e16.
  checkTable("tan", MathFunctions::tan,
             {{0.0, 0.0}, {-0.0, -0.0}, {1e-9, 1e-9}, {minPositive, minPositive},
              {3.725290298461914e-09, 3.725290298461914e-09}, {NaN, NaN}, {inf, NaN}, {-inf, NaN},
              {1.0, 1.5574077246549023}, {-1.0, -1.5574077246549023},
              {0.7853981633974483, 0.9999999999999999}, {1.5707963267948966, 16331239353195370.0},
              {3.141592653589793, -1.2246467991473532e-16}, {2.0, -2.185039863261519},
              {4.0, 1.1578212823495777},  // one ulp above the correctly rounded ...775
              {1e22, -1.628778225606899},
              {4.712388980384691, -1419483893036948.2},  // -1/head would give ...948.5
              {1e300, 1.4214488238747245}, {maxFinite, -0.004962015874444895},
              {0.7853984832763672, 1.0000006397580423}, {2.3561935424804688, -1.0000018954255487},
              {1647100.0, 0.7936137110620269}, {fromInt((int64_t{1} << 53) + 1), 1.6062574002155612},
              {fromInt(maxInt), 84.73931296875567}, {fromInt(minInt), -84.73931296875567}});
  // Pins the same result by its encoding, so that it does not rest on how the decimal literal in
  // the table is converted.
  EXPECT_EQ(std::bit_cast<uint64_t>(MathFunctions::tan(4.0)), 0x3ff2866f9be4de14u);
}

TEST(MathFunctions, AsinAndAcos) {
  // The domain ends sharply at 1: the next double up, 1.0000000000000002, already gives NaN. Just
  // inside, at 1 - 2^-53, the result falls below pi/2 by about sqrt(2 * 2^-53) = 2^-26, or
  // 1.49e-8.
  checkTable("asin", MathFunctions::asin,
             {{0.0, 0.0}, {-0.0, -0.0}, {1.0, 1.5707963267948966}, {-1.0, -1.5707963267948966},
              {2.0, NaN}, {-2.0, NaN}, {1.0000000000000002, NaN}, {inf, NaN}, {-inf, NaN}, {NaN, NaN},
              {1e-300, 1e-300}, {minPositive, minPositive}, {0.5, 0.5235987755982989},
              {0.9999999999999999, 1.5707963118937354},
              {0.32, 0.32572948729463014},        // correctly rounded: ...302
              {0.974999906, 1.346720618460419},   // the short form, by the high word
              {0.975, 1.3467210414930773}});
  checkTable("acos", MathFunctions::acos,
             {{0.0, 1.5707963267948966}, {-0.0, 1.5707963267948966}, {1.0, 0.0},
              {-1.0, 3.141592653589793}, {-2.0, NaN}, {fromInt(maxInt), NaN},
              {1.0000000000000002, NaN}, {inf, NaN}, {NaN, NaN}, {1e-300, 1.5707963267948966},
              {0.5, 1.0471975511965979}, {-0.5, 2.0943951023931957},
              {0.9999999999999999, 1.4901161193847656e-08},
              {-0.7, 2.34619382340565}});  // correctly rounded: 2.3461938234056494
  EXPECT_FALSE(std::signbit(MathFunctions::acos(1.0)));
}

TEST(MathFunctions, Atan) {
  // 0.4375, 0.6875, 1.1875 and 2.4375 are the arguments where the classic routine changes its
  // reduction, and 0.43749999999999994 checks the other side of the first one. Very large
  // arguments settle at pi/2.
  checkTable("atan", MathFunctions::atan,
             {{0.0, 0.0}, {-0.0, -0.0}, {1.0, 0.7853981633974483}, {-1.0, -0.7853981633974483},
              {0.5, 0.4636476090008061}, {-0.5, -0.4636476090008061}, {inf, 1.5707963267948966},
              {-inf, -1.5707963267948966}, {NaN, NaN}, {1e20, 1.5707963267948966},
              {1e16, 1.5707963267948966}, {fromInt(maxInt), 1.5707963267948966},
              {1e-9, 1e-9}, {minPositive, minPositive},
              {1.862645149230957e-9, 1.862645149230957e-9},
              {0.4375, 0.4124104415973873}, {0.43749999999999994, 0.41241044159738727},
              {0.6875, 0.6022873461349642}, {1.1875, 0.870903457075653},
              {2.4375, 1.1814796049617557}, {0.1, 0.09966865249116204}, {2.0, 1.1071487177940904},
              {3.0, 1.2490457723982544}, {10.0, 1.4711276743037347}, {100.0, 1.5607966601082315}});
}

TEST(MathFunctions, Atan2TakesTheOrdinateFirst) {
  // Fields follow the order of the arguments, not the axes: x is the first argument, the ordinate,
  // and y is the abscissa. So {1, 0} means straight up and gives pi/2.
  struct Case2 {
    double x, y, expected;
  };
  // An integer 0 has no sign, so rows where the sign of zero selects the result spell out 0.0 or
  // -0.0: {0.0, -0.0} gives pi but {-0.0, -0.0} gives -pi.
  for (const Case2& c : std::initializer_list<Case2>{
           {1, 0, 1.5707963267948966}, {0, 1, 0.0}, {0, -1, 3.141592653589793},
           {-1, 0, -1.5707963267948966}, {1, 2, 0.4636476090008061}, {2, 1, 1.1071487177940904},
           {3, 4, 0.6435011087932844}, {3, -4, 2.498091544796509}, {-3, -4, -2.498091544796509},
           {1, 1, 0.7853981633974483}, {1, -1, 2.356194490192345}, {-1, -1, -2.356194490192345},
           {-1, 1, -0.7853981633974483},
           {0.0, 0.0, 0.0}, {-0.0, 0.0, -0.0}, {0.0, -0.0, 3.141592653589793},
           {-0.0, -0.0, -3.141592653589793}, {1, -0.0, 1.5707963267948966},
           {inf, inf, 0.7853981633974483}, {inf, -inf, 2.356194490192345},
           {-inf, -inf, -2.356194490192345}, {1, inf, 0.0}, {-1, inf, -0.0},
           {1, -inf, 3.141592653589793}, {inf, 1, 1.5707963267948966}, {0.0, -inf, 3.141592653589793},
           {NaN, 1, NaN}, {1, NaN, NaN},
           {5, 1, 1.373400766945016}, {10, 2, 1.373400766945016}, {-0.0, 1, -0.0},
           {1e300, 1e-300, 1.5707963267948966}, {1e300, -1e-300, 1.5707963267948968},
           {1e20, -1, 1.5707963267948968}, {-1e300, -1e-300, -1.5707963267948968},
           {-1e20, -1, -1.5707963267948968}, {1e-300, -1e300, 3.141592653589793},
           {1, 1e300, 1e-300}, {fromInt(maxInt), 1, 1.5707963267948966}}) {
    EXPECT_TRUE(sameDouble(MathFunctions::atan2(c.x, c.y), c.expected)) << "atan2(" << c.x << ", " << c.y << ")";
  }
  // One unit above the encoding of pi/2, which ends in d18. The negative abscissa puts the result
  // on the far side of pi/2, even though the quotient is tiny.
  EXPECT_EQ(std::bit_cast<uint64_t>(MathFunctions::atan2(1e20, -1)), 0x3ff921fb54442d19u);
  EXPECT_TRUE(sameDouble(MathFunctions::atan2(5, 1), MathFunctions::atan(5)));
}

TEST(MathFunctions, ReductionByHalfPiKeepsTheRemainderExact) {
  // x - n*pi/2 with n the nearest integer to x/(pi/2), computed with 3000-bit pi (mpmath) and
  // rounded to double; n is compared modulo 8, which is all the routines use. The last case
  // is the double closest to a multiple of pi/2, whose remainder needs the extra terms.
  struct Reduction {
    double x;
    int nModulo8;
    // The leading double of the remainder, compared with y[0]. The second element, y[1], carries
    // the part too small for y[0] and is not checked here.
    double remainder;
  };
  for (const Reduction& r : std::initializer_list<Reduction>{
           {1.5707963267948966, 1, -6.123233995736766e-17},
           {3.141592653589793, 2, -1.2246467991473532e-16},
           {4.712388980384691, 3, 7.044813998280222e-16},
           {0.7853984832763672, 1, -0.7853978435185295},
           {2.3561935424804688, 1, 0.7853972156855721},
           {1647100.0, 0, 0.6708347144825929},
           {1e22, 3, 0.5506189342358097},
           {1e300, 7, -0.613076157357336},
           {maxFinite, 2, -0.004961975150787273},
           {std::ldexp(6381956970095103.0, 797), 5, 4.687165924254628e-19}}) {
    // Each argument is also tried negated, where both the multiple and the remainder must change
    // sign.
    for (double sign : {1.0, -1.0}) {
      double y[2];
      int n = vyl::core::stdlib::math::fdlibmRemPio2(sign * r.x, y);
      // The negation undoes the mirrored sign of n for a negative argument. In C++ the result of %
      // takes the sign of the dividend, so adding 8 and reducing again brings it into 0..7: -1
      // becomes 7.
      EXPECT_EQ(((sign > 0 ? n : -n) % 8 + 8) % 8, r.nModulo8) << sign * r.x;
      EXPECT_TRUE(sameDouble(y[0], sign * r.remainder)) << sign * r.x;
    }
  }
}

TEST(MathFunctions, GcdAndLcm) {
  EXPECT_EQ(MathFunctions::gcd(0, 0), 0);
  EXPECT_EQ(MathFunctions::gcd(0, 7), 7);
  EXPECT_EQ(MathFunctions::gcd(7, 0), 7);
  EXPECT_EQ(MathFunctions::gcd(12, 18), 6);
  EXPECT_EQ(MathFunctions::gcd(18, 12), 6);
  EXPECT_EQ(MathFunctions::gcd(17, 5), 1);
  EXPECT_EQ(MathFunctions::gcd(maxInt, maxInt), maxInt);
  EXPECT_EQ(MathFunctions::gcd(int64_t{1} << 62, int64_t{1} << 61), int64_t{1} << 61);
  EXPECT_EQ(MathFunctions::lcm(0, 0), 0);
  EXPECT_EQ(MathFunctions::lcm(0, 5), 0);
  EXPECT_EQ(MathFunctions::lcm(4, 6), 12);
  EXPECT_EQ(MathFunctions::lcm(maxInt, maxInt), maxInt);
  // The product 2^62 * 2 does not fit in an int64_t although the result does, so the division by
  // the gcd has to come before the multiplication.
  EXPECT_EQ(MathFunctions::lcm(int64_t{1} << 62, 2), int64_t{1} << 62);

  // Runs the call and expects a NumericError with the given key. A value in argument must be the
  // error's sole argument; std::nullopt means the error must carry none. Other exception types are
  // not caught here and fail the whole test.
  auto failsWith = [](auto call, const char* key, std::optional<int64_t> argument) {
    try {
      call();
      ADD_FAILURE() << "no error, expected " << key;
    } catch (const vyl::core::util::NumericError& e) {
      EXPECT_EQ(e.key(), key);
      if (argument) {
        // Guards the index on the next line. The fatal check returns from this lambda only, so the
        // calls that follow still run.
        ASSERT_EQ(e.arguments().size(), 1u);
        EXPECT_EQ(std::get<int64_t>(e.arguments()[0]), *argument);
      } else {
        EXPECT_TRUE(e.arguments().empty());
      }
    }
  };
  failsWith([] { MathFunctions::gcd(-4, 6); }, "expectedPositiveNumber", -4);
  failsWith([] { MathFunctions::gcd(4, -6); }, "expectedPositiveNumber", -6);
  // With two negative operands the first one is reported.
  failsWith([] { MathFunctions::gcd(-4, -6); }, "expectedPositiveNumber", -4);
  failsWith([] { MathFunctions::gcd(0, -1); }, "expectedPositiveNumber", -1);
  // minInt has no positive counterpart in int64_t, so it must be refused as it stands rather than
  // negated first.
  failsWith([] { MathFunctions::gcd(minInt, 1); }, "expectedPositiveNumber", minInt);
  // The sign check comes before the shortcut for zero: lcm(0, 5) is 0, but a negative operand next
  // to a zero is still an error.
  failsWith([] { MathFunctions::lcm(-2, 0); }, "expectedPositiveNumber", -2);
  failsWith([] { MathFunctions::lcm(0, -3); }, "expectedPositiveNumber", -3);
  // The operands share no factor, so the result would be 3 * 2^62, above the maximum of 2^63 - 1.
  // Below, maxInt is odd, so its lcm with 2 would be twice maxInt.
  failsWith([] { MathFunctions::lcm(int64_t{1} << 62, 3); }, "integerOverflow", std::nullopt);
  failsWith([] { MathFunctions::lcm(maxInt, 2); }, "integerOverflow", std::nullopt);
}

TEST(MathFunctions, IsPowerOfTwo) {
  for (int64_t x : {int64_t{1}, int64_t{2}, int64_t{1} << 62}) EXPECT_TRUE(MathFunctions::isPowerOfTwo(x)) << x;
  // minInt has a single bit set, as a power of two does, so a test of the bits alone would accept
  // it; the sign must be looked at as well.
  for (int64_t x : {int64_t{0}, int64_t{3}, maxInt, int64_t{-2}, minInt}) EXPECT_FALSE(MathFunctions::isPowerOfTwo(x)) << x;
  for (double x : {1.0, 0.5, std::ldexp(1.0, 1023), minPositive, std::ldexp(1.0, -1073)}) {
    EXPECT_TRUE(MathFunctions::isPowerOfTwo(x)) << x;
  }
  // 3 * minPositive is a subnormal with two bits set. Zero and infinity have an empty fraction
  // field, just like normal powers of two, and so need to be excluded separately.
  for (double x : {3 * minPositive, 0.75, 3.0, maxFinite, 0.0, -0.0, -2.0, NaN, inf, -inf}) {
    EXPECT_FALSE(MathFunctions::isPowerOfTwo(x)) << x;
  }
}

TEST(MathFunctions, MinAndMax) {
  EXPECT_EQ(MathFunctions::max(int64_t{1}, int64_t{2}), 2);
  EXPECT_EQ(MathFunctions::min(int64_t{1}, int64_t{2}), 1);
  EXPECT_EQ(MathFunctions::max(int64_t{-5}, int64_t{-7}), -5);
  // The Int overload must compare as integers: going through double would turn 2^53 + 1 into 2^53.
  EXPECT_EQ(MathFunctions::max((int64_t{1} << 53) + 1, int64_t{0}), (int64_t{1} << 53) + 1);
  struct Case2 {
    double x, y, max, min;
  };
  // A NaN on either side is the result of both functions, and -0.0 counts as less than 0.0, which
  // an ordinary comparison treats as equal. Int operands mixed with Floats are widened first, so
  // 2^53 + 1 enters as 2^53 and that is the minimum returned.
  for (const Case2& c : std::initializer_list<Case2>{
           {1.0, 1.0, 1.0, 1.0}, {3.0, 2.5, 3.0, 2.5}, {NaN, 1.0, NaN, NaN}, {1.0, NaN, NaN, NaN},
           {NaN, NaN, NaN, NaN}, {-0.0, 0.0, 0.0, -0.0}, {0.0, -0.0, 0.0, -0.0},
           {-0.0, -0.0, -0.0, -0.0}, {0.0, 0.0, 0.0, 0.0},
           {fromInt(maxInt), 1.0, 9223372036854775808.0, 1.0},
           {fromInt((int64_t{1} << 53) + 1), two53 + 2, two53 + 2, two53},
           {fromInt((int64_t{1} << 53) + 3), two53 + 4, two53 + 4, two53 + 4},
           {5.0, inf, inf, 5.0}, {5.0, -inf, 5.0, -inf}}) {
    EXPECT_TRUE(sameDouble(MathFunctions::max(c.x, c.y), c.max)) << "max(" << c.x << ", " << c.y << ")";
    EXPECT_TRUE(sameDouble(MathFunctions::min(c.x, c.y), c.min)) << "min(" << c.x << ", " << c.y << ")";
  }
}

TEST(MathFunctions, Constants) {
  // The unsigned maximum is capped at the largest Int, so the constant stays within the signed
  // 64-bit range.
  EXPECT_EQ(MathConstants::maxUInt, MathConstants::maxInt);
  EXPECT_EQ(MathConstants::maxUInt32, 4294967295);
  EXPECT_EQ(MathConstants::minInt32, -2147483648);
  // The finite minimum is the most negative double, the finite maximum with its sign bit set,
  // whereas minPositiveFloat is the subnormal next to zero. Comparing encodings fixes each
  // constant to the bit.
  EXPECT_EQ(std::bit_cast<uint64_t>(MathConstants::minFiniteFloat), 0xFFEFFFFFFFFFFFFFu);
  EXPECT_EQ(std::bit_cast<uint64_t>(MathConstants::maxFiniteFloat), 0x7FEFFFFFFFFFFFFFu);
  EXPECT_EQ(std::bit_cast<uint64_t>(MathConstants::minPositiveFloat), 0x0000000000000001u);
  EXPECT_EQ(std::bit_cast<uint64_t>(MathConstants::e), 0x4005BF0A8B145769u);
  EXPECT_EQ(std::bit_cast<uint64_t>(MathConstants::pi), 0x400921FB54442D18u);
}
