// Member nodes made from one evaluation function: the node evaluates its receiver and argument
// children once each, in order, and hands the values to the function, which picks its case by
// their kinds (and calls the node's `fallback` or `unsupported` when none fits). Up to two inner
// nodes (lambda applications, comparisons) are made with the node and reached through `inner1()`
// and `inner2()`. Families name their nodes with aliases (`using length = Property<&...>`).
#pragma once

#include <type_traits>

#include "core/ast/node_arena.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib {

// The receiver as the value class `T`; any other receiver is the node's unsupported-receiver
// internal error (the member's declaration guarantees the class).
template <class T>
T* receiverAs(ExternalMemberNode& node, const Value& receiver) {
  auto* t = receiver.dyn<T>();
  if (!t) node.unsupported(receiver);
  return t;
}

template <class Base, class I1 = void, class I2 = void>
class WithInner : public Base {
  template <class I>
  using Slot = std::conditional_t<std::is_void_v<I>, ExpressionNode, I>;

 public:
  template <class... Children>
  explicit WithInner(Children*... children)
      : Base(children...), inner1_(makeInner<I1>()), inner2_(makeInner<I2>()) {}

  Slot<I1>* inner1() const { return inner1_; }
  Slot<I2>* inner2() const { return inner2_; }
  VYL_EXTERNAL_NODE_CHILDREN(Base, inner1_, inner2_)

 private:
  template <class I>
  Slot<I>* makeInner() {
    if constexpr (std::is_void_v<I>) {
      return nullptr;
    } else if constexpr (std::is_constructible_v<I>) {
      return this->adopt(ast::makeNode<I>());
    } else {
      return this->adopt(ast::makeNode<I>(runtime::SourceSection::unavailable()));
    }
  }
  Slot<I1>* inner1_;
  Slot<I2>* inner2_;
};

template <class I1 = void, class I2 = void>
using PropertyBase = WithInner<ExternalPropertyNode, I1, I2>;
template <class I1 = void, class I2 = void>
using Method0Base = WithInner<ExternalMethod0Node, I1, I2>;
template <class I1 = void, class I2 = void>
using Method1Base = WithInner<ExternalMethod1Node, I1, I2>;
template <class I1 = void, class I2 = void>
using Method2Base = WithInner<ExternalMethod2Node, I1, I2>;
template <class I1 = void, class I2 = void>
using Method3Base = WithInner<ExternalMethod3Node, I1, I2>;

// `kEval(node, receiver)`.
template <auto kEval, class I1 = void, class I2 = void>
class Property final : public PropertyBase<I1, I2> {
 public:
  using PropertyBase<I1, I2>::PropertyBase;
  Value executeGeneric(VmFrame& frame) override { return kEval(*this, this->receiverNode_->executeGeneric(frame)); }
  Value executeOnReceiver(const Value& receiver) override { return kEval(*this, receiver); }

 protected:
  bool evaluatesTheReceiverOnly() const override { return true; }
};

template <auto kEval, class I1 = void, class I2 = void>
class Method0 final : public Method0Base<I1, I2> {
 public:
  using Method0Base<I1, I2>::Method0Base;
  Value executeGeneric(VmFrame& frame) override { return kEval(*this, this->receiverNode_->executeGeneric(frame)); }
};

// `kEval(node, receiver, arg1)`.
template <auto kEval, class I1 = void, class I2 = void>
class Method1 final : public Method1Base<I1, I2> {
 public:
  using Method1Base<I1, I2>::Method1Base;
  Value executeGeneric(VmFrame& frame) override {
    Value receiver = this->receiverNode_->executeGeneric(frame);
    Value arg1 = this->arg1Node_->executeGeneric(frame);
    return kEval(*this, receiver, arg1);
  }
};

template <auto kEval, class I1 = void, class I2 = void>
class Method2 final : public Method2Base<I1, I2> {
 public:
  using Method2Base<I1, I2>::Method2Base;
  Value executeGeneric(VmFrame& frame) override {
    Value receiver = this->receiverNode_->executeGeneric(frame);
    Value arg1 = this->arg1Node_->executeGeneric(frame);
    Value arg2 = this->arg2Node_->executeGeneric(frame);
    return kEval(*this, receiver, arg1, arg2);
  }
};

template <auto kEval, class I1 = void, class I2 = void>
class Method3 final : public Method3Base<I1, I2> {
 public:
  using Method3Base<I1, I2>::Method3Base;
  Value executeGeneric(VmFrame& frame) override {
    Value receiver = this->receiverNode_->executeGeneric(frame);
    Value arg1 = this->arg1Node_->executeGeneric(frame);
    Value arg2 = this->arg2Node_->executeGeneric(frame);
    Value arg3 = this->arg3Node_->executeGeneric(frame);
    return kEval(*this, receiver, arg1, arg2, arg3);
  }
};

}  // namespace vyl::core::stdlib
