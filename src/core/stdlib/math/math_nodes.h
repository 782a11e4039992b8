// `MathNodes`: the external members of `vyl:math`, bound to the numeric kernels of
// `MathFunctions` (bit-exact fdlibm ports).
#pragma once

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::math {

class MathNodes {
 public:
  MathNodes() = delete;

  // A constant property: an Int or a Float, answered unboxed by its typed form.
  enum class Constant {
    minInt, minInt8, minInt16, minInt32, maxInt, maxInt8, maxInt16, maxInt32,
    maxUInt, maxUInt8, maxUInt16, maxUInt32, minFiniteFloat, maxFiniteFloat, minPositiveFloat, e, pi
  };
  template <Constant kConstant>
  class ConstantNode final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override;
    int64_t executeInt(VmFrame& frame) override;
    double executeFloat(VmFrame& frame) override;
  };

  // A function of one Number to a Float: an Int argument is converted to the nearest double.
  using FloatFunction = double (*)(double);
  template <FloatFunction kFunction>
  class FloatFunctionNode final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override { return Value::ofFloat(executeFloat(frame)); }
    double executeFloat(VmFrame& frame) override;
  };

  class atan2 final : public ExternalMethod2Node {
   public:
    using ExternalMethod2Node::ExternalMethod2Node;
    Value executeGeneric(VmFrame& frame) override { return Value::ofFloat(executeFloat(frame)); }
    double executeFloat(VmFrame& frame) override;
  };

  // gcd and lcm: two Ints to an Int.
  using IntFunction = int64_t (*)(int64_t, int64_t);
  template <IntFunction kFunction>
  class IntFunctionNode final : public ExternalMethod2Node {
   public:
    using ExternalMethod2Node::ExternalMethod2Node;
    Value executeGeneric(VmFrame& frame) override { return Value::ofInt(executeInt(frame)); }
    int64_t executeInt(VmFrame& frame) override;
  };

  // An Int is tested as an Int, a Float as a Float (never widened).
  class isPowerOfTwo final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override { return Value::ofBoolean(executeBoolean(frame)); }
    bool executeBoolean(VmFrame& frame) override;
  };

  // Two Ints give an Int; otherwise the Int operand is converted and the result is a Float.
  template <bool kMax>
  class Extreme final : public ExternalMethod2Node {
   public:
    using ExternalMethod2Node::ExternalMethod2Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  using minInt = ConstantNode<Constant::minInt>;
  using minInt8 = ConstantNode<Constant::minInt8>;
  using minInt16 = ConstantNode<Constant::minInt16>;
  using minInt32 = ConstantNode<Constant::minInt32>;
  using maxInt = ConstantNode<Constant::maxInt>;
  using maxInt8 = ConstantNode<Constant::maxInt8>;
  using maxInt16 = ConstantNode<Constant::maxInt16>;
  using maxInt32 = ConstantNode<Constant::maxInt32>;
  using maxUInt = ConstantNode<Constant::maxUInt>;
  using maxUInt8 = ConstantNode<Constant::maxUInt8>;
  using maxUInt16 = ConstantNode<Constant::maxUInt16>;
  using maxUInt32 = ConstantNode<Constant::maxUInt32>;
  using minFiniteFloat = ConstantNode<Constant::minFiniteFloat>;
  using maxFiniteFloat = ConstantNode<Constant::maxFiniteFloat>;
  using minPositiveFloat = ConstantNode<Constant::minPositiveFloat>;
  using e = ConstantNode<Constant::e>;
  using pi = ConstantNode<Constant::pi>;

  static double exp_(double x);
  static double sqrt_(double x);
  static double cbrt_(double x);
  static double log_(double x);
  static double log2_(double x);
  static double log10_(double x);
  static double sin_(double x);
  static double cos_(double x);
  static double tan_(double x);
  static double asin_(double x);
  static double acos_(double x);
  static double atan_(double x);
  static int64_t gcd_(int64_t x, int64_t y);
  static int64_t lcm_(int64_t x, int64_t y);

  using exp = FloatFunctionNode<&exp_>;
  using sqrt = FloatFunctionNode<&sqrt_>;
  using cbrt = FloatFunctionNode<&cbrt_>;
  using log = FloatFunctionNode<&log_>;
  using log2 = FloatFunctionNode<&log2_>;
  using log10 = FloatFunctionNode<&log10_>;
  using sin = FloatFunctionNode<&sin_>;
  using cos = FloatFunctionNode<&cos_>;
  using tan = FloatFunctionNode<&tan_>;
  using asin = FloatFunctionNode<&asin_>;
  using acos = FloatFunctionNode<&acos_>;
  using atan = FloatFunctionNode<&atan_>;
  using gcd = IntFunctionNode<&gcd_>;
  using lcm = IntFunctionNode<&lcm_>;
  using min = Extreme<false>;
  using max = Extreme<true>;
};

}  // namespace vyl::core::stdlib::math
