// Lexical, direct and super method calls.
#include "core/ast/expression/member/invoke_method_lexical_nodes.h"

#include "core/ast/expression/member/call_arguments.h"
#include "core/ast/member/class_member.h"
#include "core/ast/member/function_nodes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::member {

using ast::member::ClassMethod;
using runtime::MemberKey;
using runtime::VmClass;
using runtime::VmObjectLike;
using runtime::VmUtils;

// Calls methods whose target is fixed by where the call stands: lexically enclosing methods, a
// method known when the node is built, and super methods. The lexical base class walks up to the
// declaring frame, checks constness if needed, and asks its subclass for the call target, looked
// up in the owner's class or among the owner object's members. Targets are kept on the node after
// the first lookup, except for lexical calls that bind per owner. Once a target is known,
// callWithArguments evaluates the arguments straight into the callee's frame.
AbstractInvokeMethodLexicalNode::AbstractInvokeMethodLexicalNode(SourceSection section,
                                                                 const runtime::Identifier* methodName,
                                                                 std::vector<ExpressionNode*> argumentNodes,
                                                                 int32_t levelsUp, bool needsConst)
    : ExpressionNode(std::move(section)),
      methodName_(methodName),
      argumentNodes_(std::move(argumentNodes)),
      levelsUp_(levelsUp),
      needsConst_(needsConst) {
  for (ExpressionNode* n : argumentNodes_) adopt(n);
}

Value AbstractInvokeMethodLexicalNode::executeGeneric(VmFrame& frame) {
  // Receiver and owner come from the frame levelsUp_ levels out, where the method is declared,
  // while the arguments are still evaluated in the calling frame.
  VmFrame* declaring = VmUtils::getFrame(&frame, levelsUp_);
  VmObjectLike* owner = runtime::asObjectLike(declaring->owner());
  if (!owner) throw exceptionBuilder().bug("A lexical method call found no owner in its frame.").build();
  // Runs before the arguments, so a call that breaks the const rule has none of their effects. The
  // flag is set only after the check passes, and it stays false when each owner may bind a
  // different method.
  if (needsConst_ && !isConstChecked_) {
    doCheckConst(owner);
    isConstChecked_ = !bindsPerOwner_;
  }
  // Once the target is known, the arguments are evaluated straight into its frame.
  if (callTarget_) [[likely]] return callWithArguments(callTarget_, declaring->receiver(), declaring->owner(), frame, argumentNodes_, this);
  // The first call, and each call that binds per owner, evaluates its arguments before looking up
  // the target, so an error in an argument is raised ahead of a missing method. With 3 arguments
  // the array has 5 slots: receiver, owner, then the values at 2 to 4.
  CallArguments args(argumentNodes_.size());
  args[0] = declaring->receiver();
  args[1] = declaring->owner();
  args.evaluate(frame, argumentNodes_);
  VylRootNode* target = getCallTarget(owner);
  // A node that binds per owner leaves this null and therefore looks its target up again on each
  // call.
  if (!bindsPerOwner_) callTarget_ = target;
  return callRootMoving(target, args.data(), args.size(), this);
}

void AbstractInvokeMethodLexicalNode::methodMustBeConst() const {
  throw exceptionBuilder().evalError("methodMustBeConst", {methodName_}).build();
}

// Never returns null: a missing method is thrown as one of three errors, depending on whether the
// class is still being built, is complete, or does not exist. Only methods declared by the class
// itself are considered.
ClassMethod* InvokeClassMethodNode::declaredMethod(VmObjectLike* owner) const {
  VmClass* clazz = owner->getVmClass();
  ClassMethod* method = clazz ? clazz->getDeclaredMethod(methodName_) : nullptr;
  if (!method) {
    // A class still being built (a module's class while its header annotations are evaluated)
    // has none of its methods yet.
    if (clazz && !clazz->isInitialized())
      throw exceptionBuilder().evalError("cannotFindMethodInScope", {methodName_}).build();
    // An annotation of a class member sees the class's names but runs in an annotation object,
    // with no instance of the class: the method is not there, as for any name not declared.
    if (clazz) {
      runtime::VmExceptionBuilder b = exceptionBuilder();
      b.cannotFindMethod(owner->self(), methodName_, static_cast<int32_t>(argumentNodes_.size()), true);
      throw b.build();
    }
    throw exceptionBuilder()
        .bug("A lexical call of method `" + methodName_->toString() + "` found no such method in its class.")
        .build();
  }
  return method;
}

void InvokeClassMethodNode::doCheckConst(VmObjectLike* owner) {
  if (!declaredMethod(owner)->isConst()) methodMustBeConst();
}

VylRootNode* InvokeClassMethodNode::getCallTarget(VmObjectLike* owner) {
  return declaredMethod(owner)->getCallTarget(getSourceSection());
}

// May return null, but only when the node does not bind per owner; callers have to handle that
// case.
ast::member::ObjectMember* InvokeObjectMethodNode::objectMethod(VmObjectLike* owner) const {
  ast::member::ObjectMember* member = owner->getMember(MemberKey(methodName_));
  if (!member && bindsPerOwner_) {
    // A method of a `when` branch that the object's condition did not pick: the name is not
    // there, as for any method a body does not declare.
    runtime::VmExceptionBuilder b = exceptionBuilder();
    b.cannotFindMethod(owner->self(), methodName_, static_cast<int32_t>(argumentNodes_.size()), true);
    throw b.build();
  }
  return member;
}

void InvokeObjectMethodNode::doCheckConst(VmObjectLike* owner) {
  ast::member::ObjectMember* member = objectMethod(owner);
  if (!member || !member->isConst()) methodMustBeConst();
}

// The cast also rejects a member that exists under this name but is not an object method, so both
// cases end in the same bug report.
VylRootNode* InvokeObjectMethodNode::getCallTarget(VmObjectLike* owner) {
  ast::member::ObjectMember* member = objectMethod(owner);
  auto* body = member ? dynamic_cast<ast::member::ObjectMethodNode*>(member->memberNode()) : nullptr;
  if (!body) {
    throw exceptionBuilder()
        .bug("A lexical call of method `" + methodName_->toString() + "` found no such method in its object.")
        .build();
  }
  return body->getFunctionNode(owner->self());
}

// The target is resolved once, during construction. It needs getSourceSection() because the
// section parameter has already been moved into the base class by then.
InvokeMethodDirectNode::InvokeMethodDirectNode(SourceSection section, ClassMethod* method,
                                               ExpressionNode* receiverNode, std::vector<ExpressionNode*> argumentNodes)
    : ExpressionNode(std::move(section)),
      method_(method),
      owner_(Value::ofHeap(method->getOwner())),
      receiverNode_(adopt(receiverNode)),
      argumentNodes_(std::move(argumentNodes)),
      callTarget_(method->getCallTarget(getSourceSection())) {
  for (ExpressionNode* n : argumentNodes_) adopt(n);
}

Value InvokeMethodDirectNode::executeGeneric(VmFrame& frame) {
  // The receiver is evaluated before the arguments. Its value is a temporary that lives until the
  // end of this full expression, which satisfies the rule that a borrowed receiver must outlive
  // the call.
  return callWithArguments(callTarget_, receiverNode_->executeGeneric(frame), owner_, frame, argumentNodes_, this);
}

InvokeSuperMethodNode::InvokeSuperMethodNode(SourceSection section, const runtime::Identifier* methodName,
                                             std::vector<ExpressionNode*> argumentNodes, bool needsConst)
    : ExpressionNode(std::move(section)),
      methodName_(methodName),
      argumentNodes_(std::move(argumentNodes)),
      needsConst_(needsConst) {
  for (ExpressionNode* n : argumentNodes_) adopt(n);
}

// The search starts from the superclass of the owner's class, not from the class of the receiver;
// starting at the receiver could find the calling method itself again. Owners that are functions
// are skipped first, so a `super` call inside a function literal resolves as it would in the
// surrounding object.
ClassMethod* InvokeSuperMethodNode::findSupermethod(VmFrame& frame) {
  VmObjectLike* owner = VmUtils::getOwnerOrNull(frame);
  while (owner && owner->heapKind() == runtime::HeapKind::Function) owner = owner->getEnclosingOwner();
  VmClass* clazz = owner ? owner->getVmClass() : nullptr;
  VmClass* superclass = clazz ? clazz->getSuperclass() : nullptr;
  if (!superclass) {
    throw exceptionBuilder()
        .bug("`super." + methodName_->toString() + "(...)` in a class without a superclass.")
        .build();
  }
  ClassMethod* method = superclass->getMethod(methodName_);
  if (!method) {
    // Only used to describe the error: the owner's parent is named if there is one, otherwise the
    // superclass prototype. owner is not null here, since a superclass was found through it.
    runtime::VmObject* parent = owner->getParent();
    runtime::VmExceptionBuilder b = exceptionBuilder();
    b.cannotFindMethod(parent ? parent->self() : Value::ofHeap(superclass->prototype()), methodName_,
                       static_cast<int32_t>(argumentNodes_.size()), false);
    throw b.build();
  }
  // Checked as part of the lookup, so it runs once and is not repeated after the method is kept.
  if (needsConst_ && !method->isConst())
    throw exceptionBuilder().evalError("methodMustBeConst", {methodName_}).build();
  return method;
}

Value InvokeSuperMethodNode::executeGeneric(VmFrame& frame) {
  // supermethod_ is assigned last, so if a step before it throws, the next evaluation starts the
  // lookup afresh.
  if (!supermethod_ || !callTarget_) {
    ClassMethod* method = findSupermethod(frame);
    callTarget_ = method->getCallTarget(getSourceSection());
    owner_ = Value::ofHeap(method->getOwner());
    supermethod_ = method;
  }
  // The receiver stays that of the current frame, so the super method works on the same object;
  // only the owner changes, to that of the method found.
  return callWithArguments(callTarget_, frame.receiver(), owner_, frame, argumentNodes_, this);
}

}  // namespace vyl::core::ast::expression::member
