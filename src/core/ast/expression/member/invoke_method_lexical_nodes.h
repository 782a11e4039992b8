// Calls bound once: lexical calls of object, class and module methods, direct calls of
// base-module methods, and `super` method calls.
#pragma once

#include <vector>

#include "core/ast/vyl_node.h"
#include "core/runtime/identifier.h"

namespace vyl::core::runtime {
class VmObjectLike;
}

namespace vyl::core::ast::member {
class ClassMethod;
class ObjectMember;
}

namespace vyl::core::ast::expression::member {

// An unqualified call of a method declared `levelsUp` lexical levels out: receiver and owner
// are those of that frame, the arguments are evaluated in the calling frame, and the target is
// bound on the first run (by the owner of that run).
class AbstractInvokeMethodLexicalNode : public ExpressionNode {
 public:
  AbstractInvokeMethodLexicalNode(SourceSection section, const runtime::Identifier* methodName,
                                  std::vector<ExpressionNode*> argumentNodes, int32_t levelsUp, bool needsConst);

  Value executeGeneric(VmFrame& frame) override;

  const runtime::Identifier* methodName() const { return methodName_; }
  int32_t levelsUp() const { return levelsUp_; }
  bool needsConst() const { return needsConst_; }
  VYL_NODE_CHILDREN(argumentNodes_)

 protected:
  virtual void doCheckConst(runtime::VmObjectLike* owner) = 0;
  virtual VylRootNode* getCallTarget(runtime::VmObjectLike* owner) = 0;
  [[noreturn]] void methodMustBeConst() const;

  const runtime::Identifier* methodName_;
  std::vector<ExpressionNode*> argumentNodes_;
  int32_t levelsUp_;
  bool needsConst_;
  bool isConstChecked_ = false;
  // Set when the method is found afresh in each owner (see `InvokeObjectMethodNode`); the
  // target and the const test are then never kept.
  bool bindsPerOwner_ = false;
  VylRootNode* callTarget_ = nullptr;
};

// A method of a class or module, bound statically (closed class, `local` or `external`).
class InvokeClassMethodNode final : public AbstractInvokeMethodLexicalNode {
 public:
  using AbstractInvokeMethodLexicalNode::AbstractInvokeMethodLexicalNode;

 protected:
  void doCheckConst(runtime::VmObjectLike* owner) override;
  VylRootNode* getCallTarget(runtime::VmObjectLike* owner) override;

 private:
  ast::member::ClassMethod* declaredMethod(runtime::VmObjectLike* owner) const;
};

// A `local` method of an object body.
class InvokeObjectMethodNode final : public AbstractInvokeMethodLexicalNode {
 public:
  // `bindsPerOwner`: the object body declares the method in a branch of a `when`, so objects
  // made by the one literal can hold different methods of that name, or none.
  InvokeObjectMethodNode(SourceSection section, const runtime::Identifier* methodName,
                         std::vector<ExpressionNode*> argumentNodes, int32_t levelsUp, bool needsConst,
                         bool bindsPerOwner = false)
      : AbstractInvokeMethodLexicalNode(std::move(section), methodName, std::move(argumentNodes), levelsUp,
                                        needsConst) {
    bindsPerOwner_ = bindsPerOwner;
  }

 protected:
  void doCheckConst(runtime::VmObjectLike* owner) override;
  VylRootNode* getCallTarget(runtime::VmObjectLike* owner) override;

 private:
  ast::member::ObjectMember* objectMethod(runtime::VmObjectLike* owner) const;
};

// An unqualified call of a base-module method, bound when the node is made (a deprecated
// method is reported then, once per call site).
class InvokeMethodDirectNode final : public ExpressionNode {
 public:
  InvokeMethodDirectNode(SourceSection section, ast::member::ClassMethod* method, ExpressionNode* receiverNode,
                         std::vector<ExpressionNode*> argumentNodes);

  Value executeGeneric(VmFrame& frame) override;
  ast::member::ClassMethod* method() const { return method_; }
  VYL_NODE_CHILDREN(receiverNode_, argumentNodes_)

 private:
  ast::member::ClassMethod* method_;  // kept alive by the base module's class
  Value owner_;
  ExpressionNode* receiverNode_;
  std::vector<ExpressionNode*> argumentNodes_;
  VylRootNode* callTarget_;
};

// `super.name(args)` in a class member: the method of the superclass of the enclosing owner's
// class, found on the first run and then always called.
class InvokeSuperMethodNode final : public ExpressionNode {
 public:
  InvokeSuperMethodNode(SourceSection section, const runtime::Identifier* methodName,
                        std::vector<ExpressionNode*> argumentNodes, bool needsConst);

  Value executeGeneric(VmFrame& frame) override;
  bool needsConst() const { return needsConst_; }
  VYL_NODE_CHILDREN(argumentNodes_)

 private:
  ast::member::ClassMethod* findSupermethod(VmFrame& frame);

  const runtime::Identifier* methodName_;
  std::vector<ExpressionNode*> argumentNodes_;
  bool needsConst_;
  ast::member::ClassMethod* supermethod_ = nullptr;
  Value owner_;
  VylRootNode* callTarget_ = nullptr;
};

}  // namespace vyl::core::ast::expression::member
