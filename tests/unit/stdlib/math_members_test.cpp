// The `vyl:math` members, run through their registered nodes over the math module object.
#include <bit>
#include <cmath>

#include "core/stdlib/math/math_functions.h"
#include "member_fixture.h"

namespace vyl::core::stdlibtest {
namespace {

using stdlib::math::MathFunctions;
using stdlib::registry::kMethod1;
using stdlib::registry::kMethod2;
using stdlib::registry::kProperty;

// Fixes the receiver to the `vyl:math` module object and adds the key prefix, so a test gives only
// the member name and its arguments. The kind passed on must agree with the number of arguments,
// because `call` looks up the method body by that number.
class MathMembers : public MemberTest {
 protected:
  Value math() { return module("math"); }
  Value f(const char* name, Value x) { return call(std::string("vyl.math#") + name, kMethod1, math(), {std::move(x)}); }
  Value f2(const char* name, Value x, Value y) {
    return call(std::string("vyl.math#") + name, kMethod2, math(), {std::move(x), std::move(y)});
  }
  // Comparing bit patterns tells -0.0 from 0.0, which `==` treats as equal, and allows no rounding
  // difference.
  static uint64_t bits(const Value& v) { return std::bit_cast<uint64_t>(v.asFloat()); }
};

TEST_F(MathMembers, ConstantsKeepTheirKinds) {
  Value minInt = call("vyl.math#minInt", kProperty, math());
  ASSERT_TRUE(minInt.isInt());
  EXPECT_EQ(minInt.asInt(), INT64_MIN);
  EXPECT_EQ(call("vyl.math#maxUInt32", kProperty, math()).asInt(), 4294967295LL);
  // An `Int` is a signed 64-bit value, so the largest one is also the upper limit here, not 2^64 -
  // 1.
  EXPECT_EQ(call("vyl.math#maxUInt", kProperty, math()).asInt(), INT64_MAX);
  Value pi = call("vyl.math#pi", kProperty, math());
  ASSERT_TRUE(pi.isFloat());
  EXPECT_EQ(pi.asFloat(), 3.141592653589793);
  // The literal rounds to the smallest subnormal double, 2^-1074, not to the smallest normal one.
  EXPECT_EQ(call("vyl.math#minPositiveFloat", kProperty, math()).asFloat(), 4.9E-324);
  EXPECT_EQ(call("vyl.math#minFiniteFloat", kProperty, math()).asFloat(), -1.7976931348623157E308);
}

TEST_F(MathMembers, FunctionsAreTheKernelsBitForBit) {
  // An `Int` argument is converted to a double first: 2 must give the same bits as the kernel at
  // 2.0.
  EXPECT_EQ(bits(f("sqrt", Value::ofInt(2))), std::bit_cast<uint64_t>(MathFunctions::sqrt(2.0)));
  EXPECT_EQ(bits(f("exp", Value::ofFloat(1.5))), std::bit_cast<uint64_t>(MathFunctions::exp(1.5)));
  // The result must be exactly 3.0, without an error in the last bit.
  EXPECT_EQ(bits(f("log10", Value::ofInt(1000))), std::bit_cast<uint64_t>(3.0));
  EXPECT_EQ(bits(f("sin", Value::ofFloat(0.5))), std::bit_cast<uint64_t>(MathFunctions::sin(0.5)));
  EXPECT_EQ(bits(f2("atan2", Value::ofInt(1), Value::ofFloat(2.0))), std::bit_cast<uint64_t>(MathFunctions::atan2(1, 2)));
  // A logarithm outside its domain gives NaN and not an evaluation error. `isnan` is needed since
  // NaN equals nothing, itself included.
  EXPECT_TRUE(std::isnan(f("log", Value::ofInt(-1)).asFloat()));
}

TEST_F(MathMembers, MinAndMaxKeepIntsAndConvertMixedKinds) {
  Value two = f2("max", Value::ofInt(1), Value::ofInt(2));
  ASSERT_TRUE(two.isInt());
  EXPECT_EQ(two.asInt(), 2);
  // One `Float` argument makes the result a `Float` even when the `Int` wins: 3 comes back as 3.0.
  Value mixed = f2("max", Value::ofInt(3), Value::ofFloat(2.5));
  ASSERT_TRUE(mixed.isFloat());
  EXPECT_EQ(mixed.asFloat(), 3.0);
  EXPECT_EQ(f2("min", Value::ofFloat(1.5), Value::ofInt(2)).asFloat(), 1.5);
  // 0 becomes 0.0, which compares equal to -0.0, so `min` must look at the sign to pick -0.0. Only
  // the bits show which zero came back.
  EXPECT_EQ(bits(f2("min", Value::ofInt(0), Value::ofFloat(-0.0))), std::bit_cast<uint64_t>(-0.0));
  // 2^63 - 1 has no exact double, so the conversion rounds it up to 2^63.
  EXPECT_EQ(f2("max", Value::ofInt(INT64_MAX), Value::ofFloat(1.0)).asFloat(), 9223372036854775808.0);
}

TEST_F(MathMembers, IntegerHelpersAndTheirFallbacks) {
  EXPECT_EQ(f2("gcd", Value::ofInt(12), Value::ofInt(18)).asInt(), 6);
  EXPECT_EQ(f2("lcm", Value::ofInt(4), Value::ofInt(6)).asInt(), 12);
  EXPECT_TRUE(f("isPowerOfTwo", Value::ofInt(64)).asBoolean());
  EXPECT_FALSE(f("isPowerOfTwo", Value::ofInt(0)).asBoolean());
  // Negative exponents count for a `Float`: 0.25 is 2^-2.
  EXPECT_TRUE(f("isPowerOfTwo", Value::ofFloat(0.25)).asBoolean());
  // `gcd` does not convert a `Float`, not even a whole one such as 1.0. The message names the
  // types of both arguments, including the one that fits.
  EXPECT_EQ(show("vyl.math#gcd", kMethod2, math(), {Value::ofFloat(1.0), Value::ofInt(2)}),
            "error: Method `vyl.math#gcd` is not defined for argument types `Float` and `Int`.");
  EXPECT_EQ(show("vyl.math#sqrt", kMethod1, math(), {str("4")}),
            "error: Method `vyl.math#sqrt` is not defined for argument type `String`.");
}

}  // namespace
}  // namespace vyl::core::stdlibtest
