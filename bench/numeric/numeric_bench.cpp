// Speed of the numeric core on the paths arithmetic and rendering take: Float text, Float
// parsing, the fdlibm power and math functions (next to the machine's libm), the Int power.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/stdlib/math/math_functions.h"
#include "core/util/fdlibm_pow.h"
#include "core/util/float_parse.h"
#include "core/util/float_text.h"
#include "core/util/math_utils.h"

using namespace vyl::core;

namespace {

// The seed is fixed, so two benchmarks asking for the same range get the same inputs; that makes
// the fdlibm and libm timings comparable.
std::vector<double> randomDoubles(double lo, double hi, size_t n = 4096) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> v(n);
  for (double& d : v) d = dist(rng);
  return v;
}

// Random 64-bit patterns spread over all exponents and both signs, unlike a uniform range, whose
// draws crowd near its upper end. NaN and the infinities are dropped, and drawing goes on until
// `n` finite values are found.
std::vector<double> anyBitPatterns(size_t n = 4096) {
  std::mt19937_64 rng(7);
  std::vector<double> v;
  while (v.size() < n) {
    double d = std::bit_cast<double>(rng());
    if (std::isfinite(d)) v.push_back(d);
  }
  return v;
}

// Times one call of `f` per iteration, cycling through the inputs. The size must be a power of
// two, because the index wraps with a mask: for 4096 inputs, (4095 + 1) & 4095 is 0. With 1000,
// the mask 999 would skip some inputs.
template <class F>
void runOver(benchmark::State& state, const std::vector<double>& inputs, F f) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(inputs[i]));
    i = (i + 1) & (inputs.size() - 1);
  }
}

void BM_FormatFloatAnyBits(benchmark::State& state) {
  auto in = anyBitPatterns();
  // One buffer serves every call and is overwritten each time, so no allocation for the text's
  // storage is timed here.
  char buf[util::kFloatTextCapacity];
  runOver(state, in, [&](double d) { return util::formatFloat(d, buf); });
}
// Decimals of few digits, as configurations hold them (0.25, 12.5, 99.95), at many magnitudes.
void BM_FormatFloatShortDecimals(benchmark::State& state) {
  std::mt19937_64 rng(11);
  std::vector<double> in(4096);
  constexpr double scales[] = {10.0, 100.0, 1e3, 1e4, 1e6, 1e8};
  // An odd numerator, divided in one correctly rounded step: never whole, and its shortest
  // decimal is the numerator's digits.
  for (double& d : in) d = static_cast<double>(rng() % 100000 * 2 + 1) / scales[rng() % 6];
  char buf[util::kFloatTextCapacity];
  runOver(state, in, [&](double d) { return util::formatFloat(d, buf); });
}
// Doubles of 16 and 17 digits in the plain range, which short decimals' way does not serve.
void BM_FormatFloatLongDecimals(benchmark::State& state) {
  auto in = randomDoubles(0, 100000);
  char buf[util::kFloatTextCapacity];
  runOver(state, in, [&](double d) { return util::formatFloat(d, buf); });
}
void BM_FormatFloatWholeNumbers(benchmark::State& state) {
  std::vector<double> in(4096);
  // Multiples of 7 from 0 to 4095 * 7 = 28665, all exactly whole.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<double>(i * 7);
  char buf[util::kFloatTextCapacity];
  runOver(state, in, [&](double d) { return util::formatFloat(d, buf); });
}
void BM_FormatUnitAmount(benchmark::State& state) {
  auto in = randomDoubles(0, 1000);
  // Every second amount is floored, so whole and fractional amounts alternate.
  for (size_t i = 0; i < in.size(); i += 2) in[i] = std::floor(in[i]);
  char buf[util::kFloatTextCapacity];
  runOver(state, in, [&](double d) { return util::formatUnitAmount(d, buf); });
}
void BM_ParseFloat(benchmark::State& state) {
  auto values = anyBitPatterns(1024);
  std::vector<std::string> texts;
  // The texts are made before the loop, so only parsing is timed. There are 1024 of them, which
  // the mask 1023 below must match.
  for (double d : values) texts.push_back(util::floatToString(d));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(util::parseFloat(texts[i]));
    i = (i + 1) & 1023;
  }
}

void BM_FdlibmPow(benchmark::State& state) {
  // Both vectors start from the same seed, here and in the libm benchmark, so the two time the
  // same pairs.
  auto x = randomDoubles(0.01, 100), y = randomDoubles(-30, 30);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(util::fdlibmPow(x[i], y[i]));
    i = (i + 1) & 4095;
  }
}
void BM_LibmPow(benchmark::State& state) {
  auto x = randomDoubles(0.01, 100), y = randomDoubles(-30, 30);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::pow(x[i], y[i]));
    i = (i + 1) & 4095;
  }
}
void BM_PowInt(benchmark::State& state) {
  int64_t e = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(util::powInt(3, e));
    // The exponent runs from 0 to 39 because 3^39, about 4.05e18, is the last power of 3 that fits
    // a signed 64-bit integer.
    e = (e + 1) % 40;
  }
}

using stdlib::math::MathFunctions;
void BM_FdlibmSin(benchmark::State& s) { runOver(s, randomDoubles(-10, 10), MathFunctions::sin); }
// `std::sin` is overloaded, so it cannot be passed as a template argument by name; the lambda
// picks the double version.
void BM_LibmSin(benchmark::State& s) { runOver(s, randomDoubles(-10, 10), [](double d) { return std::sin(d); }); }
// Arguments this large need the long reduction by multiples of pi/2, which the range -10 to 10
// does not.
void BM_FdlibmSinHuge(benchmark::State& s) { runOver(s, randomDoubles(1e100, 1e300), MathFunctions::sin); }
void BM_FdlibmTan(benchmark::State& s) { runOver(s, randomDoubles(-10, 10), MathFunctions::tan); }
// Within ±700 the results stay finite and normal: exp(700) is about 1e304, below the largest
// double of about 1.8e308.
void BM_FdlibmExp(benchmark::State& s) { runOver(s, randomDoubles(-700, 700), MathFunctions::exp); }
void BM_LibmExp(benchmark::State& s) { runOver(s, randomDoubles(-700, 700), [](double d) { return std::exp(d); }); }
void BM_FdlibmLog(benchmark::State& s) { runOver(s, randomDoubles(1e-300, 1e300), MathFunctions::log); }
void BM_FdlibmCbrt(benchmark::State& s) { runOver(s, randomDoubles(-1e6, 1e6), MathFunctions::cbrt); }
void BM_FdlibmAtan(benchmark::State& s) { runOver(s, randomDoubles(-10, 10), MathFunctions::atan); }
// The range is the whole domain of asin; outside it the result would be NaN.
void BM_FdlibmAsin(benchmark::State& s) { runOver(s, randomDoubles(-1, 1), MathFunctions::asin); }

}  // namespace

BENCHMARK(BM_FormatFloatAnyBits);
BENCHMARK(BM_FormatFloatShortDecimals);
BENCHMARK(BM_FormatFloatLongDecimals);
BENCHMARK(BM_FormatFloatWholeNumbers);
BENCHMARK(BM_FormatUnitAmount);
BENCHMARK(BM_ParseFloat);
BENCHMARK(BM_FdlibmPow);
BENCHMARK(BM_LibmPow);
BENCHMARK(BM_PowInt);
BENCHMARK(BM_FdlibmSin);
BENCHMARK(BM_LibmSin);
BENCHMARK(BM_FdlibmSinHuge);
BENCHMARK(BM_FdlibmTan);
BENCHMARK(BM_FdlibmExp);
BENCHMARK(BM_LibmExp);
BENCHMARK(BM_FdlibmLog);
BENCHMARK(BM_FdlibmCbrt);
BENCHMARK(BM_FdlibmAtan);
BENCHMARK(BM_FdlibmAsin);
