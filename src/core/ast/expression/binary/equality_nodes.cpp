// Equality of any two values.
#include "core/ast/expression/binary/equality_nodes.h"

#include "core/runtime/vm_value.h"

namespace vyl::core::ast::expression::binary {

namespace {

// The runtime class of a value: the kind of a plain value, the heap kind of a value object.
// Every null is of one class, whatever default it carries.
uint32_t classOf(const Value& v) {
  if (v.isObject()) return 0x100u | static_cast<uint32_t>(v.heap()->heapKind());
  return static_cast<uint32_t>(v.tag());
}

bool isNumber(const Value& v) { return v.isInt() || v.isFloat(); }

}  // namespace

template <bool kNegated>
bool EqualityNode<kNegated>::isIncompatibleTypes(const Value& left, const Value& right) {
  if (isNumber(left)) return !isNumber(right);
  return classOf(left) != classOf(right);
}

template <bool kNegated>
bool EqualityNode<kNegated>::equals(const Value& left, const Value& right) {
  if (uint32_t pair = numberPair(left, right)) {
    switch (pair) {
      case kIntInt:
        return left.asInt() == right.asInt();
      case kIntFloat:
        return static_cast<double>(left.asInt()) == right.asFloat();
      case kFloatInt:
        return left.asFloat() == static_cast<double>(right.asInt());
      default:
        return left.asFloat() == right.asFloat();
    }
  }
  if (isIncompatibleTypes(left, right)) return false;
  switch (left.tag()) {
    case runtime::ValueTag::String:
      return left.asString()->equals(*right.asString());
    case runtime::ValueTag::Boolean:
      return left.asBoolean() == right.asBoolean();
    case runtime::ValueTag::Null:
      return true;
    default:
      break;
  }
  if (left.heap() == right.heap()) return true;
  // Both are values of one kind: the value model's equality, which is also where a comparison
  // of values sharing their parts keeps what it found for the parts it meets again.
  return runtime::valueEquals(left, right);
}

template <bool kNegated>
Value EqualityNode<kNegated>::evalValues(const Value& left, const Value& right) {
  if (uint32_t pair = numberPair(left, right)) return this->evalNumbers(pair, left, right);
  if (left.isBoolean() && right.isBoolean()) {
    this->flags_ |= kBooleanBoolean;
    return Value::ofBoolean(opBooleanBoolean(left.asBoolean(), right.asBoolean()));
  }
  this->flags_ |= kOtherCase;
  return Value::ofBoolean(equals(left, right) != kNegated);
}

template class EqualityNode<false>;
template class EqualityNode<true>;

}  // namespace vyl::core::ast::expression::binary
