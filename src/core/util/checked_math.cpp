// Overflow-checked Int arithmetic: results that do not fit raise "Integer overflow." instead of wrapping.
#include "core/util/checked_math.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/util/evaluation_error.h"
#include "core/util/host_errors.h"

namespace vyl::core::util {

namespace {

constexpr std::int64_t MIN_INT = std::numeric_limits<std::int64_t>::min();

// Digits of x in groups of three, as message arguments show numbers ("2,147,483,648").
std::string groupedDecimal(std::int64_t x) {
  std::string digits = std::to_string(x);
  std::size_t start = digits[0] == '-' ? 1 : 0;
  std::string out = digits.substr(0, start);
  std::size_t n = digits.size() - start;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[start + i];
  }
  return out;
}

void requireNonZeroDivisor(std::int64_t b) {
  if (b == 0) throw IllegalArgumentError("Division by zero");
}

}  // namespace

void VmSafeMath::intOverflow() { raiseEvaluationError("integerOverflow", "Integer overflow."); }

std::int64_t VmSafeMath::abs(std::int64_t x) {
  if (x == MIN_INT) intOverflow();
  return x < 0 ? -x : x;
}

std::int64_t VmSafeMath::negate(std::int64_t x) {
  std::int64_t result;
  if (__builtin_sub_overflow(std::int64_t{0}, x, &result)) intOverflow();
  return result;
}

std::int64_t VmSafeMath::pow(std::int64_t base, std::int64_t exponent) {
  if (exponent < 0) throw IllegalArgumentError("exponent (" + std::to_string(exponent) + ") must be >= 0");
  if (exponent >= 2147483648LL) {  // only 0, 1 and -1 have such powers within the Int range
    if (base == 0) return 0;
    if (base == 1) return 1;
    if (base == -1) return (exponent & 1) != 0 ? -1 : 1;
    intOverflow();
  }
  // Square and multiply; squaring is needed only while exponent bits remain, and then a base of
  // magnitude 2 or more that overflows when squared makes the result overflow too.
  std::int64_t result = 1;
  std::int64_t factor = base;
  auto bits = static_cast<std::uint64_t>(exponent);
  for (;;) {
    if ((bits & 1) != 0 && __builtin_mul_overflow(result, factor, &result)) intOverflow();
    bits >>= 1;
    if (bits == 0) return result;
    if (__builtin_mul_overflow(factor, factor, &factor)) intOverflow();
  }
}

std::int32_t VmSafeMath::toInt32(std::int64_t x) {
  if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max()) {
    raiseEvaluationError("intValueTooLarge",
                         "Int value `" + groupedDecimal(x) + "` is too large (only Int32 supported here).", {x});
  }
  return static_cast<std::int32_t>(x);
}

double VmSafeMath::truncate(double x) { return x < 0 ? std::ceil(x) : std::floor(x); }

bool VmSafeMath::tryTruncatingDivide(std::int64_t a, std::int64_t b, std::int64_t& result) {
  requireNonZeroDivisor(b);
  if (a == MIN_INT && b == -1) return false;  // 2^63 is no Int; idiv would trap
  result = a / b;
  return true;
}

std::int64_t VmSafeMath::remainder(std::int64_t a, std::int64_t b) {
  requireNonZeroDivisor(b);
  if (b == -1) return 0;  // also for the minimum Int, where idiv would trap
  return a % b;
}

}  // namespace vyl::core::util
