// The Float power of `**` and of duration and data-size powers, bit for bit the classic fdlibm pow.
#pragma once

namespace vyl::core::util {

// x raised to y. Never an error: NaN, infinities and signed zeros are ordinary results.
// Special cases in the order they are decided: y = ±0 gives 1 (even for a NaN x); a NaN
// gives NaN (1 ** NaN too); y = 2, 0.5, 1 and -1 are x*x, sqrt(x + 0), x and 1/x; an infinite
// y with |x| = 1 gives NaN; a negative finite x with a non-integral finite y gives NaN.
double fdlibmPow(double x, double y);

}  // namespace vyl::core::util
