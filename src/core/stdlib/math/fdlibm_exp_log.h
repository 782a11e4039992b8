// The classic fdlibm exponential, logarithms and cube root, bit for bit.
#pragma once

namespace vyl::core::stdlib::math {

double fdlibmExp(double x);    // e^x
double fdlibmLog(double x);    // natural logarithm
double fdlibmLog10(double x);  // base-10 logarithm
double fdlibmCbrt(double x);   // cube root

}  // namespace vyl::core::stdlib::math
