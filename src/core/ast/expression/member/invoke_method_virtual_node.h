// `InvokeMethodVirtualNode`: a call whose method depends on the receiver's class, with its
// inline caches, and `InvokeMethodVirtualNodeWrapper`, its instrumentation wrapper.
#pragma once

#include <vector>

#include "core/ast/expression/member/member_lookup_mode.h"
#include "core/ast/internal/inspection_nodes.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/identifier.h"

namespace vyl::core::runtime {
class VmClass;
class VmFunction;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::member {
class ClassMethod;
}

namespace vyl::core::ast::expression::member {

class InvokeMethodVirtualNodeWrapper;

// Up to three receiver classes (or, for `f.apply(...)` on function values, three function
// bodies) are bound to their call targets, so a monomorphic call site costs one class
// comparison and a direct call; beyond three, the method is looked up on every call. The
// target is always settled before any argument is evaluated.
class InvokeMethodVirtualNode : public ExpressionNode {
 public:
  InvokeMethodVirtualNode(SourceSection section, const runtime::Identifier* methodName,
                          std::vector<ExpressionNode*> argumentNodes, MemberLookupMode lookupMode, bool needsConst,
                          ExpressionNode* receiverNode, internal::GetClassNode* receiverClassNode);

  Value executeGeneric(VmFrame& frame) override;
  // The call for a receiver and class the caller supplies; neither child is run.
  virtual Value executeWith(VmFrame& frame, const Value& receiver, runtime::VmClass* receiverClass);
  ExpressionNode* createWrapper(InstrumentationProbe* probe) override;

  const runtime::Identifier* methodName() const { return methodName_; }
  const std::vector<ExpressionNode*>& argumentNodes() const { return argumentNodes_; }
  MemberLookupMode lookupMode() const { return lookupMode_; }
  bool needsConst() const { return needsConst_; }
  ExpressionNode* receiverNode() const { return receiverNode_; }
  // How many classes (or function bodies) the node has bound, and whether it went generic.
  size_t cachedMethodCount() const { return methodCacheSize_; }
  bool isGenericMethodCall() const { return genericMethod_; }
  size_t cachedFunctionCount() const { return functionCacheSize_; }
  bool isGenericFunctionCall() const { return genericFunction_; }

  VYL_NODE_CHILDREN(argumentNodes_, receiverNode_, receiverClassNode_)

 protected:
  // For the wrapper: a node that forwards to `delegate`.
  InvokeMethodVirtualNode(const InvokeMethodVirtualNode& delegate, bool);

 private:
  ast::member::ClassMethod* resolveMethod(const runtime::Value& receiver, runtime::VmClass* receiverClass);
  void checkConst(ast::member::ClassMethod* method);
  Value callFunction(VmFrame& frame, const Value& functionValue, runtime::VmFunction* function, VylRootNode* target);
  Value callMethod(VmFrame& frame, const Value& receiver, ast::member::ClassMethod* method, VylRootNode* target);

  static constexpr size_t kCacheLimit = 3;
  struct MethodEntry {
    runtime::VmClass* receiverClass;  // kept alive by the method's owner
    ast::member::ClassMethod* method;
    VylRootNode* target;
  };
  struct FunctionEntry {
    VylRootNode* target;
  };

  const runtime::Identifier* methodName_;
  std::vector<ExpressionNode*> argumentNodes_;
  MemberLookupMode lookupMode_;
  bool needsConst_;
  ExpressionNode* receiverNode_;
  internal::GetClassNode* receiverClassNode_;
  MethodEntry methodCache_[kCacheLimit];
  FunctionEntry functionCache_[kCacheLimit];
  uint8_t methodCacheSize_ = 0;
  uint8_t functionCacheSize_ = 0;
  bool genericMethod_ = false;
  bool genericFunction_ = false;
};

// Reports every evaluation of the wrapped call, `executeWith` included, to a probe.
class InvokeMethodVirtualNodeWrapper final : public InvokeMethodVirtualNode {
 public:
  InvokeMethodVirtualNodeWrapper(InvokeMethodVirtualNode* delegate, InstrumentationProbe* probe);

  const SourceSection& getSourceSection() const override { return delegateNode_->getSourceSection(); }
  InvokeMethodVirtualNode* getDelegateNode() const { return delegateNode_; }
  InstrumentationProbe* getProbeNode() const { return probeNode_; }
  bool isInstrumentable() const override { return false; }

  Value executeGeneric(VmFrame& frame) override;
  int64_t executeInt(VmFrame& frame) override;
  double executeFloat(VmFrame& frame) override;
  bool executeBoolean(VmFrame& frame) override;
  Value executeWith(VmFrame& frame, const Value& receiver, runtime::VmClass* receiverClass) override;
  VYL_NODE_CHILDREN(delegateNode_)

 private:
  template <class T, class Eval, class Box>
  T forward(VmFrame& frame, Eval eval, Box box);

  InvokeMethodVirtualNode* delegateNode_;
  InstrumentationProbe* probeNode_;
};

}  // namespace vyl::core::ast::expression::member
