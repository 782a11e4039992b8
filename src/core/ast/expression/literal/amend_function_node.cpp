// Function amendment: its function values, their bodies and contexts.
#include "core/ast/expression/literal/amend_function_node.h"

#include "core/ast/expression/literal/object_literal_node.h"
#include "core/ast/frame/frame_slot_nodes.h"
#include "core/ast/internal/node_tree.h"
#include "core/ast/member/function_nodes.h"
#include "core/ast/member/member.h"
#include "core/ast/node_arena.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::literal {

using runtime::Ref;

AmendFunctionNode::Context::Context(Ref<VmFunction> function, Ref<VmFrame> frame)
    : HeapObject(runtime::HeapKind::Internal), function_(std::move(function)), frame_(std::move(frame)) {}

AmendFunctionNode::Context::~Context() = default;

Ref<AmendFunctionNode::Context> AmendFunctionNode::Context::setFrame(Ref<VmFrame> frame) const {
  return runtime::makeRef<Context>(function_, std::move(frame));
}

Ref<AmendFunctionNode::Context> AmendFunctionNode::Context::setFunction(Ref<VmFunction> function) const {
  return runtime::makeRef<Context>(std::move(function), frame_);
}

AmendFunctionNode::AmendFunctionNode(ObjectLiteralNode* literal, std::vector<type::TypeNode*> parameterTypeNodes)
    : VylNode(literal->getSourceSection()),
      isCustomThisScope_(literal->isCustomThisScope()),
      hasObjectParams_(!parameterTypeNodes.empty()) {
  // One descriptor for both roots: the body's parameter slots, in order, then the slot that
  // receives the value to amend.
  FrameDescriptor descriptor;
  std::vector<int32_t> parameterSlots;
  if (const auto& parameters = literal->parametersDescriptor()) {
    for (int32_t i = 0; i < parameters->slotCount(); ++i) {
      parameterSlots.push_back(descriptor.addSlot(parameters->slot(i).name, parameters->slot(i).kind));
    }
  }
  int32_t valueToAmendSlot = descriptor.addSlot(nullptr, FrameSlotKind::Object);
  std::string name = literal->qualifiedScopeName() + ".<function>";
  const SourceSection& parentSection = literal->getParentNode()->getSourceSection();

  auto makeBody = [&](VylRootNode* next) {
    // The copy reads its parent from the slot; errors about that parent point at the literal's
    // own parent expression.
    auto* read = makeNode<frame::ReadExactFrameSlotNode>(parentSection, valueToAmendSlot);
    ObjectLiteralNode* copy = literal->copy(read);
    return makeNode<AmendFunctionBodyNode>(getSourceSection(), copy, copy, parameterSlots, next, valueToAmendSlot);
  };
  auto* plainRoot = makeNode<SimpleRootNode>(descriptor, getSourceSection(), name, makeBody(nullptr));
  if (!parameterSlots.empty()) {
    Ref<member::Lambda> lambda = member::Lambda::create(getSourceSection(), name);
    auto paramCount = static_cast<int32_t>(parameterTypeNodes.size());
    initialFunctionRootNode_ = makeNode<member::FunctionNode>(descriptor, lambda, paramCount,
                                                              std::move(parameterTypeNodes), nullptr, true,
                                                              makeBody(plainRoot));
  } else {
    initialFunctionRootNode_ = plainRoot;
  }
}

Value AmendFunctionNode::execute(VmFrame& frame, VmFunction* function) {
  if (isCustomThisScope_ && customThisSlot_ < 0) {
    VylRootNode* root = internal::enclosingRootNode(this);
    if (!root) throw exceptionBuilder().bug("Function amendment outside any root node.").build();
    customThisSlot_ = runtime::VmUtils::findCustomThisSlot(root->frameDescriptor());
  }
  Value thisValue = isCustomThisScope_ ? frame.auxiliarySlot(customThisSlot_) : frame.receiver();
  return Value::of(VmFunction::create(Ref<VmFrame>(&frame), std::move(thisValue), function->getParameterCount(),
                                      initialFunctionRootNode_, runtime::makeRef<Context>(Ref<VmFunction>(function), nullptr),
                                      true, hasObjectParams_));
}

Value AmendFunctionNode::AmendFunctionBodyNode::executeGeneric(VmFrame& frame) {
  auto* owner = frame.owner().dyn<VmFunction>();
  if (!owner || !owner->getExtraStorage()) throw exceptionBuilder().bug("Amended function without its context.").build();
  Ref<Context> context(static_cast<Context*>(owner->getExtraStorage()));
  // The parameter-checking root has just written the body's parameters into this frame.
  if (nextFunctionRootNode_) context = context->setFrame(Ref<VmFrame>(&frame));

  VmFunction* function = context->function();
  uint32_t count = frame.argumentCount();
  Value inline_[7];
  std::vector<Value> large;
  Value* args = inline_;
  if (count > 7) {
    large.resize(count);
    args = large.data();
  }
  args[0] = function->getThisValue();
  args[1] = Value::ofHeap(function);
  for (uint32_t i = 2; i < count; ++i) args[i] = frame.argument(i);
  Value result = callRoot(function->getCallTarget(), args, count, this);

  if (auto* resultFunction = result.dyn<VmFunction>()) {
    return Value::of(owner->copy(resultFunction->getParameterCount(), nextFunctionRootNode_,
                                 context->setFunction(Ref<VmFunction>(resultFunction))));
  }
  if (parameterSlots_.empty()) {
    // A body without parameters is no scope of its own: it amends the result as if written where
    // the literal stands, in the frame the literal was evaluated in. That frame holds the slots
    // that its keys, conditions, loops and `let` bindings were given, and functions and objects
    // made there find them one level up.
    return literal_->executeWithParent(*owner->getEnclosingFrame(), result);
  }
  if (VmFrame* parameters = context->frame()) {
    for (int32_t slot : parameterSlots_) frame.slot(slot) = parameters->slot(slot);
  }
  frame.slot(valueToAmendSlot_) = std::move(result);
  return amendObjectNode_->executeGeneric(frame);
}

}  // namespace vyl::core::ast::expression::literal
