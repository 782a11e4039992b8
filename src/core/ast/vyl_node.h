// The base classes of evaluator nodes: `VylNode`, `ExpressionNode` and constant nodes.
#pragma once

#include <cstdint>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "core/runtime/source.h"
#include "core/runtime/value.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::ast {

using runtime::SourceSection;
using runtime::Value;
class VmFrame;
class ExpressionNode;
class InstrumentationProbe;

// Every node knows its source section and its parent. Children are plain pointers into the
// context's node arena; a node lists them through `forEachChild`/`replaceChild` (usually by
// `VYL_NODE_CHILDREN`), which is all that tree walks and `replace` need.
class VylNode {
 public:
  explicit VylNode(SourceSection section = SourceSection::unavailable()) : sourceSection_(std::move(section)) {}
  virtual ~VylNode() = default;
  VylNode(const VylNode&) = delete;
  VylNode& operator=(const VylNode&) = delete;

  VylNode* parent() const { return parent_; }
  // The section errors at this node point at; a wrapper answers with its delegate's.
  virtual const SourceSection& getSourceSection() const { return sourceSection_; }
  // The node's own section field, whatever `getSourceSection` answers.
  const SourceSection& ownSourceSection() const { return sourceSection_; }

  // The short name of the node's class (operators answer with their symbol).
  virtual const char* getShortName() const;
  // A builder for an error located at this node; a member's root node locates its own errors
  // at the member's header instead.
  virtual runtime::VmExceptionBuilder exceptionBuilder() const;
  // "(name:line) text" of the node's own section.
  std::string toString() const;

  using ChildFn = std::function<void(VylNode*)>;
  virtual void forEachChild(const ChildFn&) const {}
  // Puts `replacement` where `child` was; false when `child` is not a child of this node.
  virtual bool replaceChild(VylNode* child, VylNode* replacement) { return false; }
  // Swaps this node for `replacement` in its parent and returns the replacement. This node
  // stays alive (the arena owns it), so it may be replaced while it executes.
  template <class T>
  T* replace(T* replacement) {
    replaceWith(replacement);
    return replacement;
  }

  // Makes this node the parent of `child` (null is ignored); returns the child.
  template <class T>
  T* adopt(T* child) {
    if (child) static_cast<VylNode*>(child)->parent_ = this;
    return child;
  }

 private:
  void replaceWith(VylNode* replacement);

  VylNode* parent_ = nullptr;
  SourceSection sourceSection_;
};

// Carries the generic result of a typed evaluation that met a value of another type.
struct UnexpectedResultException {
  Value result;
};

// A node that evaluates to a value. `executeGeneric` is the one every node implements; the
// typed forms let a specialised parent take an Int, Float or Boolean without a general value.
class ExpressionNode : public VylNode {
 public:
  using VylNode::VylNode;

  virtual Value executeGeneric(VmFrame& frame) = 0;
  virtual int64_t executeInt(VmFrame& frame);
  virtual double executeFloat(VmFrame& frame);
  virtual bool executeBoolean(VmFrame& frame);
  virtual bool isInstrumentable() const { return true; }
  // A wrapper that reports this node's evaluations to `probe` (see expression_node_wrapper.h).
  virtual ExpressionNode* createWrapper(InstrumentationProbe* probe);
};

// A node whose value is fixed and readable without a frame.
class ConstantNode {
 public:
  virtual ~ConstantNode() = default;
  virtual Value getValue() const = 0;
};

class ConstantValueNode final : public ExpressionNode, public ConstantNode {
 public:
  ConstantValueNode(SourceSection section, Value value) : ExpressionNode(std::move(section)), value_(std::move(value)) {}
  explicit ConstantValueNode(Value value) : value_(std::move(value)) {}

  Value executeGeneric(VmFrame&) override { return value_; }
  Value getValue() const override { return value_; }

 private:
  Value value_;
};

// One byte of a bytes literal, kept without allocating.
class ByteConstantValueNode final : public ExpressionNode, public ConstantNode {
 public:
  explicit ByteConstantValueNode(int8_t value) : value_(value) {}

  Value executeGeneric(VmFrame&) override { return Value::ofInt(value_); }
  int64_t executeInt(VmFrame&) override { return value_; }
  Value getValue() const override { return Value::ofInt(value_); }
  int8_t byteValue() const { return value_; }

 private:
  int8_t value_;
};

// Helpers behind VYL_NODE_CHILDREN: each child is a node pointer or a vector of them.
namespace detail {
template <class T>
void visitChild(const VylNode::ChildFn& f, T* const& c) {
  if (c) f(c);
}
template <class T>
void visitChild(const VylNode::ChildFn& f, const std::vector<T*>& cs) {
  for (T* c : cs)
    if (c) f(c);
}
template <class T>
bool replaceIn(T*& slot, VylNode* child, VylNode* replacement) {
  if (static_cast<VylNode*>(slot) != child) return false;
  slot = static_cast<T*>(replacement);
  return true;
}
template <class T>
bool replaceIn(std::vector<T*>& slots, VylNode* child, VylNode* replacement) {
  for (T*& s : slots)
    if (replaceIn(s, child, replacement)) return true;
  return false;
}
}  // namespace detail

#define VYL_NODE_CHILDREN(...)                                                                  \
  void forEachChild(const ::vyl::core::ast::VylNode::ChildFn& f) const override {            \
    std::apply([&](const auto&... c) { (::vyl::core::ast::detail::visitChild(f, c), ...); },   \
               std::tie(__VA_ARGS__));                                                         \
  }                                                                                            \
  bool replaceChild(::vyl::core::ast::VylNode* child, ::vyl::core::ast::VylNode* replacement) \
      override {                                                                               \
    return std::apply(                                                                         \
        [&](auto&... c) { return (::vyl::core::ast::detail::replaceIn(c, child, replacement) || ...); }, \
        std::tie(__VA_ARGS__));                                                                \
  }

}  // namespace vyl::core::ast
