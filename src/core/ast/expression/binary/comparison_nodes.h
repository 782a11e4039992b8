// The relational operators `<`, `<=`, `>` and `>=`; `ComparatorNode`, the base of `<` and `>`
// that the standard library's sorting and extreme-value members call with two values; and the
// instrumentation wrappers of those two.
#pragma once

#include <exception>
#include <optional>

#include "core/ast/expression/binary/binary_expression_node.h"
#include "core/ast/expression_node_wrapper.h"

namespace vyl::core::ast::expression::binary {

// The relations and how each is read off an ordering result (negative, zero, positive).
enum class Relation : uint8_t { Less, LessOrEqual, Greater, GreaterOrEqual };

template <Relation kRelation>
struct Relate {
  template <class T>
  static bool numbers(T left, T right) {
    if constexpr (kRelation == Relation::Less) return left < right;
    if constexpr (kRelation == Relation::LessOrEqual) return left <= right;
    if constexpr (kRelation == Relation::Greater) return left > right;
    if constexpr (kRelation == Relation::GreaterOrEqual) return left >= right;
  }
  static bool ordering(int r) { return numbers(r, 0); }
};

// The base of `<` and `>`. Besides the expression entries they compare two values that the
// caller holds (`executeWith`), with the same cases and the same case flags.
class ComparatorNode : public BinaryExpressionNode {
 public:
  using BinaryExpressionNode::BinaryExpressionNode;
  // Whether `left` relates to `right`; an incomparable pair is `operatorNotDefined2`, located
  // at this node (the unavailable section for a comparator made for a member).
  virtual bool executeWith(VmFrame& frame, const Value& left, const Value& right) = 0;
};

namespace detail {

// The relation of two values by the cases of the relational operators, recording the case met in
// `flags`; absent for a pair that no case accepts.
template <Relation kRelation>
std::optional<bool> relateValues(uint32_t& flags, const Value& left, const Value& right);

// As `relateValues`, with the fallback of `node` for a pair that no case accepts.
template <Relation kRelation>
bool compareValues(BinaryExpressionNode& node, uint32_t& flags, const Value& left, const Value& right) {
  if (std::optional<bool> related = relateValues<kRelation>(flags, left, right)) return *related;
  node.fallback(left, right);
}

}  // namespace detail

// `left < right`, or `left > right` when `greater`, by the cases of those operators, for an
// ordering that has no comparator node of its own; absent for a pair that no case accepts (the
// caller raises `operatorNotDefined` where it points).
std::optional<bool> relateForOrdering(const Value& left, const Value& right, bool greater);

// Orders Strings (by UTF-16 code units, a proper prefix first), numbers (an Int converted to the
// nearest Float when it meets a Float; every comparison with NaN is false), and two durations or
// two data sizes (in the larger unit, by the total order of Floats: NaN above everything and
// equal to itself, -0.0 below 0.0). Any other pair is `operatorNotDefined2`.
template <class Self, class Base, Relation kRelation>
class RelationalOperatorNode : public TypedBinaryNode<Self, Base> {
 public:
  using TypedBinaryNode<Self, Base>::TypedBinaryNode;

  bool opIntInt(int64_t l, int64_t r) const { return Relate<kRelation>::numbers(l, r); }
  bool opIntFloat(int64_t l, double r) const { return Relate<kRelation>::numbers(static_cast<double>(l), r); }
  bool opFloatInt(double l, int64_t r) const { return Relate<kRelation>::numbers(l, static_cast<double>(r)); }
  bool opFloatFloat(double l, double r) const { return Relate<kRelation>::numbers(l, r); }
  bool evalValues(const Value& left, const Value& right) {
    return detail::compareValues<kRelation>(*this, this->flags_, left, right);
  }
};

class LessThanNode : public RelationalOperatorNode<LessThanNode, ComparatorNode, Relation::Less> {
 public:
  using RelationalOperatorNode::RelationalOperatorNode;
  // A comparator for a standard-library member: no operands, the unavailable section.
  static LessThanNode* createComparator();
  const char* getShortName() const override { return "<"; }
  bool executeWith(VmFrame& frame, const Value& left, const Value& right) override { return evalValues(left, right); }
  ExpressionNode* createWrapper(InstrumentationProbe* probe) override;
};

class GreaterThanNode : public RelationalOperatorNode<GreaterThanNode, ComparatorNode, Relation::Greater> {
 public:
  using RelationalOperatorNode::RelationalOperatorNode;
  static GreaterThanNode* createComparator();
  const char* getShortName() const override { return ">"; }
  bool executeWith(VmFrame& frame, const Value& left, const Value& right) override { return evalValues(left, right); }
  ExpressionNode* createWrapper(InstrumentationProbe* probe) override;
};

class LessThanOrEqualNode final
    : public RelationalOperatorNode<LessThanOrEqualNode, BinaryExpressionNode, Relation::LessOrEqual> {
 public:
  using RelationalOperatorNode::RelationalOperatorNode;
  const char* getShortName() const override { return "<="; }
};

class GreaterThanOrEqualNode final
    : public RelationalOperatorNode<GreaterThanOrEqualNode, BinaryExpressionNode, Relation::GreaterOrEqual> {
 public:
  using RelationalOperatorNode::RelationalOperatorNode;
  const char* getShortName() const override { return ">="; }
};

// The instrumentation wrapper of a comparator: a node of the delegate's own class (so it still
// serves as a comparator), with no operands and no case state of its own. Each entry, the
// comparator entry included, reports to the probe around the delegate's entry of the same name
// and rethrows every exception unchanged.
template <class Comparator>
class ComparatorNodeWrapper final : public Comparator {
 public:
  ComparatorNodeWrapper(Comparator* delegate, InstrumentationProbe* probe)
      : Comparator(delegate->getSourceSection(), nullptr, nullptr), delegate_(delegate), probe_(probe) {}

  Comparator* getDelegateNode() const { return delegate_; }
  InstrumentationProbe* getProbeNode() const { return probe_; }
  const SourceSection& getSourceSection() const override { return delegate_->getSourceSection(); }
  bool isInstrumentable() const override { return false; }

  Value executeGeneric(VmFrame& frame) override {
    return forward<Value>(frame, false, [&] { return delegate_->executeGeneric(frame); });
  }
  bool executeBoolean(VmFrame& frame) override {
    return forward<bool>(frame, true, [&] { return delegate_->executeBoolean(frame); });
  }
  int64_t executeInt(VmFrame& frame) override {
    return forward<int64_t>(frame, true, [&] { return delegate_->executeInt(frame); });
  }
  double executeFloat(VmFrame& frame) override {
    return forward<double>(frame, true, [&] { return delegate_->executeFloat(frame); });
  }
  bool executeWith(VmFrame& frame, const Value& left, const Value& right) override {
    return forward<bool>(frame, false, [&] { return delegate_->executeWith(frame, left, right); });
  }
  VYL_NODE_CHILDREN(delegate_)

 private:
  // `typedEntry`: an unexpected-result signal is first reported as the value it carries.
  template <class T, class Eval>
  T forward(VmFrame& frame, bool typedEntry, Eval eval) {
    bool reported = false;
    try {
      probe_->onEnter(frame);
      T result = eval();
      reported = true;
      probe_->onReturnValue(frame, detail::As<Value>::from(result));
      return result;
    } catch (const UnexpectedResultException& signal) {
      if (typedEntry && !reported) {
        probe_->onReturnValue(frame, signal.result);
        reported = true;
      }
      probe_->onReturnExceptional(frame, std::current_exception(), reported);
      throw;
    } catch (...) {
      probe_->onReturnExceptional(frame, std::current_exception(), reported);
      throw;
    }
  }

  Comparator* delegate_;
  InstrumentationProbe* probe_;
};

}  // namespace vyl::core::ast::expression::binary
