// `Value`: the tagged handle through which the evaluator holds every runtime value.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/runtime/heap_object.h"
#include "core/runtime/vm_string.h"

namespace vyl::core::runtime {

// Boolean, Int, Float and the plain null are stored inline; everything else is a pointer to
// a reference-counted heap value. `Absent` is the host-side "no value" (an uncomputed member,
// a missing result), never a language value.
enum class ValueTag : uint8_t {
  Absent,
  Boolean,
  Int,
  Float,
  Null,    // payload: absent for the plain null, or a `VmNull` that carries a default
  String,  // payload: a `VmString`
  Object,  // payload: any other heap value; its `HeapKind` tells which
};

class Value {
 public:
  Value() : bits_(0), tag_(ValueTag::Absent) {}
  static Value ofBoolean(bool b) { return Value(ValueTag::Boolean, b ? 1u : 0u); }
  static Value ofInt(int64_t i) { return Value(ValueTag::Int, static_cast<uint64_t>(i)); }
  static Value ofFloat(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return Value(ValueTag::Float, bits);
  }
  static Value null() { return Value(ValueTag::Null, uint64_t{0}); }
  static Value ofString(Ref<VmString> s) { return Value(ValueTag::String, s.release()); }
  // Adopts a heap value: a `VmString` becomes a String, a `VmNull` a Null, the rest Objects.
  template <class T>
  static Value of(Ref<T> p) {
    return fromHeap(p.release());
  }
  static Value ofHeap(HeapObject* p) {
    if (p) p->incRef();
    return fromHeap(p);
  }

  Value(const Value& o) : bits_(o.bits_), tag_(o.tag_) { retain(); }
  Value(Value&& o) noexcept : bits_(o.bits_), tag_(o.tag_) { o.tag_ = ValueTag::Absent; }
  ~Value() { release(); }
  Value& operator=(const Value& o) {
    o.retain();
    release();
    bits_ = o.bits_;
    tag_ = o.tag_;
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      release();
      bits_ = o.bits_;
      tag_ = o.tag_;
      o.tag_ = ValueTag::Absent;
    }
    return *this;
  }

  ValueTag tag() const { return tag_; }
  bool isAbsent() const { return tag_ == ValueTag::Absent; }
  bool isPresent() const { return tag_ != ValueTag::Absent; }
  bool isBoolean() const { return tag_ == ValueTag::Boolean; }
  bool isInt() const { return tag_ == ValueTag::Int; }
  bool isFloat() const { return tag_ == ValueTag::Float; }
  bool isNull() const { return tag_ == ValueTag::Null; }
  bool isString() const { return tag_ == ValueTag::String; }
  bool isObject() const { return tag_ == ValueTag::Object; }
  // True for every value held by pointer (strings, defaulted nulls, objects).
  bool isHeap() const { return tag_ >= ValueTag::Null && bits_ != 0; }
  bool isKind(HeapKind k) const { return tag_ == ValueTag::Object && heap()->heapKind() == k; }

  bool asBoolean() const { return bits_ != 0; }
  int64_t asInt() const { return static_cast<int64_t>(bits_); }
  double asFloat() const {
    double d;
    std::memcpy(&d, &bits_, sizeof d);
    return d;
  }
  VmString* asString() const { return reinterpret_cast<VmString*>(bits_); }
  // The heap value behind a String, Null-with-default or Object; null for the inline kinds.
  HeapObject* heap() const { return isHeap() ? reinterpret_cast<HeapObject*>(bits_) : nullptr; }
  // Unchecked downcast; the caller has tested the kind.
  template <class T>
  T* as() const {
    return static_cast<T*>(reinterpret_cast<HeapObject*>(bits_));
  }
  // Checked downcast by kind: null unless the value is an object of T's kind.
  template <class T>
  T* dyn() const {
    return isKind(T::kKind) ? as<T>() : nullptr;
  }

  // Identity of the representation (same tag and payload): for caches, not language equality.
  bool isIdentical(const Value& o) const { return tag_ == o.tag_ && bits_ == o.bits_; }

 private:
  Value(ValueTag tag, uint64_t bits) : bits_(bits), tag_(tag) {}
  Value(ValueTag tag, HeapObject* p) : bits_(reinterpret_cast<uint64_t>(p)), tag_(tag) {}
  static Value fromHeap(HeapObject* p);

  void retain() const {
    if (isHeap()) reinterpret_cast<HeapObject*>(bits_)->incRef();
  }
  void release() const {
    if (isHeap()) reinterpret_cast<HeapObject*>(bits_)->decRef();
  }

  uint64_t bits_;
  ValueTag tag_;
};

inline Value Value::fromHeap(HeapObject* p) {
  if (!p) return Value();
  switch (p->heapKind()) {
    case HeapKind::String:
      return Value(ValueTag::String, p);
    case HeapKind::Null:
      return Value(ValueTag::Null, p);
    default:
      return Value(ValueTag::Object, p);
  }
}

inline Value makeString(std::u16string_view s) { return Value::ofString(VmString::create(s)); }
inline Value makeStringUtf8(std::string_view s) { return Value::ofString(VmString::fromUtf8(s)); }

}  // namespace vyl::core::runtime
