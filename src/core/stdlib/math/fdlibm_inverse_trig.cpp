// fdlibm's asin, acos (a rational approximation of asin on [0, 0.5] and its reflections) and
// atan, atan2 (reduction to four anchors and an odd polynomial). Built without floating-point
// contraction: the results depend on every operation rounding on its own.
#include "core/stdlib/math/fdlibm_inverse_trig.h"

#include <cmath>

#include "core/util/fp_bits.h"

namespace vyl::core::stdlib::math {

namespace {

using util::fp::hex;
using util::fp::hi;
using util::fp::lo;
using util::fp::withLo;

constexpr double one = 1.0, huge = 1.0e300, tiny = 1.0e-300, zero = 0.0;
constexpr double pi = hex(0x400921fb54442d18);
constexpr double pio2_hi = hex(0x3ff921fb54442d18), pio2_lo = hex(0x3c91a62633145c07);
constexpr double pio4_hi = hex(0x3fe921fb54442d18);
// R(x^2) = P/Q, asin(x) = x + x*R(x^2) on [0, 0.5]
constexpr double pS0 = hex(0x3fc5555555555555), pS1 = hex(0xbfd4d61203eb6f7d),
                 pS2 = hex(0x3fc9c1550e884455), pS3 = hex(0xbfa48228b5688f3b),
                 pS4 = hex(0x3f49efe07501b288), pS5 = hex(0x3f023de10dfdf709);
constexpr double qS1 = hex(0xc0033a271c8a2d4b), qS2 = hex(0x40002ae59c598ac8),
                 qS3 = hex(0xbfe6066c1b8d0159), qS4 = hex(0x3fb3b8c5b12e9282);

// atan anchors: atan(0.5), atan(1), atan(1.5), atan(inf), each as a high part and a tail
constexpr double atanhi[] = {hex(0x3fddac670561bb4f), hex(0x3fe921fb54442d18),
                             hex(0x3fef730bd281f69b), hex(0x3ff921fb54442d18)};
constexpr double atanlo[] = {hex(0x3c7a2b7f222f65e2), hex(0x3c81a62633145c07),
                             hex(0x3c7007887af0cbbd), hex(0x3c91a62633145c07)};
constexpr double aT[] = {
    hex(0x3fd555555555550d), hex(0xbfc999999998ebc4), hex(0x3fc24924920083ff),
    hex(0xbfbc71c6fe231671), hex(0x3fb745cdc54c206e), hex(0xbfb3b0f2af749a6d),
    hex(0x3fb10d66a0d03d51), hex(0xbfadde2d52defd9a), hex(0x3fa97b4b24760deb),
    hex(0xbfa2b4442c6a6c2f), hex(0x3f90ad3ae322da11),
};

// atan2
constexpr double pi_o_4 = hex(0x3fe921fb54442d18), pi_o_2 = hex(0x3ff921fb54442d18);
constexpr double pi_lo = hex(0x3ca1a62633145c07);

double rationalR(double t) {
  double p = t * (pS0 + t * (pS1 + t * (pS2 + t * (pS3 + t * (pS4 + t * pS5)))));
  double q = one + t * (qS1 + t * (qS2 + t * (qS3 + t * qS4)));
  return p / q;
}

}  // namespace

double fdlibmAsin(double x) {
  int32_t hx = hi(x);
  int32_t ix = hx & 0x7fffffff;
  if (ix >= 0x3ff00000) {  // |x| >= 1
    if (((ix - 0x3ff00000) | static_cast<int32_t>(lo(x))) == 0) {
      return x * pio2_hi + x * pio2_lo;  // asin(±1) = ±pi/2
    }
    return (x - x) / (x - x);  // |x| > 1: NaN
  }
  if (ix < 0x3fe00000) {  // |x| < 0.5
    if (ix < 0x3e400000) {  // |x| < 2^-27
      if (huge + x > one) return x;
    }
    double t = x * x;
    return x + x * rationalR(t);
  }
  // 0.5 <= |x| < 1
  double w = one - std::fabs(x);
  double t = w * 0.5;
  double p = t * (pS0 + t * (pS1 + t * (pS2 + t * (pS3 + t * (pS4 + t * pS5)))));
  double q = one + t * (qS1 + t * (qS2 + t * (qS3 + t * qS4)));
  double s = std::sqrt(t);
  if (ix >= 0x3FEF3333) {  // |x| > 0.975
    w = p / q;
    t = pio2_hi - (2.0 * (s + s * w) - pio2_lo);
  } else {
    w = withLo(s, 0);
    double c = (t - w * w) / (s + w);
    double r = p / q;
    p = 2.0 * s * r - (pio2_lo - 2.0 * c);
    q = pio4_hi - 2.0 * w;
    t = pio4_hi - (p - q);
  }
  return hx > 0 ? t : -t;
}

double fdlibmAcos(double x) {
  int32_t hx = hi(x);
  int32_t ix = hx & 0x7fffffff;
  if (ix >= 0x3ff00000) {  // |x| >= 1
    if (((ix - 0x3ff00000) | static_cast<int32_t>(lo(x))) == 0) {
      if (hx > 0) return 0.0;      // acos(1) = 0
      return pi + 2.0 * pio2_lo;   // acos(-1) = pi
    }
    return (x - x) / (x - x);  // |x| > 1: NaN
  }
  if (ix < 0x3fe00000) {  // |x| < 0.5
    if (ix <= 0x3c600000) return pio2_hi + pio2_lo;  // |x| < 2^-57
    double z = x * x;
    double r = rationalR(z);
    return pio2_hi - (x - (pio2_lo - x * r));
  }
  if (hx < 0) {  // x < -0.5
    double z = (one + x) * 0.5;
    double p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    double q = one + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    double s = std::sqrt(z);
    double r = p / q;
    double w = r * s - pio2_lo;
    return pi - 2.0 * (s + w);
  }
  // x > 0.5
  double z = (one - x) * 0.5;
  double s = std::sqrt(z);
  double df = withLo(s, 0);
  double c = (z - df * df) / (s + df);
  double p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
  double q = one + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
  double r = p / q;
  double w = r * s + c;
  return 2.0 * (df + w);
}

double fdlibmAtan(double x) {
  int32_t hx = hi(x);
  int32_t ix = hx & 0x7fffffff;
  int id;
  if (ix >= 0x44100000) {  // |x| >= 2^66
    if (ix > 0x7ff00000 || (ix == 0x7ff00000 && lo(x) != 0)) return x + x;  // NaN
    if (hx > 0) return atanhi[3] + atanlo[3];
    return -atanhi[3] - atanlo[3];
  }
  if (ix < 0x3fdc0000) {  // |x| < 0.4375
    if (ix < 0x3e200000) {  // |x| < 2^-29
      if (huge + x > one) return x;
    }
    id = -1;
  } else {
    x = std::fabs(x);
    if (ix < 0x3ff30000) {    // |x| < 1.1875
      if (ix < 0x3fe60000) {  // 7/16 <= |x| < 11/16
        id = 0;
        x = (2.0 * x - one) / (2.0 + x);
      } else {  // 11/16 <= |x| < 19/16
        id = 1;
        x = (x - one) / (x + one);
      }
    } else {
      if (ix < 0x40038000) {  // |x| < 2.4375
        id = 2;
        x = (x - 1.5) / (one + 1.5 * x);
      } else {  // 2.4375 <= |x| < 2^66
        id = 3;
        x = -1.0 / x;
      }
    }
  }
  // the sum of aT[i] z^(i+1), split into odd and even terms
  double z = x * x;
  double w = z * z;
  double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
  double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
  if (id < 0) return x - x * (s1 + s2);
  z = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
  return hx < 0 ? -z : z;
}

double fdlibmAtan2(double y, double x) {
  int32_t hx = hi(x), hy = hi(y);
  uint32_t lx = lo(x), ly = lo(y);
  int32_t ix = hx & 0x7fffffff, iy = hy & 0x7fffffff;
  // a NaN operand: any non-zero low word counts as a set mantissa bit
  if ((static_cast<uint32_t>(ix) | ((lx | (0u - lx)) >> 31)) > 0x7ff00000u ||
      (static_cast<uint32_t>(iy) | ((ly | (0u - ly)) >> 31)) > 0x7ff00000u) {
    return x + y;
  }
  if (((static_cast<uint32_t>(hx) - 0x3ff00000u) | lx) == 0) return fdlibmAtan(y);  // x = 1.0
  int m = ((hy >> 31) & 1) | ((hx >> 30) & 2);  // 2 * sign(x) + sign(y)

  // y = 0
  if ((static_cast<uint32_t>(iy) | ly) == 0) {
    switch (m) {
      case 0:
      case 1:
        return y;  // atan(±0, +anything) = ±0
      case 2:
        return pi + tiny;  // atan(+0, -anything) = pi
      default:
        return -pi - tiny;  // atan(-0, -anything) = -pi
    }
  }
  // x = 0
  if ((static_cast<uint32_t>(ix) | lx) == 0) return hy < 0 ? -pi_o_2 - tiny : pi_o_2 + tiny;

  // x infinite
  if (ix == 0x7ff00000) {
    if (iy == 0x7ff00000) {
      switch (m) {
        case 0:
          return pi_o_4 + tiny;  // atan(+inf, +inf)
        case 1:
          return -pi_o_4 - tiny;  // atan(-inf, +inf)
        case 2:
          return 3.0 * pi_o_4 + tiny;  // atan(+inf, -inf)
        default:
          return -3.0 * pi_o_4 - tiny;  // atan(-inf, -inf)
      }
    }
    switch (m) {
      case 0:
        return zero;  // atan(+finite, +inf)
      case 1:
        return -zero;  // atan(-finite, +inf)
      case 2:
        return pi + tiny;  // atan(+finite, -inf)
      default:
        return -pi - tiny;  // atan(-finite, -inf)
    }
  }
  // y infinite
  if (iy == 0x7ff00000) return hy < 0 ? -pi_o_2 - tiny : pi_o_2 + tiny;

  // y/x
  int k = (iy - ix) >> 20;
  double z;
  if (k > 60) {
    z = pi_o_2 + 0.5 * pi_lo;  // |y/x| > 2^60
  } else if (hx < 0 && k < -60) {
    z = 0.0;  // |y|/x < -2^60
  } else {
    z = fdlibmAtan(std::fabs(y / x));
  }
  switch (m) {
    case 0:
      return z;  // atan(+, +)
    case 1:
      return -z;  // atan(-, +)
    case 2:
      return pi - (z - pi_lo);  // atan(+, -)
    default:
      return (z - pi_lo) - pi;  // atan(-, -)
  }
}

}  // namespace vyl::core::stdlib::math
