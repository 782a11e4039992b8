// The classic fdlibm sine, cosine and tangent, with their argument reduction, bit for bit.
#pragma once

namespace vyl::core::stdlib::math {

double fdlibmSin(double x);
double fdlibmCos(double x);
double fdlibmTan(double x);

// x - n*pi/2 as y[0] + y[1] (|y| <= pi/4), returning n; exposed for its tests.
int fdlibmRemPio2(double x, double y[2]);

}  // namespace vyl::core::stdlib::math
