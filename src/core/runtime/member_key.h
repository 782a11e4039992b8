// `MemberKey`: the key of object members and of member caches (a property name, an element
// index, an entry key, or the definition of a local property), in 16 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "core/runtime/identifier.h"
#include "core/runtime/value.h"
#include "core/util/bit_mix.h"

namespace vyl::core::ast::member {
class ObjectMember;
}

namespace vyl::core::runtime {

// A property is keyed by its interned `Identifier` (a local property's identifier comes from
// the local table, so it never collides with a regular one); an element by its index as an
// Int value; an entry by its key value; and the value of a local property is cached under
// its definition. Identifier and definition keys compare by address. Value keys compare by
// the value model's equality, with a fast path when the representations are identical, so
// element index 0 and property "0" are different keys, and so are the Int 1 and the Float 1.0.
class MemberKey {
 public:
  MemberKey() : bits_(0), kind_(Kind::Empty), tag_(ValueTag::Absent) {}
  MemberKey(const Identifier* property)  // NOLINT: a name is a key
      : bits_(reinterpret_cast<uint64_t>(property)), kind_(Kind::Property), tag_(ValueTag::Absent) {}
  // The key of an element or an entry, or the key that `toValue` made of any key. An absent
  // value makes the empty key.
  explicit MemberKey(const Value& key);
  static MemberKey element(int64_t index) { return MemberKey(Value::ofInt(index)); }
  static MemberKey entry(const Value& key) { return MemberKey(key); }
  // The cache key of a local property's value.
  static MemberKey localValue(const ast::member::ObjectMember* definition) {
    MemberKey k;
    k.bits_ = reinterpret_cast<uint64_t>(definition);
    k.kind_ = Kind::LocalValue;
    return k;
  }

  MemberKey(const MemberKey& o) : bits_(o.bits_), kind_(o.kind_), tag_(o.tag_) { retain(); }
  MemberKey(MemberKey&& o) noexcept : bits_(o.bits_), kind_(o.kind_), tag_(o.tag_) {
    o.kind_ = Kind::Empty;
    o.tag_ = ValueTag::Absent;
    o.bits_ = 0;
  }
  MemberKey& operator=(const MemberKey& o) {
    o.retain();
    release();
    bits_ = o.bits_;
    kind_ = o.kind_;
    tag_ = o.tag_;
    return *this;
  }
  MemberKey& operator=(MemberKey&& o) noexcept {
    if (this != &o) {
      release();
      bits_ = o.bits_;
      kind_ = o.kind_;
      tag_ = o.tag_;
      o.kind_ = Kind::Empty;
      o.tag_ = ValueTag::Absent;
      o.bits_ = 0;
    }
    return *this;
  }
  ~MemberKey() { release(); }

  bool isEmpty() const { return kind_ == Kind::Empty; }
  // A property key (an `Identifier`).
  bool isProperty() const { return kind_ == Kind::Property; }
  const Identifier* identifier() const {
    return kind_ == Kind::Property ? reinterpret_cast<const Identifier*>(bits_) : nullptr;
  }
  bool isLocalValue() const { return kind_ == Kind::LocalValue; }
  const ast::member::ObjectMember* localDefinition() const {
    return kind_ == Kind::LocalValue ? reinterpret_cast<const ast::member::ObjectMember*>(bits_) : nullptr;
  }
  // An element index or an entry key.
  bool isValue() const { return kind_ == Kind::Value; }
  bool isInt() const { return kind_ == Kind::Value && tag_ == ValueTag::Int; }
  // An entry key that is an object (a Dynamic, a listing, a list, a pair and so on).
  bool isObject() const { return kind_ == Kind::Value && tag_ == ValueTag::Object; }
  int64_t asInt() const { return static_cast<int64_t>(bits_); }
  // The element index or entry key as a value (absent for the other kinds).
  Value value() const;
  // Any key as a value, for the member-key argument of a member body's frame: an element or
  // entry key as itself, a property as its (immortal) identifier, a local value's key as its
  // definition. `MemberKey(toValue())` is this key again.
  Value toValue() const;

  // Whether a key of another representation can still be equal to this one (a Float, a
  // String, a null or an object key); identifiers, definitions, Ints and Booleans never are.
  bool needsDeepCompare() const {
    return kind_ == Kind::Value && (tag_ == ValueTag::Float || tag_ >= ValueTag::Null);
  }
  // Same kind and payload: the fast path of equality.
  bool isIdentical(const MemberKey& o) const { return bits_ == o.bits_ && kind_ == o.kind_ && tag_ == o.tag_; }
  bool operator==(const MemberKey& o) const { return isIdentical(o) || slowEquals(o); }
  bool operator!=(const MemberKey& o) const { return !(*this == o); }
  // Agrees with `==`; identifier and definition keys hash by address.
  uint32_t hash() const { return hasCheapHash() ? cheapHash() : deepHash(); }
  // Keys equal only to identical keys (identifiers, definitions, Ints, Booleans), whose hash
  // is a mix of their bits: no value is hashed (and so nothing is forced).
  bool hasCheapHash() const {
    return kind_ == Kind::Property || kind_ == Kind::LocalValue ||
           (kind_ == Kind::Value && (tag_ == ValueTag::Int || tag_ == ValueTag::Boolean));
  }
  uint32_t cheapHash() const {
    return static_cast<uint32_t>(util::mixBits(bits_ ^ (static_cast<uint64_t>(tag_) << 56)));
  }

  // The property name, or the plain text of the key value (for messages and exports).
  std::u16string toString() const;

 private:
  enum class Kind : uint8_t { Empty, Property, LocalValue, Value };

  bool isHeap() const { return kind_ == Kind::Value && tag_ >= ValueTag::Null && bits_ != 0; }
  void retain() const {
    if (isHeap()) reinterpret_cast<HeapObject*>(bits_)->incRef();
  }
  void release() const {
    if (isHeap()) reinterpret_cast<HeapObject*>(bits_)->decRef();
  }
  bool slowEquals(const MemberKey& o) const;
  uint32_t deepHash() const;

  uint64_t bits_;
  Kind kind_;
  ValueTag tag_;
};

struct MemberKeyHash {
  size_t operator()(const MemberKey& k) const { return k.hash(); }
};

}  // namespace vyl::core::runtime
