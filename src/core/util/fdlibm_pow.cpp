// x**y as the classic fdlibm computes it: log2(x) in extra precision, times y, then 2^z.
// Built without floating-point contraction: every operation must round on its own.
#include "core/util/fdlibm_pow.h"

#include <cmath>

#include "core/util/fp_bits.h"

namespace vyl::core::util {

namespace {

using fp::hex;
using fp::hi;
using fp::lo;
using fp::withHi;
using fp::withLo;

constexpr double bp[] = {1.0, 1.5};
constexpr double dp_h[] = {0.0, hex(0x3fe2b80340000000)};  // log2(1.5) high part
constexpr double dp_l[] = {0.0, hex(0x3e4cfdeb43cfd006)};  // log2(1.5) tail
constexpr double zero = 0.0, one = 1.0, two = 2.0;
constexpr double two53 = hex(0x4340000000000000);
constexpr double huge = 1.0e300, tiny = 1.0e-300;
// Coefficients of the polynomial for log(1+s)/(1-s) on [sqrt(2)/2, sqrt(2)].
constexpr double L1 = hex(0x3fe3333333333303), L2 = hex(0x3fdb6db6db6fabff),
                 L3 = hex(0x3fd55555518f264d), L4 = hex(0x3fd17460a91d4101),
                 L5 = hex(0x3fcd864a93c9db65), L6 = hex(0x3fca7e284a454eef);
// Coefficients of the polynomial for exp(r) on [-ln2/2, ln2/2].
constexpr double P1 = hex(0x3fc555555555553e), P2 = hex(0xbf66c16c16bebd93),
                 P3 = hex(0x3f11566aaf25de2c), P4 = hex(0xbebbbd41c5d26bf1),
                 P5 = hex(0x3e66376972bea4d0);
constexpr double lg2 = hex(0x3fe62e42fefa39ef), lg2_h = hex(0x3fe62e4300000000),
                 lg2_l = hex(0xbe205c610ca86c39);
constexpr double ovt = 8.0085662595372944372e-17;  // -(1024 - log2(overflow threshold + 0.5 ulp))
constexpr double cp = hex(0x3feec709dc3a03fd), cp_h = hex(0x3feec709e0000000),
                 cp_l = hex(0xbe3e2fe0145b01f5);  // 2/(3 ln2), its high part and tail
constexpr double ivln2 = hex(0x3ff71547652b82fe), ivln2_h = hex(0x3ff7154760000000),
                 ivln2_l = hex(0x3e54ae0bf85ddf44);  // 1/ln2, its high part and tail

}  // namespace

double fdlibmPow(double x, double y) {
  int32_t hx = hi(x), hy = hi(y);
  uint32_t lx = lo(x), ly = lo(y);
  int32_t ix = hx & 0x7fffffff, iy = hy & 0x7fffffff;

  // y = ±0: 1 for every x, NaN included
  if ((static_cast<uint32_t>(iy) | ly) == 0) return one;

  // a NaN operand
  if (ix > 0x7ff00000 || (ix == 0x7ff00000 && lx != 0) || iy > 0x7ff00000 ||
      (iy == 0x7ff00000 && ly != 0)) {
    return x + y;
  }

  // For a negative x: is y an integer, and which parity?
  // yisint = 0: not an integer; 1: odd; 2: even.
  int yisint = 0;
  if (hx < 0) {
    if (iy >= 0x43400000) {
      yisint = 2;  // |y| >= 2^53: even
    } else if (iy >= 0x3ff00000) {
      int k = (iy >> 20) - 0x3ff;  // exponent
      if (k > 20) {
        uint32_t j = ly >> (52 - k);
        if ((j << (52 - k)) == ly) yisint = 2 - static_cast<int>(j & 1);
      } else if (ly == 0) {
        int32_t j = iy >> (20 - k);
        if ((j << (20 - k)) == iy) yisint = 2 - static_cast<int>(j & 1);
      }
    }
  }

  // special values of y
  if (ly == 0) {
    if (iy == 0x7ff00000) {  // y is ±inf
      if (((ix - 0x3ff00000) | static_cast<int32_t>(lx)) == 0) {
        return y - y;  // (±1) ** ±inf is NaN
      } else if (ix >= 0x3ff00000) {
        return hy >= 0 ? y : zero;  // (|x| > 1) ** ±inf = inf, 0
      } else {
        return hy < 0 ? -y : zero;  // (|x| < 1) ** ∓inf = inf, 0
      }
    }
    if (iy == 0x3ff00000) return hy < 0 ? one / x : x;  // y is ±1
    if (hy == 0x40000000) return x * x;                 // y is 2
    if (hy == 0x3fe00000 && hx >= 0) return std::sqrt(x);  // y is 0.5, x >= +0
  }

  double ax = std::fabs(x);
  // special values of x: ±0, ±inf, ±1
  if (lx == 0 && (ix == 0x7ff00000 || ix == 0 || ix == 0x3ff00000)) {
    double z = ax;
    if (hy < 0) z = one / z;
    if (hx < 0) {
      if (((ix - 0x3ff00000) | yisint) == 0) {
        z = (z - z) / (z - z);  // (-1) ** non-integer is NaN
      } else if (yisint == 1) {
        z = -z;  // (x < 0) ** odd = -(|x| ** odd)
      }
    }
    return z;
  }

  int32_t n = (hx >> 31) + 1;
  // (x < 0) ** non-integer is NaN
  if ((n | yisint) == 0) return (x - x) / (x - x);

  double s = one;  // sign of the result
  if ((n | (yisint - 1)) == 0) s = -one;  // (x < 0) ** odd integer

  double t1, t2;
  if (iy > 0x41e00000) {  // |y| > 2^31
    if (iy > 0x43f00000) {  // |y| > 2^64: must overflow or underflow
      if (ix <= 0x3fefffff) return hy < 0 ? huge * huge : tiny * tiny;
      if (ix >= 0x3ff00000) return hy > 0 ? huge * huge : tiny * tiny;
    }
    // over- or underflow when x is not close to one; a negative x with an odd y keeps its sign
    if (ix < 0x3fefffff) return hy < 0 ? s * huge * huge : s * tiny * tiny;
    if (ix > 0x3ff00000) return hy > 0 ? s * huge * huge : s * tiny * tiny;
    // |1 - x| <= 2^-20 here: log(x) by x - x^2/2 + x^3/3 - x^4/4
    double t = ax - one;  // t has 20 trailing zeros
    double w = (t * t) * (0.5 - t * (0.3333333333333333333333 - t * 0.25));
    double u = ivln2_h * t;  // ivln2_h has 21 significant bits
    double v = t * ivln2_l - w * ivln2;
    t1 = withLo(u + v, 0);
    t2 = v - (t1 - u);
  } else {
    n = 0;
    if (ix < 0x00100000) {  // subnormal x
      ax *= two53;
      n -= 53;
      ix = hi(ax);
    }
    n += (ix >> 20) - 0x3ff;
    int32_t j = ix & 0x000fffff;
    // the interval of the normalised x
    int k;
    ix = j | 0x3ff00000;
    if (j <= 0x3988E) {
      k = 0;  // |x| < sqrt(3/2)
    } else if (j < 0xBB67A) {
      k = 1;  // |x| < sqrt(3)
    } else {
      k = 0;
      n += 1;
      ix -= 0x00100000;
    }
    ax = withHi(ax, static_cast<uint32_t>(ix));

    // ss = s_h + s_l = (x - 1)/(x + 1) or (x - 1.5)/(x + 1.5)
    double u = ax - bp[k];
    double v = one / (ax + bp[k]);
    double ss = u * v;
    double s_h = withLo(ss, 0);
    // t_h = ax + bp[k], high part
    double t_h = fp::fromWords(static_cast<uint32_t>(((ix >> 1) | 0x20000000) + 0x00080000 + (k << 18)), 0);
    double t_l = ax - (t_h - bp[k]);
    double s_l = v * ((u - s_h * t_h) - s_h * t_l);
    // log(ax)
    double s2 = ss * ss;
    double r = s2 * s2 * (L1 + s2 * (L2 + s2 * (L3 + s2 * (L4 + s2 * (L5 + s2 * L6)))));
    r += s_l * (s_h + ss);
    s2 = s_h * s_h;
    t_h = withLo(3.0 + s2 + r, 0);
    t_l = r - ((t_h - 3.0) - s2);
    // u + v = ss * (1 + ...)
    u = s_h * t_h;
    v = s_l * t_h + t_l * ss;
    // 2/(3 log2) * (ss + ...)
    double p_h = withLo(u + v, 0);
    double p_l = v - (p_h - u);
    double z_h = cp_h * p_h;
    double z_l = cp_l * p_h + p_l * cp + dp_l[k];
    // log2(ax) = (ss + ...) * 2/(3 log2) = n + dp_h + z_h + z_l
    double t = static_cast<double>(n);
    t1 = withLo(((z_h + z_l) + dp_h[k]) + t, 0);
    t2 = z_l - (((t1 - t) - dp_h[k]) - z_h);
  }

  // (y1 + y2) * (t1 + t2), with y split into a high and a low part
  double y1 = withLo(y, 0);
  double p_l = (y - y1) * t1 + y * t2;
  double p_h = y1 * t1;
  double z = p_l + p_h;
  int32_t j = hi(z);
  int32_t i = static_cast<int32_t>(lo(z));
  if (j >= 0x40900000) {  // z >= 1024
    if (((j - 0x40900000) | i) != 0) return s * huge * huge;  // overflow
    if (p_l + ovt > z - p_h) return s * huge * huge;          // overflow
  } else if ((j & 0x7fffffff) >= 0x4090cc00) {  // z <= -1075
    if (((j - static_cast<int32_t>(0xc090cc00)) | i) != 0) return s * tiny * tiny;  // underflow
    if (p_l <= z - p_h) return s * tiny * tiny;                                   // underflow
  }

  // 2^(p_h + p_l)
  i = j & 0x7fffffff;
  int k = (i >> 20) - 0x3ff;
  n = 0;
  if (i > 0x3fe00000) {  // |z| > 0.5: n = [z + 0.5]
    n = j + (0x00100000 >> (k + 1));
    k = ((n & 0x7fffffff) >> 20) - 0x3ff;  // the new k for n
    double t = fp::fromWords(static_cast<uint32_t>(n & ~(0x000fffff >> k)), 0);
    n = ((n & 0x000fffff) | 0x00100000) >> (20 - k);
    if (j < 0) n = -n;
    p_h -= t;
  }
  double t = withLo(p_l + p_h, 0);
  double u = t * lg2_h;
  double v = (p_l - (t - p_h)) * lg2 + t * lg2_l;
  z = u + v;
  double w = v - (z - u);
  t = z * z;
  t1 = z - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
  double r = (z * t1) / (t1 - two) - (w + z * w);
  z = one - (r - z);
  j = hi(z);
  j += static_cast<int32_t>(static_cast<uint32_t>(n) << 20);
  if ((j >> 20) <= 0) {
    z = std::scalbn(z, n);  // subnormal result
  } else {
    z = withHi(z, static_cast<uint32_t>(j));
  }
  return s * z;
}

}  // namespace vyl::core::util
