// `BinaryExpressionNode`, the base of the two-operand operator nodes, and `TypedBinaryNode`, the
// dispatch that reads numeric operands unboxed once a node has settled on one number case.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/ast/vyl_node.h"
#include "core/runtime/vm_types.h"

namespace vyl::core::ast::expression::binary {

// The kinds of operand pair a node has met, one bit each. Bits are only ever added. They decide
// how a node reads its operands next time, never a result: every path computes the case that the
// two operand values select.
enum CaseFlag : uint32_t {
  kIntInt = 1u << 0,
  kIntFloat = 1u << 1,
  kFloatInt = 1u << 2,
  kFloatFloat = 1u << 3,
  kBooleanBoolean = 1u << 4,
  kOtherCase = 1u << 5,  // a case whose operands are read as general values
  kFallback = 1u << 6,   // a pair that no case accepts
};

// The number case (one of the first four flags) of two values, or 0 when either is no number.
inline uint32_t numberPair(const Value& left, const Value& right) {
  static constexpr uint32_t kPairs[4] = {kIntInt, kIntFloat, kFloatInt, kFloatFloat};
  bool li = left.isInt(), lf = left.isFloat(), ri = right.isInt(), rf = right.isFloat();
  if (!(li || lf) || !(ri || rf)) return 0;
  return kPairs[(lf ? 2 : 0) + (rf ? 1 : 0)];
}

// The class of a value as a message argument (shown by its display name).
runtime::MessageArgument classArgument(const Value& value);

// "Operator `op` is not defined for operand types `L` and `R`." from `builder` (which decides
// where it points), with both values as "Left operand" and "Right operand".
runtime::VmException operatorNotDefined(runtime::VmExceptionBuilder builder, const char* op, const Value& left,
                                        const Value& right);

// A node with a left and a right operand child and the case flags of its operator.
class BinaryOperandsNode : public ExpressionNode {
 public:
  BinaryOperandsNode(SourceSection section, ExpressionNode* leftNode, ExpressionNode* rightNode)
      : ExpressionNode(std::move(section)), leftNode_(adopt(leftNode)), rightNode_(adopt(rightNode)) {
    noteRightOperand();
  }

  ExpressionNode* leftNode() const { return leftNode_; }
  ExpressionNode* rightNode() const { return rightNode_; }
  uint32_t caseFlags() const { return flags_; }
  void forEachChild(const ChildFn& f) const override {
    if (leftNode_) f(leftNode_);
    if (rightNode_) f(rightNode_);
  }
  bool replaceChild(VylNode* child, VylNode* replacement) override {
    if (leftNode_ == child) {
      leftNode_ = static_cast<ExpressionNode*>(replacement);
      return true;
    }
    if (rightNode_ != child) return false;
    rightNode_ = static_cast<ExpressionNode*>(replacement);
    noteRightOperand();
    return true;
  }

 protected:
  ExpressionNode* leftNode_;
  ExpressionNode* rightNode_;
  uint32_t flags_ = 0;
  // Whether the right operand is an Int literal (`n - 1`, `i % 2`, `n < 2`), and its value: the
  // typed paths then take the value without evaluating the node. Kept in step with `rightNode_`,
  // so a node put in the literal's place (an instrumentation wrapper) is evaluated again.
  bool rightIsIntLiteral_ = false;
  int64_t rightInt_ = 0;

 private:
  void noteRightOperand();
};

// The operators that raise `operatorNotDefined2` for a pair of operand kinds they do not define.
class BinaryExpressionNode : public BinaryOperandsNode {
 public:
  using BinaryOperandsNode::BinaryOperandsNode;

  // Records the fallback case and raises "Operator `op` is not defined for operand types `L`
  // and `R`." at this node, with both values as "Left operand" and "Right operand".
  [[noreturn, gnu::cold]] void fallback(const Value& left, const Value& right);

 protected:
  // "Integer overflow." located at this node (the whole operator expression).
  [[noreturn, gnu::cold]] void integerOverflow() const;
  // "Division by zero." located at this node.
  [[noreturn, gnu::cold]] void divisionByZero() const;
};

namespace detail {

// Converts a case's result to the type an entry point answers; a result of another kind leaves
// as the unexpected-result signal carrying it, which is not an error.
template <class R>
struct As;
template <>
struct As<Value> {
  static Value from(int64_t v) { return Value::ofInt(v); }
  static Value from(double v) { return Value::ofFloat(v); }
  static Value from(bool v) { return Value::ofBoolean(v); }
  static Value from(Value v) { return v; }
};
template <>
struct As<int64_t> {
  static int64_t from(int64_t v) { return v; }
  [[noreturn]] static int64_t from(double v) { throw UnexpectedResultException{Value::ofFloat(v)}; }
  [[noreturn]] static int64_t from(bool v) { throw UnexpectedResultException{Value::ofBoolean(v)}; }
  static int64_t from(const Value& v) { return runtime::VmTypes::expectLong(v); }
};
template <>
struct As<double> {
  [[noreturn]] static double from(int64_t v) { throw UnexpectedResultException{Value::ofInt(v)}; }
  static double from(double v) { return v; }
  [[noreturn]] static double from(bool v) { throw UnexpectedResultException{Value::ofBoolean(v)}; }
  static double from(const Value& v) { return runtime::VmTypes::expectDouble(v); }
};
template <>
struct As<bool> {
  [[noreturn]] static bool from(int64_t v) { throw UnexpectedResultException{Value::ofInt(v)}; }
  [[noreturn]] static bool from(double v) { throw UnexpectedResultException{Value::ofFloat(v)}; }
  static bool from(bool v) { return v; }
  static bool from(const Value& v) { return runtime::VmTypes::expectBoolean(v); }
};

}  // namespace detail

// The entry points of an operator whose number cases can run on unboxed operands. `D` supplies:
// - `opIntInt(int64_t, int64_t)`, `opIntFloat(int64_t, double)`, `opFloatInt(double, int64_t)`
//   and `opFloatFloat(double, double)`, each answering int64_t, double, bool or a `Value`;
//   optionally `opBooleanBoolean(bool, bool)`;
// - `evalValues(left, right)`: every case, chosen by the kinds of two evaluated values; it records
//   the case met in `flags_` (a number case through `evalNumbers`).
// While exactly one number case (or the Boolean case) has been met, every entry point reads both
// operands through their typed entry points; an operand that answers with another kind hands its
// value on, and the case is chosen for the values in hand, so no operand is evaluated twice. In
// every other state the operands are read generically.
template <class D, class Base = BinaryExpressionNode>
class TypedBinaryNode : public Base {
 public:
  using Base::Base;

  Value executeGeneric(VmFrame& frame) override { return run<Value>(frame); }
  int64_t executeInt(VmFrame& frame) override { return run<int64_t>(frame); }
  double executeFloat(VmFrame& frame) override { return run<double>(frame); }
  bool executeBoolean(VmFrame& frame) override { return run<bool>(frame); }

  // The case for two evaluated operand values.
  Value executeWithValues(const Value& left, const Value& right) { return detail::As<Value>::from(self().evalValues(left, right)); }

 protected:
  D& self() { return static_cast<D&>(*this); }

  // Records and computes the number case `pair` (from `numberPair`) of two number values.
  Value evalNumbers(uint32_t pair, const Value& left, const Value& right) {
    this->flags_ |= pair;
    using As = detail::As<Value>;
    switch (pair) {
      case kIntInt:
        return As::from(self().opIntInt(left.asInt(), right.asInt()));
      case kIntFloat:
        return As::from(self().opIntFloat(left.asInt(), right.asFloat()));
      case kFloatInt:
        return As::from(self().opFloatInt(left.asFloat(), right.asInt()));
      default:
        return As::from(self().opFloatFloat(left.asFloat(), right.asFloat()));
    }
  }

  template <class R>
  R run(VmFrame& frame) {
    switch (this->flags_) {
      case kIntInt:
        return typed<R, int64_t, int64_t>(frame, [this](int64_t l, int64_t r) { return self().opIntInt(l, r); });
      case kIntFloat:
        return typed<R, int64_t, double>(frame, [this](int64_t l, double r) { return self().opIntFloat(l, r); });
      case kFloatInt:
        return typed<R, double, int64_t>(frame, [this](double l, int64_t r) { return self().opFloatInt(l, r); });
      case kFloatFloat:
        return typed<R, double, double>(frame, [this](double l, double r) { return self().opFloatFloat(l, r); });
      case kBooleanBoolean:
        if constexpr (requires(D& d) { d.opBooleanBoolean(true, true); }) {
          return typed<R, bool, bool>(frame, [this](bool l, bool r) { return self().opBooleanBoolean(l, r); });
        }
        [[fallthrough]];
      default: {
        Value left = this->leftNode_->executeGeneric(frame);
        Value right = this->rightNode_->executeGeneric(frame);
        return detail::As<R>::from(self().evalValues(left, right));
      }
    }
  }

 private:
  template <class T>
  static T read(ExpressionNode* node, VmFrame& frame) {
    if constexpr (std::is_same_v<T, int64_t>) {
      return node->executeInt(frame);
    } else if constexpr (std::is_same_v<T, double>) {
      return node->executeFloat(frame);
    } else {
      return node->executeBoolean(frame);
    }
  }
  template <class T>
  static Value box(T v) {
    return detail::As<Value>::from(v);
  }

  // Inline in each entry point: the settled case is the one nearly every evaluation takes.
  template <class R, class L, class Rt, class Op>
  [[gnu::always_inline]] R typed(VmFrame& frame, Op op) {
    L left;
    try {
      left = read<L>(this->leftNode_, frame);
    } catch (UnexpectedResultException& e) {
      Value right = this->rightNode_->executeGeneric(frame);
      return detail::As<R>::from(self().evalValues(e.result, right));
    }
    if constexpr (std::is_same_v<Rt, int64_t>) {
      if (this->rightIsIntLiteral_) return detail::As<R>::from(op(left, this->rightInt_));
    }
    Rt right;
    try {
      right = read<Rt>(this->rightNode_, frame);
    } catch (UnexpectedResultException& e) {
      return detail::As<R>::from(self().evalValues(box(left), e.result));
    }
    return detail::As<R>::from(op(left, right));
  }
};

}  // namespace vyl::core::ast::expression::binary
