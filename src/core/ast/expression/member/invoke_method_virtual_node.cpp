// Virtual method calls and the function-value `apply` shortcut.
#include "core/ast/expression/member/invoke_method_virtual_node.h"

#include "core/ast/expression/member/call_arguments.h"
#include "core/ast/expression/member/null_propagation_nodes.h"
#include "core/ast/expression_node_wrapper.h"
#include "core/ast/internal/inspection_nodes.h"
#include "core/ast/member/class_member.h"
#include "core/ast/node_arena.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::member {

using ast::member::ClassMethod;
using runtime::VmClass;
using runtime::VmFunction;
using runtime::VmUtils;

// Runs a method call whose target depends on the receiver. `executeGeneric` evaluates the
// receiver, then its class, and `executeWith` settles the target before `callWithArguments` gets
// the argument nodes. Two separate inline caches serve that choice, one keyed by receiver class
// and one by function body; each goes generic for good once its three entries are full and a
// fourth key turns up. The wrapper at the end forwards each evaluation to its delegate and tells a
// probe how it ended.
InvokeMethodVirtualNode::InvokeMethodVirtualNode(SourceSection section, const runtime::Identifier* methodName,
                                                 std::vector<ExpressionNode*> argumentNodes,
                                                 MemberLookupMode lookupMode, bool needsConst,
                                                 ExpressionNode* receiverNode,
                                                 internal::GetClassNode* receiverClassNode)
    : ExpressionNode(std::move(section)),
      methodName_(methodName),
      argumentNodes_(std::move(argumentNodes)),
      lookupMode_(lookupMode),
      needsConst_(needsConst),
      receiverNode_(adopt(receiverNode)),
      receiverClassNode_(adopt(receiverClassNode)) {
  for (ExpressionNode* n : argumentNodes_) adopt(n);
}

// The children stay with the delegate: the argument pointers are copied without `adopt`, and both
// receiver nodes are null. The base `executeGeneric` must therefore not run on a node made this
// way, as it would dereference a null `receiverNode_`; the wrapper overrides it.
InvokeMethodVirtualNode::InvokeMethodVirtualNode(const InvokeMethodVirtualNode& delegate, bool)
    : ExpressionNode(delegate.ownSourceSection()),
      methodName_(delegate.methodName_),
      argumentNodes_(delegate.argumentNodes_),
      lookupMode_(delegate.lookupMode_),
      needsConst_(delegate.needsConst_),
      receiverNode_(nullptr),
      receiverClassNode_(nullptr) {}

Value InvokeMethodVirtualNode::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  if (isNullReceiverSignal(receiver)) return receiver;  // `?.` on a null: nothing of the call runs
  VmClass* receiverClass = receiverClassNode_->executeWith(frame, receiver);
  return executeWith(frame, receiver, receiverClass);
}

Value InvokeMethodVirtualNode::executeWith(VmFrame& frame, const Value& receiver, VmClass* receiverClass) {
  if (!receiverClass) {
    throw exceptionBuilder()
        .bug("Method call `" + methodName_->toString() + "` found no class for its receiver.")
        .build();
  }
  // Identifiers are compared by pointer. An `apply` on a receiver that is not a function falls
  // through to the ordinary lookup by class.
  if (methodName_ == runtime::Identifier::APPLY) {
    if (VmFunction* function = receiver.dyn<VmFunction>()) {
      VylRootNode* target = function->getCallTarget();
      // The target is already known from the function, so a hit and a miss make the same call. The
      // cache is keyed by body, so different function values with one call target share an entry.
      if (!genericFunction_) {
        for (uint8_t i = 0; i < functionCacheSize_; ++i)
          if (functionCache_[i].target == target) return callFunction(frame, receiver, function, target);
        if (functionCacheSize_ < kCacheLimit) {
          functionCache_[functionCacheSize_++] = FunctionEntry{target};
        } else {
          // With bodies A, B and C bound, a call on D lands here: the size drops to 0 and the flag
          // stays set, so later calls skip the cache, even for A.
          genericFunction_ = true;
          functionCacheSize_ = 0;
        }
      }
      return callFunction(frame, receiver, function, target);
    }
  }
  // A hit skips `resolveMethod` and with it the const test, which the method passed before its
  // entry was stored.
  if (!genericMethod_) {
    for (uint8_t i = 0; i < methodCacheSize_; ++i) {
      const MethodEntry& e = methodCache_[i];
      if (e.receiverClass == receiverClass) [[likely]]
        return callMethod(frame, receiver, e.method, e.target);
    }
    if (methodCacheSize_ < kCacheLimit) {
      ClassMethod* method = resolveMethod(receiver, receiverClass);  // a failure publishes nothing
      VylRootNode* target = method->getCallTarget(getSourceSection());
      // A class still being built, or one below a class still being built (a method's annotation
      // can call into either), may answer another method once the chain is complete.
      if (receiverClass->isChainComplete()) methodCache_[methodCacheSize_++] = MethodEntry{receiverClass, method, target};
      return callMethod(frame, receiver, method, target);
    }
    // Reached when three classes are bound and the receiver has a fourth. From then on each call
    // repeats the lookup and the const test, also for the three classes bound before.
    genericMethod_ = true;
    methodCacheSize_ = 0;
  }
  ClassMethod* method = resolveMethod(receiver, receiverClass);
  return callMethod(frame, receiver, method, method->getCallTarget());
}

// Never returns null: a missing method or a failed const test throws, so callers use the result
// unchecked.
ClassMethod* InvokeMethodVirtualNode::resolveMethod(const Value& receiver, VmClass* receiverClass) {
  ClassMethod* method = receiverClass->getMethod(methodName_);
  if (!method) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    // The suggestions search the receiver itself, so the function-valued properties of an object
    // that its class does not declare (those of a Dynamic, or added by amending) are offered too.
    const bool ownClass = VmUtils::getClass(receiver) == receiverClass;
    // When a caller of `executeWith` supplies a class other than the receiver's own, the search
    // runs on that class's prototype, since the receiver is not where the method was looked for.
    b.cannotFindMethod(ownClass ? receiver : Value::ofHeap(receiverClass->prototype()), methodName_,
                       static_cast<int32_t>(argumentNodes_.size()), isImplicitLookup(lookupMode_));
    throw b.build();
  }
  checkConst(method);
  return method;
}

void InvokeMethodVirtualNode::checkConst(ClassMethod* method) {
  if (needsConst_ && !method->isConst())
    throw exceptionBuilder().evalError("methodMustBeConst", {methodName_}).build();
}

// `functionValue` is the receiver, the function itself: it goes in as the owner.
Value InvokeMethodVirtualNode::callFunction(VmFrame& frame, const Value& functionValue, VmFunction* function,
                                            VylRootNode* target) {
  return callWithArguments(target, function->getThisValue(), functionValue, frame, argumentNodes_, this);
}

Value InvokeMethodVirtualNode::callMethod(VmFrame& frame, const Value& receiver, ClassMethod* method,
                                          VylRootNode* target) {
  // The owner is taken from the method, not from the receiver's class, because the two can differ
  // when the method is inherited.
  return callWithArguments(target, receiver, Value::ofHeap(method->getOwner()), frame, argumentNodes_, this);
}

ExpressionNode* InvokeMethodVirtualNode::createWrapper(InstrumentationProbe* probe) {
  return makeNode<InvokeMethodVirtualNodeWrapper>(this, probe);
}

// ---- wrapper ------------------------------------------------------------------------------

InvokeMethodVirtualNodeWrapper::InvokeMethodVirtualNodeWrapper(InvokeMethodVirtualNode* delegate,
                                                               InstrumentationProbe* probe)
    : InvokeMethodVirtualNode(*delegate, true), delegateNode_(delegate), probeNode_(probe) {}

// Runs `eval` between the probe's enter and return events and rethrows whatever it throws. `box`
// turns a typed result into the `Value` the probe takes. `reported` records whether a return value
// has already been handed to the probe.
template <class T, class Eval, class Box>
T InvokeMethodVirtualNodeWrapper::forward(VmFrame& frame, Eval eval, Box box) {
  bool reported = false;
  try {
    probeNode_->onEnter(frame);
    T result = eval();
    // Set before the call, so if `onReturnValue` itself throws, the exceptional event says that a
    // value was already reported.
    reported = true;
    probeNode_->onReturnValue(frame, box(result));
    return result;
  } catch (const UnexpectedResultException& signal) {
    // This signal carries a real result of another type: if `executeInt` meets a call that yields
    // a string, the probe gets that string as the return value, then the exceptional event with
    // `true`.
    if (!reported) probeNode_->onReturnValue(frame, signal.result);
    probeNode_->onReturnExceptional(frame, std::current_exception(), true);
    throw;
  } catch (...) {
    probeNode_->onReturnExceptional(frame, std::current_exception(), reported);
    throw;
  }
}

Value InvokeMethodVirtualNodeWrapper::executeGeneric(VmFrame& frame) {
  return forward<Value>(frame, [&] { return delegateNode_->executeGeneric(frame); }, [](const Value& v) { return v; });
}

// The typed forms call the same typed form of the delegate, so a result of another type still
// leaves as `UnexpectedResultException` for the caller to handle.
int64_t InvokeMethodVirtualNodeWrapper::executeInt(VmFrame& frame) {
  return forward<int64_t>(frame, [&] { return delegateNode_->executeInt(frame); },
                          [](int64_t v) { return Value::ofInt(v); });
}

double InvokeMethodVirtualNodeWrapper::executeFloat(VmFrame& frame) {
  return forward<double>(frame, [&] { return delegateNode_->executeFloat(frame); },
                         [](double v) { return Value::ofFloat(v); });
}

bool InvokeMethodVirtualNodeWrapper::executeBoolean(VmFrame& frame) {
  return forward<bool>(frame, [&] { return delegateNode_->executeBoolean(frame); },
                       [](bool v) { return Value::ofBoolean(v); });
}

// Without this override, a caller that supplies the receiver would run the base version on the
// wrapper's own empty caches, and the probe would hear nothing.
Value InvokeMethodVirtualNodeWrapper::executeWith(VmFrame& frame, const Value& receiver, VmClass* receiverClass) {
  return forward<Value>(frame, [&] { return delegateNode_->executeWith(frame, receiver, receiverClass); },
                        [](const Value& v) { return v; });
}

}  // namespace vyl::core::ast::expression::member
