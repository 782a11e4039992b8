// The operator error of one-operand nodes, `!` and unary `-`.
#include "core/ast/expression/unary/unary_expression_node.h"

#include <cstdint>
#include <limits>

#include "core/ast/frame/frame_slot_nodes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::unary {

// Evaluates `!` and unary `-`, and raises the error that one-operand nodes share for an operand
// they do not accept. Both operators evaluate the operand in typed form while the kinds met so far
// allow it. If the operand turns out to be of another type, the exception carries the value
// already computed, and the operator goes on with it instead of evaluating the operand twice.
void UnaryExpressionNode::fallback(const Value& operand) const {
  runtime::VmClass* clazz = runtime::VmUtils::getClass(operand);
  throw exceptionBuilder()
      .evalError("operatorNotDefined1",
                 {getShortName(), clazz ? Value::ofHeap(clazz) : runtime::MessageArgument("?")})
      .withProgramValue("Operand", operand)
      .build();
}

bool LogicalNotNode::executeBoolean(VmFrame& frame) {
  if (!sawOther_) {
    try {
      return !operandNode_->executeBoolean(frame);
    } catch (const UnexpectedResultException& e) {
      // Set before `fallback`, which throws; later evaluations then skip the typed attempt and its
      // exception.
      sawOther_ = true;
      fallback(e.result);
    }
  }
  Value v = operandNode_->executeGeneric(frame);
  if (v.isBoolean()) return !v.asBoolean();
  fallback(v);
}

int64_t UnaryMinusNode::negateInt(int64_t value) const {
  // The range is -2^63 to 2^63-1, so the minimum has no positive counterpart and negating it would
  // be undefined behaviour.
  if (value == std::numeric_limits<int64_t>::min())
    throw exceptionBuilder().evalError("integerOverflow").build();
  return -value;
}

Value UnaryMinusNode::negate(const Value& v) const {
  switch (v.tag()) {
    case runtime::ValueTag::Int:
      return Value::ofInt(negateInt(v.asInt()));
    case runtime::ValueTag::Float:
      return Value::ofFloat(-v.asFloat());
    default:
      break;
  }
  if (auto* d = v.dyn<runtime::VmDuration>()) return Value::of(runtime::VmDuration::create(-d->getValue(), d->getUnit()));
  if (auto* s = v.dyn<runtime::VmDataSize>()) return Value::of(runtime::VmDataSize::create(-s->getValue(), s->getUnit()));
  fallback(v);
}

Value UnaryMinusNode::executeGeneric(VmFrame& frame) {
  // `seen_` is a set of bits, so equality means that only Ints were met. After an Int and a Float
  // it is 3, neither typed branch applies, and evaluation stays generic.
  if (seen_ == kInt) {
    try {
      return Value::ofInt(negateInt(operandNode_->executeInt(frame)));
    } catch (const UnexpectedResultException& e) {
      return executeWithValue(e.result);
    }
  }
  if (seen_ == kFloat) {
    try {
      return Value::ofFloat(-operandNode_->executeFloat(frame));
    } catch (const UnexpectedResultException& e) {
      return executeWithValue(e.result);
    }
  }
  return executeWithValue(operandNode_->executeGeneric(frame));
}

Value UnaryMinusNode::executeWithValue(const Value& v) {
  if (v.isInt()) {
    // The kind is recorded before `negate`, so it counts even when that throws.
    seen_ |= kInt;
  } else if (v.isFloat()) {
    seen_ |= kFloat;
  } else {
    seen_ |= kOther;
  }
  return negate(v);
}

int64_t UnaryMinusNode::executeInt(VmFrame& frame) { return frame::expectInt(executeGeneric(frame)); }

double UnaryMinusNode::executeFloat(VmFrame& frame) { return frame::expectFloat(executeGeneric(frame)); }

}  // namespace vyl::core::ast::expression::unary
