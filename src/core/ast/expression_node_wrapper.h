// Instrumentation: wrappers that report every evaluation of a node to a probe.
#pragma once

#include <exception>

#include "core/ast/vyl_node.h"

namespace vyl::core::ast {

// What an instrument (the value tracking of power assertions, a debugger) learns of a wrapped
// node's evaluations. A probe changes no result and no error.
class InstrumentationProbe {
 public:
  virtual ~InstrumentationProbe() = default;
  virtual void onEnter(VmFrame& frame) {}
  virtual void onReturnValue(VmFrame& frame, const Value& result) {}
  // `resultReported` tells whether `onReturnValue` had been called for this evaluation.
  virtual void onReturnExceptional(VmFrame& frame, std::exception_ptr error, bool resultReported) {}
};

// Forwards every evaluation to the wrapped node and reports it to the probe. Its own section is
// the unavailable one; `getSourceSection`, and so every error located at it, is the delegate's.
class ExpressionNodeWrapper final : public ExpressionNode {
 public:
  ExpressionNodeWrapper(ExpressionNode* delegate, InstrumentationProbe* probe) : delegate_(delegate), probe_(probe) {}

  // Puts a wrapper from `node->createWrapper(probe)` in the node's place under its parent.
  static ExpressionNode* instrument(ExpressionNode* node, InstrumentationProbe* probe);

  const SourceSection& getSourceSection() const override { return delegate_->getSourceSection(); }
  ExpressionNode* getDelegateNode() const { return delegate_; }
  InstrumentationProbe* getProbeNode() const { return probe_; }
  bool isInstrumentable() const override { return false; }

  Value executeGeneric(VmFrame& frame) override;
  int64_t executeInt(VmFrame& frame) override;
  double executeFloat(VmFrame& frame) override;
  bool executeBoolean(VmFrame& frame) override;

  VYL_NODE_CHILDREN(delegate_)

 private:
  template <class T, class Eval, class Box>
  T forward(VmFrame& frame, Eval eval, Box box);

  ExpressionNode* delegate_;
  InstrumentationProbe* probe_;
};

}  // namespace vyl::core::ast
