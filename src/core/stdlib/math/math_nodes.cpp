// The nodes of `vyl:math`: receiver check, argument kinds, and the call of the kernel.
#include "core/stdlib/math/math_nodes.h"

#include "core/stdlib/math/math_functions.h"

namespace vyl::core::stdlib::math {

namespace {

// Tests the heap kind alone, so any Typed object passes, whichever class it has.
bool isModule(const Value& v) { return v.isKind(runtime::HeapKind::Typed); }
bool isNumber(const Value& v) { return v.isInt() || v.isFloat(); }
// Callers check `isNumber` first, because whatever is not an Int is read as a Float here.
double toDouble(const Value& v) { return v.isInt() ? MathFunctions::toFloat(v.asInt()) : v.asFloat(); }

// Relies on the order of the enumerators: the Int constants all stand before `minFiniteFloat`. An
// Int constant added after it would be treated as a Float.
template <MathNodes::Constant kConstant>
constexpr bool isIntConstant = kConstant < MathNodes::Constant::minFiniteFloat;

// The return type is deduced from the one branch that is kept, int64_t or double; with a plain
// `if` the two types would conflict. The last branch has no test of its own, so an enumerator
// added without a branch would yield pi.
template <MathNodes::Constant kConstant>
constexpr auto constantValue() {
  using C = MathNodes::Constant;
  if constexpr (kConstant == C::minInt) return MathConstants::minInt;
  else if constexpr (kConstant == C::minInt8) return MathConstants::minInt8;
  else if constexpr (kConstant == C::minInt16) return MathConstants::minInt16;
  else if constexpr (kConstant == C::minInt32) return MathConstants::minInt32;
  else if constexpr (kConstant == C::maxInt) return MathConstants::maxInt;
  else if constexpr (kConstant == C::maxInt8) return MathConstants::maxInt8;
  else if constexpr (kConstant == C::maxInt16) return MathConstants::maxInt16;
  else if constexpr (kConstant == C::maxInt32) return MathConstants::maxInt32;
  else if constexpr (kConstant == C::maxUInt) return MathConstants::maxUInt;
  else if constexpr (kConstant == C::maxUInt8) return MathConstants::maxUInt8;
  else if constexpr (kConstant == C::maxUInt16) return MathConstants::maxUInt16;
  else if constexpr (kConstant == C::maxUInt32) return MathConstants::maxUInt32;
  else if constexpr (kConstant == C::minFiniteFloat) return MathConstants::minFiniteFloat;
  else if constexpr (kConstant == C::maxFiniteFloat) return MathConstants::maxFiniteFloat;
  else if constexpr (kConstant == C::minPositiveFloat) return MathConstants::minPositiveFloat;
  else if constexpr (kConstant == C::e) return MathConstants::e;
  else return MathConstants::pi;
}

}  // namespace

// Boxes the answer of the matching typed form, which evaluates and checks the receiver, so the
// receiver is evaluated once.
template <MathNodes::Constant kConstant>
Value MathNodes::ConstantNode<kConstant>::executeGeneric(VmFrame& frame) {
  if constexpr (isIntConstant<kConstant>) return Value::ofInt(executeInt(frame));
  else return Value::ofFloat(executeFloat(frame));
}
template <MathNodes::Constant kConstant>
int64_t MathNodes::ConstantNode<kConstant>::executeInt(VmFrame& frame) {
  if constexpr (isIntConstant<kConstant>) {
    // The constant does not depend on the receiver, but the receiver is still evaluated, so that
    // its errors and effects occur and its kind can be checked.
    Value receiver = receiverNode_->executeGeneric(frame);
    if (!isModule(receiver)) unsupported(receiver);
    return constantValue<kConstant>();
  } else {
    // A Float constant has no Int value to give, so the base class decides how to answer the
    // request.
    return ExternalPropertyNode::executeInt(frame);
  }
}
template <MathNodes::Constant kConstant>
double MathNodes::ConstantNode<kConstant>::executeFloat(VmFrame& frame) {
  if constexpr (!isIntConstant<kConstant>) {
    Value receiver = receiverNode_->executeGeneric(frame);
    if (!isModule(receiver)) unsupported(receiver);
    return constantValue<kConstant>();
  } else {
    // The mirror case: an Int constant is not widened here but left to the base class.
    return ExternalPropertyNode::executeFloat(frame);
  }
}

// The header only declares the members of `ConstantNode`, and their definitions are in this file,
// so each constant used elsewhere must be instantiated here. A new enumerator needs an entry below
// as well as its branch in `constantValue`.
#define VYL_CONSTANT(name) template class MathNodes::ConstantNode<MathNodes::Constant::name>;
VYL_CONSTANT(minInt) VYL_CONSTANT(minInt8) VYL_CONSTANT(minInt16) VYL_CONSTANT(minInt32)
VYL_CONSTANT(maxInt) VYL_CONSTANT(maxInt8) VYL_CONSTANT(maxInt16) VYL_CONSTANT(maxInt32)
VYL_CONSTANT(maxUInt) VYL_CONSTANT(maxUInt8) VYL_CONSTANT(maxUInt16) VYL_CONSTANT(maxUInt32)
VYL_CONSTANT(minFiniteFloat) VYL_CONSTANT(maxFiniteFloat) VYL_CONSTANT(minPositiveFloat)
VYL_CONSTANT(e) VYL_CONSTANT(pi)
#undef VYL_CONSTANT

double MathNodes::exp_(double x) { return MathFunctions::exp(x); }
// The trailing underscore keeps these functions apart from the node aliases of the same class,
// such as `sqrt`, which take their addresses as template arguments.
double MathNodes::sqrt_(double x) { return MathFunctions::sqrt(x); }
double MathNodes::cbrt_(double x) { return MathFunctions::cbrt(x); }
double MathNodes::log_(double x) { return MathFunctions::log(x); }
double MathNodes::log2_(double x) { return MathFunctions::log2(x); }
double MathNodes::log10_(double x) { return MathFunctions::log10(x); }
double MathNodes::sin_(double x) { return MathFunctions::sin(x); }
double MathNodes::cos_(double x) { return MathFunctions::cos(x); }
double MathNodes::tan_(double x) { return MathFunctions::tan(x); }
double MathNodes::asin_(double x) { return MathFunctions::asin(x); }
double MathNodes::acos_(double x) { return MathFunctions::acos(x); }
double MathNodes::atan_(double x) { return MathFunctions::atan(x); }
int64_t MathNodes::gcd_(int64_t x, int64_t y) { return MathFunctions::gcd(x, y); }
int64_t MathNodes::lcm_(int64_t x, int64_t y) { return MathFunctions::lcm(x, y); }

template <MathNodes::FloatFunction kFunction>
double MathNodes::FloatFunctionNode<kFunction>::executeFloat(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value x = arg1Node_->executeGeneric(frame);
  // `fallback` must not return: the next line would read a value that is no number as a Float.
  if (!isModule(receiver) || !isNumber(x)) fallback(receiver, x);
  return kFunction(toDouble(x));
}
// One instantiation for each function that has an alias in the header; an alias without one would
// fail to link where its node is used.
template class MathNodes::FloatFunctionNode<&MathNodes::exp_>;
template class MathNodes::FloatFunctionNode<&MathNodes::sqrt_>;
template class MathNodes::FloatFunctionNode<&MathNodes::cbrt_>;
template class MathNodes::FloatFunctionNode<&MathNodes::log_>;
template class MathNodes::FloatFunctionNode<&MathNodes::log2_>;
template class MathNodes::FloatFunctionNode<&MathNodes::log10_>;
template class MathNodes::FloatFunctionNode<&MathNodes::sin_>;
template class MathNodes::FloatFunctionNode<&MathNodes::cos_>;
template class MathNodes::FloatFunctionNode<&MathNodes::tan_>;
template class MathNodes::FloatFunctionNode<&MathNodes::asin_>;
template class MathNodes::FloatFunctionNode<&MathNodes::acos_>;
template class MathNodes::FloatFunctionNode<&MathNodes::atan_>;

double MathNodes::atan2::executeFloat(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value x = arg1Node_->executeGeneric(frame);
  Value y = arg2Node_->executeGeneric(frame);
  // Each operand is widened on its own, so an Int and a Float may be mixed.
  if (!isModule(receiver) || !isNumber(x) || !isNumber(y)) fallback(receiver, x, y);
  return MathFunctions::atan2(toDouble(x), toDouble(y));
}

// Unlike the Float functions this converts nothing: a Float operand goes to `fallback` even when
// it is whole, such as 6.0. Negative Ints pass this check and are rejected by the kernel.
template <MathNodes::IntFunction kFunction>
int64_t MathNodes::IntFunctionNode<kFunction>::executeInt(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value x = arg1Node_->executeGeneric(frame);
  Value y = arg2Node_->executeGeneric(frame);
  if (!isModule(receiver) || !x.isInt() || !y.isInt()) fallback(receiver, x, y);
  return kFunction(x.asInt(), y.asInt());
}
template class MathNodes::IntFunctionNode<&MathNodes::gcd_>;
template class MathNodes::IntFunctionNode<&MathNodes::lcm_>;

bool MathNodes::isPowerOfTwo::executeBoolean(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value x = arg1Node_->executeGeneric(frame);
  if (!isModule(receiver) || !isNumber(x)) fallback(receiver, x);
  // Widening could change the answer: the Int 2^53 + 1 is no power of two, but its nearest double
  // is 2^53, which is one.
  return x.isInt() ? MathFunctions::isPowerOfTwo(x.asInt()) : MathFunctions::isPowerOfTwo(x.asFloat());
}

// Overrides only the generic form, since the kind of the result depends on the operands met at run
// time.
template <bool kMax>
Value MathNodes::Extreme<kMax>::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value x = arg1Node_->executeGeneric(frame);
  Value y = arg2Node_->executeGeneric(frame);
  if (!isModule(receiver) || !isNumber(x) || !isNumber(y)) fallback(receiver, x, y);
  // Two Ints are compared as Ints, because widening would make distinct large values equal, such
  // as 2^53 and 2^53 + 1.
  if (x.isInt() && y.isInt())
    return Value::ofInt(kMax ? MathFunctions::max(x.asInt(), y.asInt()) : MathFunctions::min(x.asInt(), y.asInt()));
  // With a Float on either side the result is a Float even when the Int wins: the max of 3 and 2.5
  // is 3.0.
  double a = toDouble(x), b = toDouble(y);
  return Value::ofFloat(kMax ? MathFunctions::max(a, b) : MathFunctions::min(a, b));
}
// False is the `min` alias and true is `max`.
template class MathNodes::Extreme<false>;
template class MathNodes::Extreme<true>;

}  // namespace vyl::core::stdlib::math
