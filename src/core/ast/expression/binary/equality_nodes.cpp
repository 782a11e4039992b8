// Equality of any two values.
#include "core/ast/expression/binary/equality_nodes.h"

#include "core/runtime/vm_value.h"

namespace vyl::core::ast::expression::binary {

namespace {

// The runtime class of a value: its tag, and its heap kind for heap values (every null is one
// class, whatever default it carries).
uint16_t classOf(const Value& v) {
  if (v.tag() == runtime::ValueTag::Object) return static_cast<uint16_t>(0x100 | static_cast<uint16_t>(v.heap()->heapKind()));
  return static_cast<uint16_t>(v.tag());
}

bool isNumber(const Value& v) { return v.isInt() || v.isFloat(); }

}  // namespace

bool EqualNode::isIncompatibleTypes(const Value& left, const Value& right) {
  if (isNumber(left)) return !isNumber(right);
  return classOf(left) != classOf(right);
}

bool EqualNode::equals(const Value& left, const Value& right) {
  switch (left.tag()) {
    case runtime::ValueTag::Int:
      if (right.isInt()) return left.asInt() == right.asInt();
      if (right.isFloat()) return static_cast<double>(left.asInt()) == right.asFloat();
      return false;
    case runtime::ValueTag::Float:
      if (right.isFloat()) return left.asFloat() == right.asFloat();
      if (right.isInt()) return left.asFloat() == static_cast<double>(right.asInt());
      return false;
    case runtime::ValueTag::String:
      return right.isString() && (left.asString() == right.asString() || left.asString()->view() == right.asString()->view());
    case runtime::ValueTag::Boolean:
      return right.isBoolean() && left.asBoolean() == right.asBoolean();
    case runtime::ValueTag::Null:
      return right.isNull();
    default:
      break;
  }
  if (isIncompatibleTypes(left, right)) return false;
  runtime::VmValue* value = runtime::asVmValue(left);
  return value && value->equals(right);
}

bool EqualNode::executeBoolean(VmFrame& frame) {
  if (onlyInts_ && !sawOther_) {
    int64_t left;
    try {
      left = leftNode_->executeInt(frame);
    } catch (const UnexpectedResultException& e) {
      sawOther_ = true;
      return equals(e.result, rightNode_->executeGeneric(frame));
    }
    try {
      return left == rightNode_->executeInt(frame);
    } catch (const UnexpectedResultException& e) {
      sawOther_ = true;
      return equals(Value::ofInt(left), e.result);
    }
  }
  Value left = leftNode_->executeGeneric(frame);
  Value right = rightNode_->executeGeneric(frame);
  if (left.isInt() && right.isInt()) {
    if (!sawOther_) onlyInts_ = true;
  } else {
    sawOther_ = true;
  }
  return equals(left, right);
}

}  // namespace vyl::core::ast::expression::binary
