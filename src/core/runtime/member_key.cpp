// Member keys: conversion from and to values, equality beyond identity, hashing.
#include "core/runtime/member_key.h"

#include "core/ast/member/object_member.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_value.h"

namespace vyl::core::runtime {

// Turns values into keys and back, and holds the parts of equality and hashing too costly for the
// inline paths. The constructor picks the kind and packs the payload into `bits_`; `value` and
// `toValue` rebuild a value from that. `slowEquals` runs only after `isIdentical` has failed, and
// `deepHash` only for keys without a cheap hash. A counted payload taken here is given back by the
// destructor.
MemberKey::MemberKey(const Value& key) : bits_(0), kind_(Kind::Empty), tag_(ValueTag::Absent) {
  switch (key.tag()) {
    case ValueTag::Absent:
      return;
    case ValueTag::Boolean:
      bits_ = key.asBoolean() ? 1 : 0;
      break;
    case ValueTag::Int:
      bits_ = static_cast<uint64_t>(key.asInt());
      break;
    case ValueTag::Float: {
      double d = key.asFloat();
      // Stores the exact bit pattern, so 0.0 and -0.0 differ in `bits_` and identity alone cannot
      // settle Float equality.
      std::memcpy(&bits_, &d, sizeof bits_);
      break;
    }
    case ValueTag::Null:
    case ValueTag::String:
    case ValueTag::Object: {
      HeapObject* h = key.heap();
      // Identifiers and definitions return early, uncounted and with the tag still Absent, so the
      // key is identical to one made directly from the pointer.
      if (h && h->heapKind() == HeapKind::Identifier) {
        bits_ = reinterpret_cast<uint64_t>(h);
        kind_ = Kind::Property;
        return;
      }
      if (h && h->heapKind() == HeapKind::Member) {
        bits_ = reinterpret_cast<uint64_t>(h);
        kind_ = Kind::LocalValue;
        return;
      }
      bits_ = reinterpret_cast<uint64_t>(h);
      // Pairs with the `decRef` in `release`, which counts only keys of kind Value with a non-zero
      // payload.
      if (h) h->incRef();
      break;
    }
  }
  kind_ = Kind::Value;
  tag_ = key.tag();
}

Value MemberKey::value() const {
  if (kind_ != Kind::Value) return Value();
  switch (tag_) {
    case ValueTag::Absent:
      return Value();
    case ValueTag::Boolean:
      return Value::ofBoolean(bits_ != 0);
    case ValueTag::Int:
      return Value::ofInt(static_cast<int64_t>(bits_));
    case ValueTag::Float: {
      double d;
      std::memcpy(&d, &bits_, sizeof d);
      return Value::ofFloat(d);
    }
    case ValueTag::Null:
      // Zero bits mean the plain null, which has no heap object.
      return bits_ ? Value::ofHeap(reinterpret_cast<HeapObject*>(bits_)) : Value::null();
    case ValueTag::String:
    case ValueTag::Object:
      return Value::ofHeap(reinterpret_cast<HeapObject*>(bits_));
  }
  return Value();
}

Value MemberKey::toValue() const {
  switch (kind_) {
    case Kind::Empty:
      return Value();
    case Kind::Property:
    case Kind::LocalValue:
      return Value::ofHeap(reinterpret_cast<HeapObject*>(bits_));
    case Kind::Value:
      return value();
  }
  return Value();
}

bool MemberKey::slowEquals(const MemberKey& o) const {
  if (kind_ != Kind::Value || o.kind_ != Kind::Value || tag_ != o.tag_) return false;
  // String keys (a mapping's usual entries) are compared in place: a lookup in a small map
  // meets every other key of it on the way, and making two values of each took most of that.
  if (tag_ == ValueTag::String)
    return reinterpret_cast<const VmString*>(bits_)->equals(*reinterpret_cast<const VmString*>(o.bits_));
  // Ints and Booleans with different bits are already known to be unequal.
  if (!needsDeepCompare()) return false;
  return valueEquals(value(), o.value());
}

// Starts from `valueHash` rather than `bits_`, because two String objects with the same text have
// different addresses yet must hash alike.
uint32_t MemberKey::deepHash() const {
  uint32_t h = static_cast<uint32_t>(valueHash(value()));
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  return h;
}

std::u16string MemberKey::toString() const {
  switch (kind_) {
    case Kind::Empty:
      return u"";
    case Kind::Property:
      return std::u16string(identifier()->name());
    case Kind::LocalValue: {
      const Identifier* name = localDefinition()->getName();
      return name ? std::u16string(name->name()) : u"";
    }
    case Kind::Value:
      return valueToString(value());
  }
  return u"";
}

}  // namespace vyl::core::runtime
