// The nodes through which native code applies a function value to zero to five arguments.
#pragma once

#include <array>
#include <cstddef>
#include <new>
#include <utility>

#include "core/ast/vyl_node.h"
#include "core/runtime/vm_function.h"

namespace vyl::core::runtime {
class VmCollection;
class VmMap;
class VmPair;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::lambda {

using runtime::VmFunction;

// Calls the function's root node with [its `this` value, the function itself, the arguments],
// written straight into the callee's frame; the body checks the argument count. An error
// passing back records this node as the call site.
template <size_t N, size_t... I>
Value applyFunction(const VylNode* callSite, VmFunction* function, const std::array<const Value*, N>& arguments,
                    std::index_sequence<I...>) {
  VylRootNode* target = function->getCallTarget();
  VmFrame::CallHold callee(VmFrame::createForArguments(target->frameDescriptor(), N + 2));
  // The new frame's arguments are absent, so each is made in place rather than assigned: an
  // assignment would first drop the absent value, and in the large files that apply
  // functions it was a call of its own for every argument.
  Value* slots = const_cast<Value*>(callee->arguments());
  new (slots) Value(function->getThisValue());
  new (slots + 1) Value(Value::ofHeap(function));
  (new (slots + I + 2) Value(*arguments[I]), ...);
  return callRootOn(target, *callee, callSite);
}
template <size_t N>
Value applyFunction(const VylNode* callSite, VmFunction* function, const std::array<const Value*, N>& arguments) {
  return applyFunction<N>(callSite, function, arguments, std::make_index_sequence<N>());
}

// The typed forms: a result of another kind is the type mismatch against the named class of
// the base module, reported at the application node after the body has run.
namespace detail {
bool expectBoolean(const VylNode& node, const Value& result);
Value expectString(const VylNode& node, Value result);
Value expectCollection(const VylNode& node, Value result);
Value expectMap(const VylNode& node, Value result);
Value expectPair(const VylNode& node, Value result);
}  // namespace detail

class ApplyVmFunction0Node final : public VylNode {
 public:
  using VylNode::VylNode;
  Value execute(VmFunction* f) { return applyFunction<0>(this, f, {}); }
};

// Also an expression: the AST builder's form applies the receiver's `default` (the function
// child) to the key of the member being evaluated (the argument child).
class ApplyVmFunction1Node final : public ExpressionNode {
 public:
  explicit ApplyVmFunction1Node(SourceSection section = SourceSection::unavailable(),
                                ExpressionNode* functionNode = nullptr, ExpressionNode* argumentNode = nullptr)
      : ExpressionNode(std::move(section)), functionNode_(adopt(functionNode)), argumentNode_(adopt(argumentNode)) {}

  Value execute(VmFunction* f, const Value& a) { return applyFunction<1>(this, f, {&a}); }
  bool executeBoolean(VmFunction* f, const Value& a) { return detail::expectBoolean(*this, execute(f, a)); }
  // A String result.
  Value executeString(VmFunction* f, const Value& a) { return detail::expectString(*this, execute(f, a)); }
  // A List or Set result.
  Value executeCollection(VmFunction* f, const Value& a) { return detail::expectCollection(*this, execute(f, a)); }

  Value executeGeneric(VmFrame& frame) override;
  using ExpressionNode::executeBoolean;
  bool isInstrumentable() const override { return false; }
  VYL_NODE_CHILDREN(functionNode_, argumentNode_)

 private:
  ExpressionNode* functionNode_;
  ExpressionNode* argumentNode_;
};

class ApplyVmFunction2Node final : public VylNode {
 public:
  using VylNode::VylNode;
  Value execute(VmFunction* f, const Value& a, const Value& b) { return applyFunction<2>(this, f, {&a, &b}); }
  bool executeBoolean(VmFunction* f, const Value& a, const Value& b) {
    return detail::expectBoolean(*this, execute(f, a, b));
  }
  Value executeCollection(VmFunction* f, const Value& a, const Value& b) {
    return detail::expectCollection(*this, execute(f, a, b));
  }
  Value executeMap(VmFunction* f, const Value& a, const Value& b) { return detail::expectMap(*this, execute(f, a, b)); }
  Value executePair(VmFunction* f, const Value& a, const Value& b) {
    return detail::expectPair(*this, execute(f, a, b));
  }
};

class ApplyVmFunction3Node final : public VylNode {
 public:
  using VylNode::VylNode;
  Value execute(VmFunction* f, const Value& a, const Value& b, const Value& c) {
    return applyFunction<3>(this, f, {&a, &b, &c});
  }
};

class ApplyVmFunction4Node final : public VylNode {
 public:
  using VylNode::VylNode;
  Value execute(VmFunction* f, const Value& a, const Value& b, const Value& c, const Value& d) {
    return applyFunction<4>(this, f, {&a, &b, &c, &d});
  }
};

class ApplyVmFunction5Node final : public VylNode {
 public:
  using VylNode::VylNode;
  Value execute(VmFunction* f, const Value& a, const Value& b, const Value& c, const Value& d, const Value& e) {
    return applyFunction<5>(this, f, {&a, &b, &c, &d, &e});
  }
};

}  // namespace vyl::core::ast::lambda
