// Internal nodes that look at a value: its class, the instance test, a class of the base module
// read while that module is built, evaluate-and-discard, and a node that is only a section.
#pragma once

#include "core/ast/expression_node_wrapper.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/identifier.h"

namespace vyl::core::runtime {
class VmClass;
}

namespace vyl::core::ast::internal {

// The class of any value: `String`, `Int`, `Float`, `Boolean` for the four plain kinds, else the
// value's own class.
class GetClassNode : public ExpressionNode {
 public:
  explicit GetClassNode(SourceSection section = SourceSection::unavailable(), ExpressionNode* valueNode = nullptr)
      : ExpressionNode(std::move(section)), valueNode_(adopt(valueNode)) {}

  Value executeGeneric(VmFrame& frame) override;
  // The class of a value the caller has already computed.
  virtual runtime::VmClass* executeWith(VmFrame& frame, const Value& value);
  ExpressionNode* createWrapper(InstrumentationProbe* probe) override;
  VYL_NODE_CHILDREN(valueNode_)

 private:
  ExpressionNode* valueNode_;
};

// Forwards every evaluation of a `GetClassNode`, `executeWith` included, to it and reports it.
class GetClassNodeWrapper final : public GetClassNode {
 public:
  GetClassNodeWrapper(GetClassNode* delegate, InstrumentationProbe* probe) : delegate_(delegate), probe_(probe) {}

  const SourceSection& getSourceSection() const override { return delegate_->getSourceSection(); }
  GetClassNode* getDelegateNode() const { return delegate_; }
  InstrumentationProbe* getProbeNode() const { return probe_; }
  bool isInstrumentable() const override { return false; }
  Value executeGeneric(VmFrame& frame) override;
  runtime::VmClass* executeWith(VmFrame& frame, const Value& value) override;
  VYL_NODE_CHILDREN(delegate_)

 private:
  GetClassNode* delegate_;
  InstrumentationProbe* probe_;
};

// Whether a value is an instance of a class. The four plain kinds are answered from their fixed
// class sets; other values through `VmClass::isSuperclassOf`.
class IsInstanceOfNode final : public VylNode {
 public:
  using VylNode::VylNode;
  bool executeBoolean(const Value& value, runtime::VmClass* clazz) const;
};

// A class of the base module, read as a member of the base module object at run time: used
// while the base module itself is built, before its classes exist.
class GetBaseModuleClassNode final : public ExpressionNode {
 public:
  GetBaseModuleClassNode(SourceSection section, const runtime::Identifier* className)
      : ExpressionNode(std::move(section)), className_(className) {}
  Value executeGeneric(VmFrame& frame) override;

 private:
  const runtime::Identifier* className_;
};

// Evaluates its child in full and discards the value (benchmarked expressions).
class BlackholeNode final : public ExpressionNode {
 public:
  BlackholeNode(SourceSection section, ExpressionNode* valueNode)
      : ExpressionNode(std::move(section)), valueNode_(adopt(valueNode)) {}
  // Answers no value.
  Value executeGeneric(VmFrame& frame) override;
  bool isInstrumentable() const override { return false; }
  VYL_NODE_CHILDREN(valueNode_)

 private:
  ExpressionNode* valueNode_;
};

// A node that carries a source section and nothing else, for errors located where no node of
// the tree stands (a violated type constraint).
class SyntheticNode final : public VylNode {
 public:
  using VylNode::VylNode;
};

}  // namespace vyl::core::ast::internal
