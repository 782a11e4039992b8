// The classic fdlibm arcsine, arccosine and arctangents, bit for bit.
#pragma once

namespace vyl::core::stdlib::math {

double fdlibmAsin(double x);
double fdlibmAcos(double x);
double fdlibmAtan(double x);
// The angle of the point (x, y) where y is the ordinate: atan2(y, x) in the usual order.
double fdlibmAtan2(double y, double x);

}  // namespace vyl::core::stdlib::math
