// Class-of, instance-of, base-module class reads and evaluate-and-discard.
#include "core/ast/internal/inspection_nodes.h"

#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_object_like.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::internal {

using runtime::BaseModule;
using runtime::VmClass;

// Answers what class a value has, tests values against a class, reads base module classes and runs
// expressions only for their effects. Every class lookup ends in `executeWith`, whether the value
// comes from the node's own child or from a caller that already holds it. The wrapper overrides
// both entries and brackets each with probe events around its delegate. A value without a class
// raises an internal error here, so callers never receive null.
runtime::VmClass* GetClassNode::executeWith(VmFrame&, const Value& value) {
  VmClass* clazz = runtime::VmUtils::getClass(value);
  if (!clazz) throw exceptionBuilder().bug("The base module's classes are not loaded.").build();
  return clazz;
}

Value GetClassNode::executeGeneric(VmFrame& frame) {
  // The child is optional: a node built without one can serve only `executeWith`.
  if (!valueNode_) throw exceptionBuilder().bug("Class-of node has no value expression.").build();
  return Value::ofHeap(executeWith(frame, valueNode_->executeGeneric(frame)));
}

ExpressionNode* GetClassNode::createWrapper(InstrumentationProbe* probe) {
  return makeNode<GetClassNodeWrapper>(this, probe);
}

Value GetClassNodeWrapper::executeGeneric(VmFrame& frame) {
  probe_->onEnter(frame);
  try {
    // The delegate calls `executeWith` on itself, not on this wrapper, so one evaluation is not
    // reported twice.
    Value result = delegate_->executeGeneric(frame);
    probe_->onReturnValue(frame, result);
    return result;
  } catch (...) {
    probe_->onReturnExceptional(frame, std::current_exception(), false);
    throw;
  }
}

runtime::VmClass* GetClassNodeWrapper::executeWith(VmFrame& frame, const Value& value) {
  probe_->onEnter(frame);
  try {
    VmClass* result = delegate_->executeWith(frame, value);
    // The class is wrapped as a value for the probe alone; the caller gets the plain pointer. This
    // call sits inside the `try`, so an exception thrown by the probe here is also reported as an
    // exceptional return.
    probe_->onReturnValue(frame, Value::ofHeap(result));
    return result;
  } catch (...) {
    probe_->onReturnExceptional(frame, std::current_exception(), false);
    throw;
  }
}

// Plain values need no walk of the class hierarchy: the Int 3 is an instance of `Int`, `Number`
// and `Any`, and of nothing else, so a test against `Float` gives false.
bool IsInstanceOfNode::executeBoolean(const Value& value, VmClass* clazz) const {
  auto is = [&](BaseModule::ClassId id) { return clazz == runtime::baseClass(id); };
  switch (value.tag()) {
    case runtime::ValueTag::String:
      return is(BaseModule::ClassId::String) || is(BaseModule::ClassId::Any);
    case runtime::ValueTag::Int:
      return is(BaseModule::ClassId::Int) || is(BaseModule::ClassId::Number) || is(BaseModule::ClassId::Any);
    case runtime::ValueTag::Float:
      return is(BaseModule::ClassId::Float) || is(BaseModule::ClassId::Number) || is(BaseModule::ClassId::Any);
    case runtime::ValueTag::Boolean:
      return is(BaseModule::ClassId::Boolean) || is(BaseModule::ClassId::Any);
    case runtime::ValueTag::Absent:
      throw exceptionBuilder().bug("Instance test of an absent value.").build();
    default: {
      VmClass* valueClass = runtime::VmUtils::getClass(value);
      // Unlike `executeWith`, a value without a class gives false here instead of an error.
      return valueClass && clazz->isSuperclassOf(valueClass);
    }
  }
}

Value GetBaseModuleClassNode::executeGeneric(VmFrame& frame) {
  runtime::VmObjectLike* owner = runtime::VmUtils::getOwner(frame);
  // Out through the owners of the frames in which each object was made, to the module object.
  while (runtime::VmObjectLike* enclosing = owner->getEnclosingOwner()) owner = enclosing;
  return runtime::VmUtils::readMember(owner, className_);
}

Value BlackholeNode::executeGeneric(VmFrame& frame) {
  // Only the result is dropped; an exception from the child still propagates.
  valueNode_->executeGeneric(frame);
  return Value();
}

}  // namespace vyl::core::ast::internal
