// The checks of function types: `Function<R>`, `Function0<R>` to `Function5<...>` and `(A) -> R`.
#pragma once

#include <vector>

#include "core/ast/type/type_node.h"

namespace vyl::core::ast::type {

// The tests are shallow: a function value, and for the last two forms one of the right
// parameter count. Parameter and result types are never tested against the function, now or
// when it is called (the function's own annotations decide that); they serve equivalence only.
class FunctionTypeNodeBase : public ObjectSlotTypeNode {
 public:
  using ObjectSlotTypeNode::ObjectSlotTypeNode;
  Value execute(VmFrame& frame, const Value& value) final { return executeLazily(frame, value); }
  Value executeEagerly(VmFrame& frame, const Value& value) final { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) final;
  QuickAnswer quickCheck(const Value& value) const final {
    return accepts(value) ? QuickAnswer::Pass : QuickAnswer::Fail;
  }
  bool isParametric() const final { return true; }
  // The class a mismatch names.
  virtual VmClass* expectedClass() const = 0;

 protected:
  virtual bool accepts(const Value& value) const = 0;
};

// `Function<R>`: any function value.
class FunctionClassTypeNode final : public FunctionTypeNodeBase {
 public:
  FunctionClassTypeNode(SourceSection section, TypeNode* typeArgumentNode)
      : FunctionTypeNodeBase(std::move(section)), typeArgumentNode_(adopt(typeArgumentNode)) {}
  VmClass* expectedClass() const override;
  VmClass* getVmClass() const override { return expectedClass(); }
  Value getTypeArgumentMirrors() const override;
  std::vector<const TypeNode*> useSiteTypeArguments() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
  TypeNode* typeArgumentNode() const { return typeArgumentNode_; }
  VYL_NODE_CHILDREN(typeArgumentNode_)

 protected:
  bool accepts(const Value& value) const override { return value.isKind(runtime::HeapKind::Function); }
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override { f(typeArgumentNode_); }

 private:
  TypeNode* typeArgumentNode_;
};

// `FunctionN<P1, ..., Pn, R>` (the parameter types, then the result type) and `(P1, ..., Pn) -> R`:
// a function value of n parameters.
class FunctionNTypeNodeBase : public FunctionTypeNodeBase {
 public:
  using FunctionTypeNodeBase::FunctionTypeNodeBase;
  VmClass* getVmClass() const override { return expectedClass(); }
  // The parameter count that the type asks for.
  virtual int32_t parameterCount() const = 0;
  VmClass* expectedClass() const override;

 protected:
  bool accepts(const Value& value) const override;
};

class FunctionNClassTypeNode final : public FunctionNTypeNodeBase {
 public:
  FunctionNClassTypeNode(SourceSection section, std::vector<TypeNode*> typeArgumentNodes);
  int32_t parameterCount() const override { return static_cast<int32_t>(typeArgumentNodes_.size()) - 1; }
  Value getTypeArgumentMirrors() const override;
  std::vector<const TypeNode*> useSiteTypeArguments() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
  const std::vector<TypeNode*>& typeArgumentNodes() const { return typeArgumentNodes_; }
  VYL_NODE_CHILDREN(typeArgumentNodes_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override {
    for (TypeNode*& n : typeArgumentNodes_) f(n);
  }

 private:
  std::vector<TypeNode*> typeArgumentNodes_;
};

class FunctionTypeNode final : public FunctionNTypeNodeBase {
 public:
  FunctionTypeNode(SourceSection section, std::vector<TypeNode*> parameterTypeNodes, TypeNode* returnTypeNode);
  int32_t parameterCount() const override { return static_cast<int32_t>(parameterTypeNodes_.size()); }
  Value getMirror() const override;
  VTypePtr exportAs(TypeLink link) const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
  const std::vector<TypeNode*>& parameterTypeNodes() const { return parameterTypeNodes_; }
  TypeNode* returnTypeNode() const { return returnTypeNode_; }
  VYL_NODE_CHILDREN(parameterTypeNodes_, returnTypeNode_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override {
    for (TypeNode*& n : parameterTypeNodes_) f(n);
    f(returnTypeNode_);
  }

 private:
  std::vector<TypeNode*> parameterTypeNodes_;
  TypeNode* returnTypeNode_;
};

}  // namespace vyl::core::ast::type
