// fdlibm's exp, log, log10 and cbrt. Built without floating-point contraction: the results
// depend on every operation rounding on its own, in exactly this grouping.
#include "core/stdlib/math/fdlibm_exp_log.h"

#include "core/util/fp_bits.h"

namespace vyl::core::stdlib::math {

namespace {

using util::fp::hex;
using util::fp::hi;
using util::fp::lo;
using util::fp::withHi;
using util::fp::withLo;

constexpr double zero = 0.0, one = 1.0, huge = 1.0e300;
constexpr double two54 = hex(0x4350000000000000);
constexpr double ln2_hi = hex(0x3fe62e42fee00000), ln2_lo = hex(0x3dea39ef35793c76);

// exp
constexpr double halF[] = {0.5, -0.5};
constexpr double twom1000 = hex(0x0170000000000000);     // 2^-1000
constexpr double o_threshold = hex(0x40862e42fefa39ef);  // 709.782712893383973096
constexpr double u_threshold = hex(0xc0874910d52d3051);  // -745.13321910194110842
constexpr double ln2HI[] = {hex(0x3fe62e42fee00000), hex(0xbfe62e42fee00000)};
constexpr double ln2LO[] = {hex(0x3dea39ef35793c76), hex(0xbdea39ef35793c76)};
constexpr double invln2 = hex(0x3ff71547652b82fe);
constexpr double P1 = hex(0x3fc555555555553e), P2 = hex(0xbf66c16c16bebd93),
                 P3 = hex(0x3f11566aaf25de2c), P4 = hex(0xbebbbd41c5d26bf1),
                 P5 = hex(0x3e66376972bea4d0);

// log: the polynomial for log(1+s)/(1-s)
constexpr double Lg1 = hex(0x3fe5555555555593), Lg2 = hex(0x3fd999999997fa04),
                 Lg3 = hex(0x3fd2492494229359), Lg4 = hex(0x3fcc71c51d8e78af),
                 Lg5 = hex(0x3fc7466496cb03de), Lg6 = hex(0x3fc39a09d078c69f),
                 Lg7 = hex(0x3fc2f112df3e5244);

// log10
constexpr double ivln10 = hex(0x3fdbcb7b1526e50e);  // 1/ln(10)
constexpr double log10_2hi = hex(0x3fd34413509f6000), log10_2lo = hex(0x3d59fef311f12b36);

// cbrt: rough first guess and the rational correction 19/35, -864/1225, 99/70, 45/28, 5/14
constexpr uint32_t B1 = 715094163;  // (682 - 0.03306235651) * 2^20
constexpr uint32_t B2 = 696219795;  // (664 - 0.03306235651) * 2^20
constexpr double C = hex(0x3fe15f15f15f15f1), D = hex(0xbfe691de2532c834),
                 E = hex(0x3ff6a0ea0ea0ea0f), F = hex(0x3ff9b6db6db6db6e),
                 G = hex(0x3fd6db6db6db6db7);

}  // namespace

double fdlibmExp(double x) {
  double hi_ = 0, lo_ = 0;
  int k = 0;
  uint32_t hx = static_cast<uint32_t>(hi(x));
  int xsb = static_cast<int>((hx >> 31) & 1);  // sign of x
  hx &= 0x7fffffff;                             // high word of |x|

  // non-finite and out-of-range arguments
  if (hx >= 0x40862E42) {  // |x| >= 709.78...
    if (hx >= 0x7ff00000) {
      if (((hx & 0xfffff) | lo(x)) != 0) return x + x;  // NaN
      return xsb == 0 ? x : 0.0;                        // exp(±inf) = inf, 0
    }
    if (x > o_threshold) return huge * huge;         // overflow
    if (x < u_threshold) return twom1000 * twom1000;  // underflow
  }

  // argument reduction
  if (hx > 0x3fd62e42) {    // |x| > ln2/2
    if (hx < 0x3FF0A2B2) {  // and |x| < 1.5 ln2
      hi_ = x - ln2HI[xsb];
      lo_ = ln2LO[xsb];
      k = 1 - xsb - xsb;
    } else {
      k = static_cast<int>(invln2 * x + halF[xsb]);
      double t = k;
      hi_ = x - t * ln2HI[0];  // t * ln2HI is exact here
      lo_ = t * ln2LO[0];
    }
    x = hi_ - lo_;
  } else if (hx < 0x3e300000) {  // |x| < 2^-28
    if (huge + x > one) return one + x;
  } else {
    k = 0;
  }

  // x is now in the primary range
  double t = x * x;
  double c = x - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
  if (k == 0) return one - ((x * c) / (c - 2.0) - x);
  double y = one - ((lo_ - (x * c) / (2.0 - c)) - hi_);
  // k added to the exponent of y, in unsigned arithmetic as the words wrap
  if (k >= -1021) return withHi(y, static_cast<uint32_t>(hi(y)) + (static_cast<uint32_t>(k) << 20));
  y = withHi(y, static_cast<uint32_t>(hi(y)) + (static_cast<uint32_t>(k + 1000) << 20));
  return y * twom1000;
}

double fdlibmLog(double x) {
  int32_t hx = hi(x);
  uint32_t lx = lo(x);
  int k = 0;
  if (hx < 0x00100000) {  // x < 2^-1022
    if (((hx & 0x7fffffff) | static_cast<int32_t>(lx)) == 0) return -two54 / zero;  // log(±0) = -inf
    if (hx < 0) return (x - x) / zero;  // log(negative) = NaN
    k -= 54;
    x *= two54;  // subnormal: scale up
    hx = hi(x);
  }
  if (hx >= 0x7ff00000) return x + x;
  k += (hx >> 20) - 1023;
  hx &= 0x000fffff;
  int32_t i = (hx + 0x95f64) & 0x100000;
  x = withHi(x, static_cast<uint32_t>(hx | (i ^ 0x3ff00000)));  // normalise x or x/2
  k += (i >> 20);
  double f = x - 1.0;
  if ((0x000fffff & (2 + hx)) < 3) {  // |f| < 2^-20
    if (f == zero) {
      if (k == 0) return zero;
      double dk = k;
      return dk * ln2_hi + dk * ln2_lo;
    }
    double R = f * f * (0.5 - 0.33333333333333333 * f);
    if (k == 0) return f - R;
    double dk = k;
    return dk * ln2_hi - ((R - dk * ln2_lo) - f);
  }
  double s = f / (2.0 + f);
  double dk = k;
  double z = s * s;
  i = hx - 0x6147a;
  double w = z * z;
  int32_t j = 0x6b851 - hx;
  double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  i |= j;
  double R = t2 + t1;
  if (i > 0) {
    double hfsq = 0.5 * f * f;
    if (k == 0) return f - (hfsq - s * (hfsq + R));
    return dk * ln2_hi - ((hfsq - (s * (hfsq + R) + dk * ln2_lo)) - f);
  }
  if (k == 0) return f - s * (f - R);
  return dk * ln2_hi - ((s * (f - R) - dk * ln2_lo) - f);
}

double fdlibmLog10(double x) {
  int32_t hx = hi(x);
  uint32_t lx = lo(x);
  int k = 0;
  if (hx < 0x00100000) {  // x < 2^-1022
    if (((hx & 0x7fffffff) | static_cast<int32_t>(lx)) == 0) return -two54 / zero;  // log10(±0) = -inf
    if (hx < 0) return (x - x) / zero;  // log10(negative) = NaN
    k -= 54;
    x *= two54;  // subnormal: scale up
    hx = hi(x);
  }
  if (hx >= 0x7ff00000) return x + x;
  k += (hx >> 20) - 1023;
  int i = static_cast<int>((static_cast<uint32_t>(k) & 0x80000000) >> 31);
  hx = (hx & 0x000fffff) | ((0x3ff - i) << 20);
  double y = static_cast<double>(k + i);
  x = withHi(x, static_cast<uint32_t>(hx));
  double z = y * log10_2lo + ivln10 * fdlibmLog(x);
  return z + y * log10_2hi;
}

double fdlibmCbrt(double x) {
  int32_t hx = hi(x);
  uint32_t sign = static_cast<uint32_t>(hx) & 0x80000000;
  hx ^= static_cast<int32_t>(sign);
  if (hx >= 0x7ff00000) return x + x;  // cbrt(NaN, inf) is itself
  if ((static_cast<uint32_t>(hx) | lo(x)) == 0) return x;  // cbrt(±0) is itself

  x = withHi(x, static_cast<uint32_t>(hx));  // x <- |x|
  // a rough cube root, to 5 bits
  double t = 0.0;
  if (hx < 0x00100000) {  // subnormal
    t = util::fp::fromWords(0x43500000, 0);  // 2^54
    t *= x;
    t = withHi(t, static_cast<uint32_t>(hi(t)) / 3 + B2);
  } else {
    t = withHi(t, static_cast<uint32_t>(hx) / 3 + B1);
  }

  // to 23 bits
  double r = t * t / x;
  double s = C + r * t;
  t *= G + F / (s + E + D / s);

  // chopped to 20 bits and made larger than the cube root
  t = util::fp::fromWords(static_cast<uint32_t>(hi(t)) + 1, 0);

  // one Newton step to 53 bits, error below 0.667 ulp
  s = t * t;  // exact
  r = x / s;
  double w = t + t;
  r = (r - t) / (w + r);  // r - s is exact
  t = t + t * r;

  return withHi(t, static_cast<uint32_t>(hi(t)) | sign);  // the sign back
}

}  // namespace vyl::core::stdlib::math
