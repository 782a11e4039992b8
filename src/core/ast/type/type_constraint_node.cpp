// Running one type constraint: its Boolean and function forms, and the violation it raises.
#include "core/ast/type/type_constraint_node.h"

#include "core/ast/frame/vm_frame.h"
#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_local_context.h"
#include "core/runtime/vm_value_tracker.h"

namespace vyl::core::ast::type {

namespace {

// The custom `this` of constraints: auxiliary slot 0 of every frame.
constexpr uint32_t kCustomThisSlot = 0;

Value testedValue(VmFrame& frame) {
  return frame.auxiliarySlotCount() > kCustomThisSlot ? frame.auxiliarySlot(kCustomThisSlot) : Value();
}

}  // namespace

TypeConstraintNode::TypeConstraintNode(SourceSection section, ExpressionNode* bodyNode)
    : VylNode(std::move(section)), bodyNode_(adopt(bodyNode)) {}

std::string TypeConstraintNode::exportText() const { return runtime::utf16ToUtf8(getSourceSection().characters()); }

void TypeConstraintNode::execute(VmFrame& frame) {
  if (forms_ == kBoolean) {
    // Only Booleans met so far: ask for one unboxed; anything else comes back to be routed.
    bool result;
    try {
      result = bodyNode_->executeBoolean(frame);
    } catch (UnexpectedResultException& e) {
      route(frame, e.result);
      return;
    }
    evalBoolean(frame, result);
    return;
  }
  route(frame, bodyNode_->executeGeneric(frame));
}

void TypeConstraintNode::route(VmFrame& frame, const Value& result) {
  if (result.isBoolean()) {
    forms_ |= kBoolean;
    evalBoolean(frame, result.asBoolean());
  } else if (auto* function = result.dyn<runtime::VmFunction>()) {
    if (!applyNode_) applyNode_ = adopt(makeNode<lambda::ApplyVmFunction1Node>());
    forms_ |= kFunction;
    evalFunction(frame, function);
  } else {
    forms_ |= kFallback;
    fallback(result);
  }
}

void TypeConstraintNode::evalBoolean(VmFrame& frame, bool result) {
  if (result) [[likely]] return;
  fail(frame, getSourceSection(), Value(), [&] { bodyNode_->executeGeneric(frame); });
}

void TypeConstraintNode::evalFunction(VmFrame& frame, runtime::VmFunction* function) {
  Value value = testedValue(frame);
  if (applyNode_->executeBoolean(function, value)) [[likely]] return;
  fail(frame, function->getCallTarget()->getSourceSection(), value,
       [&] { applyNode_->executeBoolean(function, value); });
}

void TypeConstraintNode::fallback(const Value& result) {
  using Id = runtime::BaseModule::ClassId;
  throw exceptionBuilder().typeMismatch(result, runtime::baseClass(Id::Boolean), runtime::baseClass(Id::Function)).build();
}

template <class Rerun>
void TypeConstraintNode::fail(VmFrame& frame, const SourceSection& diagramSection, Value value, Rerun rerun) {
  runtime::VmLocalContext& local = runtime::VmLocalContext::current();
  runtime::VmContext* context = runtime::VmContext::current();
  bool collect = context && context->getPowerAssertionsEnabled() &&
                 (!local.isInTypeTest() || runtime::VmValueTracker::hasActiveTracker());
  if (!collect) {
    if (value.isAbsent()) value = testedValue(frame);
    throw VmTypeMismatchException::Constraint(getSourceSection(), std::move(value), diagramSection, nullptr);
  }
  // Run the constraint again while a tracker records what its parts return, for the diagram.
  std::unique_ptr<runtime::VmValueTracker> tracker = context->valueTrackerFactory().create();
  rerun();  // an error of the re-run replaces the violation; the tracker closes either way
  tracker->close();
  auto values = std::make_shared<VmTypeMismatchException::TrackedValues>(tracker->values());
  if (value.isAbsent()) value = testedValue(frame);
  throw VmTypeMismatchException::Constraint(getSourceSection(), std::move(value), diagramSection, std::move(values));
}

}  // namespace vyl::core::ast::type
