// fdlibm's sin, cos and tan: argument reduction by pi/2 (with the multi-precision reduction for
// huge arguments) and the polynomial kernels on [-pi/4, pi/4]. Built without floating-point
// contraction: the results depend on every operation rounding on its own.
#include "core/stdlib/math/fdlibm_trig.h"

#include <cmath>

#include "core/util/fp_bits.h"

namespace vyl::core::stdlib::math {

namespace {

using util::fp::hex;
using util::fp::hi;
using util::fp::lo;
using util::fp::withLo;

constexpr double zero = 0.0, half = 0.5, one = 1.0;
constexpr double two24 = hex(0x4170000000000000), twon24 = hex(0x3e70000000000000);

// 2/pi in 24-bit digits, most significant first.
constexpr int ipio2[] = {
    0xA2F983, 0x6E4E44, 0x1529FC, 0x2757D1, 0xF534DD, 0xC0DB62,
    0x95993C, 0x439041, 0xFE5163, 0xABDEBB, 0xC561B7, 0x246E3A,
    0x424DD2, 0xE00649, 0x2EEA09, 0xD1921C, 0xFE1DEB, 0x1CB129,
    0xA73EE8, 0x8235F5, 0x2EBB44, 0x84E99C, 0x7026B4, 0x5F7E41,
    0x3991D6, 0x398353, 0x39F49C, 0x845F8B, 0xBDF928, 0x3B1FF8,
    0x97FFDE, 0x05980F, 0xEF2F11, 0x8B5A0A, 0x6D1F6D, 0x367ECF,
    0x27CB09, 0xB74F46, 0x3F669E, 0x5FEA2D, 0x7527BA, 0xC7EBE5,
    0xF17B3D, 0x0739F7, 0x8A5292, 0xEA6BFB, 0x5FB11F, 0x8D5D08,
    0x560330, 0x46FC7B, 0x6BABF0, 0xCFBC20, 0x9AF436, 0x1DA9E3,
    0x91615E, 0xE61B08, 0x659985, 0x5F14A0, 0x68408D, 0xFFD880,
    0x4D7327, 0x310606, 0x1556CA, 0x73A8C9, 0x60E27B, 0xC08C6B,
};

// pi/2 in 24-bit pieces.
constexpr double PIo2[] = {
    hex(0x3ff921fb40000000), hex(0x3e74442d00000000), hex(0x3cf8469880000000),
    hex(0x3b78cc5160000000), hex(0x39f01b8380000000), hex(0x387a252040000000),
    hex(0x36e3822280000000), hex(0x3569f31d00000000),
};

// High words of n*pi/2 for n = 1..32: arguments this close to a multiple need more of pi.
constexpr int32_t npio2_hw[] = {
    0x3FF921FB, 0x400921FB, 0x4012D97C, 0x401921FB, 0x401F6A7A, 0x4022D97C, 0x4025FDBB, 0x402921FB,
    0x402C463A, 0x402F6A7A, 0x4031475C, 0x4032D97C, 0x40346B9C, 0x4035FDBB, 0x40378FDB, 0x403921FB,
    0x403AB41B, 0x403C463A, 0x403DD85A, 0x403F6A7A, 0x40407E4C, 0x4041475C, 0x4042106C, 0x4042D97C,
    0x4043A28C, 0x40446B9C, 0x404534AC, 0x4045FDBB, 0x4046C6CB, 0x40478FDB, 0x404858EB, 0x404921FB,
};

constexpr double invpio2 = hex(0x3fe45f306dc9c883);  // 53 bits of 2/pi
constexpr double pio2_1 = hex(0x3ff921fb54400000);   // first 33 bits of pi/2
constexpr double pio2_1t = hex(0x3dd0b4611a626331);  // pi/2 - pio2_1
constexpr double pio2_2 = hex(0x3dd0b4611a600000);   // second 33 bits of pi/2
constexpr double pio2_2t = hex(0x3ba3198a2e037073);  // pi/2 - (pio2_1 + pio2_2)
constexpr double pio2_3 = hex(0x3ba3198a2e000000);   // third 33 bits of pi/2
constexpr double pio2_3t = hex(0x397b839a252049c1);  // pi/2 - (pio2_1 + pio2_2 + pio2_3)

// sin on [-pi/4, pi/4]
constexpr double S1 = hex(0xbfc5555555555549), S2 = hex(0x3f8111111110f8a6),
                 S3 = hex(0xbf2a01a019c161d5), S4 = hex(0x3ec71de357b1fe7d),
                 S5 = hex(0xbe5ae5e68a2b9ceb), S6 = hex(0x3de5d93a5acfd57c);
// cos on [-pi/4, pi/4]
constexpr double C1 = hex(0x3fa555555555554c), C2 = hex(0xbf56c16c16c15177),
                 C3 = hex(0x3efa01a019cb1590), C4 = hex(0xbe927e4f809c52ad),
                 C5 = hex(0x3e21ee9ebdb4b1c4), C6 = hex(0xbda8fae9be8838d4);
// tan on [0, 0.67434]
constexpr double T[] = {
    hex(0x3fd5555555555563), hex(0x3fc111111110fe7a), hex(0x3faba1ba1bb341fe),
    hex(0x3f9664f48406d637), hex(0x3f8226e3e96e8493), hex(0x3f6d6d22c9560328),
    hex(0x3f57dbc8fee08315), hex(0x3f4344d8f2f26501), hex(0x3f3026f71a8d1068),
    hex(0x3f147e88a03792a6), hex(0x3f12b80f32f0a7e9), hex(0xbef375cbdb605373),
    hex(0x3efb2a7074bf7ad4),
};
constexpr double pio4 = hex(0x3fe921fb54442d18), pio4lo = hex(0x3c81a62633145c07);

// x (nx 24-bit pieces, x[0] scaled by 2^-e0) times 2/pi, modulo 8; y[0] + y[1] the fraction
// times pi/2. The double-precision case (prec 2) of the classic routine.
int kernelRemPio2(const double* x, double* y, int e0, int nx) {
  constexpr int jk = 4;  // initial terms for 53-bit precision
  constexpr int jp = jk;
  int iq[20];
  double f[20], fq[20] = {}, q[20];

  // jx, jv, q0; note that 3 > q0
  int jx = nx - 1;
  int jv = (e0 - 3) / 24;
  if (jv < 0) jv = 0;
  int q0 = e0 - 24 * (jv + 1);

  // f[0] to f[jx+jk], where f[jx+jk] = ipio2[jv+jk]
  int j = jv - jx, m = jx + jk;
  for (int i = 0; i <= m; i++, j++) f[i] = j < 0 ? zero : static_cast<double>(ipio2[j]);

  // q[0] to q[jk]
  for (int i = 0; i <= jk; i++) {
    double fw = 0.0;
    for (j = 0; j <= jx; j++) fw += x[j] * f[jx + i - j];
    q[i] = fw;
  }

  int jz = jk;
  int n, ih;
  double z;
  while (true) {
    // distill q[] into iq[], in reverse
    int i = 0;
    j = jz;
    for (z = q[jz]; j > 0; i++, j--) {
      double fw = static_cast<double>(static_cast<int>(twon24 * z));
      iq[i] = static_cast<int>(z - two24 * fw);
      z = q[j - 1] + fw;
    }

    // n
    z = std::scalbn(z, q0);            // the actual value of z
    z -= 8.0 * std::floor(z * 0.125);  // drop integers >= 8
    n = static_cast<int>(z);
    z -= static_cast<double>(n);
    ih = 0;
    if (q0 > 0) {  // iq[jz-1] is needed to determine n
      i = iq[jz - 1] >> (24 - q0);
      n += i;
      iq[jz - 1] -= i << (24 - q0);
      ih = iq[jz - 1] >> (23 - q0);
    } else if (q0 == 0) {
      ih = iq[jz - 1] >> 23;
    } else if (z >= 0.5) {
      ih = 2;
    }

    if (ih > 0) {  // q > 0.5
      n += 1;
      int carry = 0;
      for (i = 0; i < jz; i++) {  // 1 - q
        j = iq[i];
        if (carry == 0) {
          if (j != 0) {
            carry = 1;
            iq[i] = 0x1000000 - j;
          }
        } else {
          iq[i] = 0xffffff - j;
        }
      }
      if (q0 > 0) {  // rare: one chance in 12
        switch (q0) {
          case 1:
            iq[jz - 1] &= 0x7fffff;
            break;
          case 2:
            iq[jz - 1] &= 0x3fffff;
            break;
        }
      }
      if (ih == 2) {
        z = one - z;
        if (carry != 0) z -= std::scalbn(one, q0);
      }
    }

    // recompute with more terms when the fraction cancelled
    if (z == zero) {
      j = 0;
      for (i = jz - 1; i >= jk; i--) j |= iq[i];
      if (j == 0) {
        int k = 1;
        while (iq[jk - k] == 0) k++;  // the number of terms needed
        for (i = jz + 1; i <= jz + k; i++) {  // add q[jz+1] to q[jz+k]
          f[jx + i] = static_cast<double>(ipio2[jv + i]);
          double fw = 0.0;
          for (j = 0; j <= jx; j++) fw += x[j] * f[jx + i - j];
          q[i] = fw;
        }
        jz += k;
        continue;
      }
    }
    break;
  }

  // chop off zero terms
  if (z == 0.0) {
    jz -= 1;
    q0 -= 24;
    while (iq[jz] == 0) {
      jz--;
      q0 -= 24;
    }
  } else {  // break z into 24-bit pieces if necessary
    z = std::scalbn(z, -q0);
    if (z >= two24) {
      double fw = static_cast<double>(static_cast<int>(twon24 * z));
      iq[jz] = static_cast<int>(z - two24 * fw);
      jz += 1;
      q0 += 24;
      iq[jz] = static_cast<int>(fw);
    } else {
      iq[jz] = static_cast<int>(z);
    }
  }

  // the integer pieces as floating-point values
  double fw = std::scalbn(one, q0);
  for (int i = jz; i >= 0; i--) {
    q[i] = fw * static_cast<double>(iq[i]);
    fw *= twon24;
  }

  // PIo2[0..jp] * q[jz..0]
  for (int i = jz; i >= 0; i--) {
    fw = 0.0;
    for (int k = 0; k <= jp && k <= jz - i; k++) fw += PIo2[k] * q[i + k];
    fq[jz - i] = fw;
  }

  // fq[] compressed into y[]
  fw = 0.0;
  for (int i = jz; i >= 0; i--) fw += fq[i];
  y[0] = ih == 0 ? fw : -fw;
  fw = fq[0] - fw;
  for (int i = 1; i <= jz; i++) fw += fq[i];
  y[1] = ih == 0 ? fw : -fw;
  return n & 7;
}

// sin(x + y) for |x| <= pi/4, y the tail of x; iy = 0 when y is known to be 0.
double kernelSin(double x, double y, int iy) {
  int32_t ix = hi(x) & 0x7fffffff;
  if (ix < 0x3e400000) {  // |x| < 2^-27
    if (static_cast<int>(x) == 0) return x;
  }
  double z = x * x;
  double v = z * x;
  double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  if (iy == 0) return x + v * (S1 + z * r);
  return x - ((z * (half * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x| <= pi/4, y the tail of x.
double kernelCos(double x, double y) {
  int32_t ix = hi(x) & 0x7fffffff;
  if (ix < 0x3e400000) {  // |x| < 2^-27
    if (static_cast<int>(x) == 0) return one;
  }
  double z = x * x;
  double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  if (ix < 0x3FD33333) return one - (0.5 * z - (z * r - x * y));  // |x| < 0.3
  double qx;
  if (ix > 0x3fe90000) {  // |x| > 0.78125
    qx = 0.28125;
  } else {
    qx = util::fp::fromWords(static_cast<uint32_t>(ix - 0x00200000), 0);  // x/4
  }
  double hz = 0.5 * z - qx;
  double a = one - qx;
  return a - (hz - (z * r - x * y));
}

// tan(x + y) for |x| <= pi/4 when iy = 1, -1/tan(x + y) when iy = -1.
double kernelTan(double x, double y, int iy) {
  int32_t hx = hi(x);
  int32_t ix = hx & 0x7fffffff;
  if (ix < 0x3e300000) {  // |x| < 2^-28
    if (static_cast<int>(x) == 0) {
      if (((static_cast<uint32_t>(ix) | lo(x)) | static_cast<uint32_t>(iy + 1)) == 0) {
        return one / std::fabs(x);
      }
      if (iy == 1) return x;
      // -1/(x + y), computed carefully
      double w = x + y;
      double z = withLo(w, 0);
      double v = y - (z - x);
      double a = -one / w;
      double t = withLo(a, 0);
      double s = one + t * z;
      return t + a * (s + t * v);
    }
  }
  if (ix >= 0x3FE59428) {  // |x| >= 0.6744
    if (hx < 0) {
      x = -x;
      y = -y;
    }
    double z = pio4 - x;
    double w = pio4lo - y;
    x = z + w;
    y = 0.0;
  }
  double z = x * x;
  double w = z * z;
  // x^5 (T1 + x^4 T3 + ... + x^20 T11) + x^5 (x^2 (T2 + x^4 T4 + ... + x^22 T12))
  double r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
  double v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
  double s = z * x;
  r = y + z * (s * (r + v) + y);
  r += T[0] * s;
  w = x + r;
  if (ix >= 0x3FE59428) {
    v = static_cast<double>(iy);
    return static_cast<double>(1 - ((hx >> 30) & 2)) * (v - 2.0 * (x - (w * w / (w + v) - r)));
  }
  if (iy == 1) return w;
  // -1/(x + r), computed accurately
  z = withLo(w, 0);
  v = r - (z - x);  // z + v = r + x
  double a = -1.0 / w;
  double t = withLo(a, 0);
  s = 1.0 + t * z;
  return t + a * (s + t * v);
}

}  // namespace

int fdlibmRemPio2(double x, double y[2]) {
  int32_t hx = hi(x);
  int32_t ix = hx & 0x7fffffff;
  if (ix <= 0x3fe921fb) {  // |x| <= pi/4: no reduction
    y[0] = x;
    y[1] = 0;
    return 0;
  }
  if (ix < 0x4002d97c) {  // |x| < 3pi/4: n = ±1
    if (hx > 0) {
      double z = x - pio2_1;
      if (ix != 0x3ff921fb) {  // 33 + 53 bits of pi are enough
        y[0] = z - pio2_1t;
        y[1] = (z - y[0]) - pio2_1t;
      } else {  // near pi/2: 33 + 33 + 53 bits
        z -= pio2_2;
        y[0] = z - pio2_2t;
        y[1] = (z - y[0]) - pio2_2t;
      }
      return 1;
    }
    double z = x + pio2_1;
    if (ix != 0x3ff921fb) {
      y[0] = z + pio2_1t;
      y[1] = (z - y[0]) + pio2_1t;
    } else {
      z += pio2_2;
      y[0] = z + pio2_2t;
      y[1] = (z - y[0]) + pio2_2t;
    }
    return -1;
  }
  if (ix <= 0x413921fb) {  // |x| <= 2^20 * pi/2: medium size
    double t = std::fabs(x);
    int n = static_cast<int>(t * invpio2 + half);
    double fn = static_cast<double>(n);
    double r = t - fn * pio2_1;
    double w = fn * pio2_1t;  // the first round, good to 85 bits
    if (n < 32 && ix != npio2_hw[n - 1]) {
      y[0] = r - w;  // no cancellation
    } else {
      int j = ix >> 20;
      y[0] = r - w;
      int i = j - ((hi(y[0]) >> 20) & 0x7ff);
      if (i > 16) {  // a second iteration, good to 118 bits
        t = r;
        w = fn * pio2_2;
        r = t - w;
        w = fn * pio2_2t - ((t - r) - w);
        y[0] = r - w;
        i = j - ((hi(y[0]) >> 20) & 0x7ff);
        if (i > 49) {  // a third, 151 bits
          t = r;
          w = fn * pio2_3;
          r = t - w;
          w = fn * pio2_3t - ((t - r) - w);
          y[0] = r - w;
        }
      }
    }
    y[1] = (r - y[0]) - w;
    if (hx < 0) {
      y[0] = -y[0];
      y[1] = -y[1];
      return -n;
    }
    return n;
  }
  if (ix >= 0x7ff00000) {  // inf or NaN
    y[0] = y[1] = x - x;
    return 0;
  }
  // z = scalbn(|x|, ilogb(x) - 23), cut into three 24-bit pieces
  int e0 = (ix >> 20) - 1046;
  double z = util::fp::fromWords(static_cast<uint32_t>(ix - (e0 << 20)), lo(x));
  double tx[3];
  for (int i = 0; i < 2; i++) {
    tx[i] = static_cast<double>(static_cast<int>(z));
    z = (z - tx[i]) * two24;
  }
  tx[2] = z;
  int nx = 3;
  while (tx[nx - 1] == zero) nx--;  // skip zero pieces
  int n = kernelRemPio2(tx, y, e0, nx);
  if (hx < 0) {
    y[0] = -y[0];
    y[1] = -y[1];
    return -n;
  }
  return n;
}

double fdlibmSin(double x) {
  int32_t ix = hi(x) & 0x7fffffff;
  if (ix <= 0x3fe921fb) return kernelSin(x, 0.0, 0);
  if (ix >= 0x7ff00000) return x - x;  // NaN
  double y[2];
  int n = fdlibmRemPio2(x, y);
  switch (n & 3) {
    case 0:
      return kernelSin(y[0], y[1], 1);
    case 1:
      return kernelCos(y[0], y[1]);
    case 2:
      return -kernelSin(y[0], y[1], 1);
    default:
      return -kernelCos(y[0], y[1]);
  }
}

double fdlibmCos(double x) {
  int32_t ix = hi(x) & 0x7fffffff;
  if (ix <= 0x3fe921fb) return kernelCos(x, 0.0);
  if (ix >= 0x7ff00000) return x - x;  // NaN
  double y[2];
  int n = fdlibmRemPio2(x, y);
  switch (n & 3) {
    case 0:
      return kernelCos(y[0], y[1]);
    case 1:
      return -kernelSin(y[0], y[1], 1);
    case 2:
      return -kernelCos(y[0], y[1]);
    default:
      return kernelSin(y[0], y[1], 1);
  }
}

double fdlibmTan(double x) {
  int32_t ix = hi(x) & 0x7fffffff;
  if (ix <= 0x3fe921fb) return kernelTan(x, 0.0, 1);
  if (ix >= 0x7ff00000) return x - x;  // NaN
  double y[2];
  int n = fdlibmRemPio2(x, y);
  return kernelTan(y[0], y[1], 1 - ((n & 1) << 1));  // 1 for even n, -1 for odd
}

}  // namespace vyl::core::stdlib::math
