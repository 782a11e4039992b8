// `VmValue`, the root of the heap values of the language, its two double-dispatch interfaces
// (`VmValueVisitor`, `VmValueConverter`) with their paths, and the value-model equality,
// hashing and text of any `Value`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/heap_object.h"
#include "core/runtime/identifier.h"
#include "core/runtime/value.h"
#include "core/util/bit_mix.h"

namespace vyl::core {
class TypeParameter;  // the embedding interface's type parameter
}

namespace vyl::core::runtime {

class VmClass;
class VmTyped;
class VmValueVisitor;
class VmValueConverter;
class PathElement;
class VmBytes;
class VmDataSize;
class VmDuration;
class VmDynamic;
class VmFunction;
class VmIntSeq;
class VmList;
class VmListing;
class VmMap;
class VmMapping;
class VmNull;
class VmPair;
class VmReference;
class VmRegex;
class VmSet;
class VmTypeAlias;

// The path of a value inside the value being rendered or converted, outermost first.
using ConverterPath = std::vector<PathElement>;

// Every language value that is not an Int, Float, Boolean or String (those four are plain
// `Value` payloads) is a `VmValue`. Strings are `VmString`s, which are heap objects but not
// `VmValue`s; frames and internal helpers are neither.
class VmValue : public HeapObject {
 public:
  explicit VmValue(HeapKind kind) : HeapObject(kind) {}

  virtual void accept(VmValueVisitor& visitor) = 0;
  virtual Value accept(VmValueConverter& converter, const ConverterPath& path) = 0;
  // Evaluates everything lazy inside the value, recursively. With `allowUndefinedValues`, a
  // member whose evaluation raises the undefined-value error is left out; otherwise the error
  // propagates.
  virtual void force(bool allowUndefinedValues) = 0;
  // The language class of the value (the current context's base-module class for built-in
  // kinds; null only while the base module is not loaded).
  virtual VmClass* getVmClass() const = 0;
  // The prototype of the value's class.
  virtual VmTyped* getPrototype() const;
  virtual bool isPrototype() const { return false; }
  virtual bool isSequence() const { return false; }

  // Value equality and hashing as the value model defines them; both may force the value.
  virtual bool equals(const Value& other) = 0;
  virtual int32_t hashCode() = 0;
  // The value's text form.
  virtual std::u16string toString() = 0;

  // Exact class tests.
  bool isDynamic() const { return heapKind() == HeapKind::Dynamic; }
  bool isTyped() const { return heapKind() == HeapKind::Typed; }

  // This value as a `Value` (one more reference).
  Value self() const { return Value::ofHeap(const_cast<VmValue*>(this)); }
};

// The `VmValue` behind a value: every Object-tagged value except frames, internal helpers and
// member keys, and a null that carries a default. Null for the plain null and the primitives.
inline VmValue* asVmValue(const Value& v) {
  HeapObject* h = v.heap();
  if (!h) return nullptr;
  HeapKind k = h->heapKind();
  if (k == HeapKind::String || k >= HeapKind::Frame) return nullptr;  // frames, helpers, keys
  return static_cast<VmValue*>(h);
}

// Equality of member values: Ints by value, Floats by bit pattern with every NaN one NaN
// (so NaN equals NaN and 0.0 differs from -0.0), an Int never equal to a Float, Strings by
// content, Booleans by value, nulls all equal, other values by their own `equals`.
bool valueEquals(const Value& a, const Value& b);
// A hash that agrees with `valueEquals`.
int32_t valueHash(const Value& v);
// The hash an entry's value adds to the hash of a map, mapping or dynamic object (a sum over
// the entries of the key's hash XOR this): mixed first, so that the entries of an object whose
// keys equal their values (`[x] = x`) do not cancel out, which gave every such object the hash
// 0 and made a set of them, or `distinct` over them, take the square of their number.
inline uint32_t entryValueHash(const Value& v) {
  return static_cast<uint32_t>(util::mixBits(static_cast<uint32_t>(valueHash(v))));
}
// The plain text of a value: an Int in decimal, a Float in the language's float text, a
// Boolean as "true"/"false", a String as itself, anything else by its `toString`.
std::u16string valueToString(const Value& v);
// The language's text of a Float ("1.0", "2.5E-4", "NaN", ...), from the project's one
// float-to-text helper.
std::u16string floatToText(double value);
// Forces the value when it is a `VmValue`.
inline void forceValue(const Value& v, bool allowUndefinedValues) {
  if (VmValue* vv = asVmValue(v)) vv->force(allowUndefinedValues);
}

// How far a deep force of a composite value has succeeded. A tolerant force (undefined
// members allowed) does not stand in for a strict one: after it, a strict force still walks
// the value and checks every member. The level is set when a force starts, so a value that
// reaches itself stops there, and put back when the force fails, so it is retried in full.
class ForceState {
 public:
  enum Level : uint8_t { None, Tolerant, Strict };
  bool isDone(bool allowUndefinedValues) const {
    return level_ == Strict || (level_ == Tolerant && allowUndefinedValues);
  }
  // Marks the start of a force; returns the level to restore if it fails.
  Level begin(bool allowUndefinedValues) {
    Level previous = level_;
    level_ = allowUndefinedValues ? Tolerant : Strict;
    return previous;
  }
  void restore(Level previous) { level_ = previous; }
  void setStrict() { level_ = Strict; }
  Level level() const { return level_; }

 private:
  Level level_ = None;
};

// Java-compatible hashes of primitive kinds: the hash formulas of integer sequences, Floats and
// Booleans build on them (an Int element or key hashes by `valueHash`, which mixes its bits).
inline int32_t hashLong(int64_t x) {
  auto u = static_cast<uint64_t>(x);
  return static_cast<int32_t>(static_cast<uint32_t>(u ^ (u >> 32)));
}
int32_t hashDouble(double d);  // canonical NaN; -0.0 and 0.0 differ
inline int32_t hashBoolean(bool b) { return b ? 1231 : 1237; }

// One element of a converter path: a property name, an element index or entry key, or one
// of the three markers, each a constant of its own that equals only itself.
class PathElement {
 public:
  enum class Marker : uint8_t { None, WildcardProperty, WildcardElement, TopLevelValue };

  PathElement(const Identifier* property) : property_(property) {}  // NOLINT: a name is an element
  PathElement(Value key) : key_(std::move(key)) {}                  // NOLINT: so is a key
  static const PathElement WILDCARD_PROPERTY;
  static const PathElement WILDCARD_ELEMENT;
  static const PathElement TOP_LEVEL_VALUE;

  bool isMarker() const { return marker_ != Marker::None; }
  Marker marker() const { return marker_; }
  bool isProperty() const { return property_ != nullptr; }
  const Identifier* property() const { return property_; }
  const Value& key() const { return key_; }

  // The marker's name, the property name, or the key's plain text.
  std::u16string toString() const;
  bool operator==(const PathElement& o) const;

 private:
  explicit PathElement(Marker m) : marker_(m) {}
  const Identifier* property_ = nullptr;
  Value key_;
  Marker marker_ = Marker::None;
};

// Double dispatch over the 22 value kinds, for renderers and value text forms.
class VmValueVisitor {
 public:
  virtual ~VmValueVisitor() = default;

  // Dispatches by kind; an absent value is an internal error ("Value to be visited must be
  // non-null.").
  void visit(const Value& value);

  virtual void visitBoolean(bool value) = 0;
  virtual void visitBytes(VmBytes* value) = 0;
  virtual void visitClass(VmClass* value) = 0;
  virtual void visitDataSize(VmDataSize* value) = 0;
  virtual void visitDuration(VmDuration* value) = 0;
  virtual void visitDynamic(VmDynamic* value) = 0;
  virtual void visitFloat(double value) = 0;
  virtual void visitFunction(VmFunction* value) = 0;
  virtual void visitInt(int64_t value) = 0;
  virtual void visitIntSeq(VmIntSeq* value) = 0;
  virtual void visitList(VmList* value) = 0;
  virtual void visitListing(VmListing* value) = 0;
  virtual void visitMap(VmMap* value) = 0;
  virtual void visitMapping(VmMapping* value) = 0;
  // The plain null or a null with a default.
  virtual void visitNull(const Value& value) = 0;
  virtual void visitPair(VmPair* value) = 0;
  virtual void visitReference(VmReference* value) = 0;
  virtual void visitRegex(VmRegex* value) = 0;
  virtual void visitSet(VmSet* value) = 0;
  virtual void visitString(VmString* value) = 0;
  virtual void visitTypeAlias(VmTypeAlias* value) = 0;
  virtual void visitTyped(VmTyped* value) = 0;
};

// Double dispatch that converts a value at a path (renderers and parsers apply their
// converters through it).
class VmValueConverter {
 public:
  virtual ~VmValueConverter() = default;

  // Dispatches by kind; an absent value is an internal error ("Cannot convert VM value with
  // unexpected type: null").
  Value convert(const Value& value, const ConverterPath& path);

  virtual Value convertBoolean(bool value, const ConverterPath& path) = 0;
  virtual Value convertBytes(VmBytes* value, const ConverterPath& path) = 0;
  virtual Value convertClass(VmClass* value, const ConverterPath& path) = 0;
  virtual Value convertDataSize(VmDataSize* value, const ConverterPath& path) = 0;
  virtual Value convertDuration(VmDuration* value, const ConverterPath& path) = 0;
  virtual Value convertDynamic(VmDynamic* value, const ConverterPath& path) = 0;
  virtual Value convertFloat(double value, const ConverterPath& path) = 0;
  virtual Value convertFunction(VmFunction* value, const ConverterPath& path) = 0;
  virtual Value convertInt(int64_t value, const ConverterPath& path) = 0;
  virtual Value convertIntSeq(VmIntSeq* value, const ConverterPath& path) = 0;
  virtual Value convertList(VmList* value, const ConverterPath& path) = 0;
  virtual Value convertListing(VmListing* value, const ConverterPath& path) = 0;
  virtual Value convertMap(VmMap* value, const ConverterPath& path) = 0;
  virtual Value convertMapping(VmMapping* value, const ConverterPath& path) = 0;
  virtual Value convertNull(const Value& value, const ConverterPath& path) = 0;
  virtual Value convertPair(VmPair* value, const ConverterPath& path) = 0;
  virtual Value convertReference(VmReference* value, const ConverterPath& path) = 0;
  virtual Value convertRegex(VmRegex* value, const ConverterPath& path) = 0;
  virtual Value convertSet(VmSet* value, const ConverterPath& path) = 0;
  virtual Value convertString(VmString* value, const ConverterPath& path) = 0;
  virtual Value convertTypeAlias(VmTypeAlias* value, const ConverterPath& path) = 0;
  virtual Value convertTyped(VmTyped* value, const ConverterPath& path) = 0;
};

// The value renderer's text forms (single-line, and multi-line with a two-space indent), with
// no length limit. Objects, collections, maps, pairs and functions take their `toString` from
// here; the renderer installs its functions once, when it is linked in. Until then these
// raise an internal error that names the missing renderer.
struct ValueTextForms {
  std::u16string (*singleLine)(const Value&) = nullptr;
  std::u16string (*multiLine)(const Value&) = nullptr;
};
void installValueTextForms(ValueTextForms forms);
std::u16string renderSingleLine(const Value& value);
std::u16string renderMultiLine(const Value& value);

}  // namespace vyl::core::runtime
