// Value-model equality, hashing and text of any value; visitor and converter dispatch; paths.
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_value.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_null.h"
#include "core/util/bit_mix.h"
#include "core/util/float_text.h"

namespace vyl::core::runtime {

namespace {
constexpr uint64_t kCanonicalNaN = 0x7ff8000000000000ULL;

uint64_t canonicalBits(double d) {
  if (d != d) return kCanonicalNaN;
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

[[noreturn]] void internalError(const std::string& text) { throw VmExceptionBuilder().bug(text).build(); }

// Comparing values that share their parts. A pair of pairs built of one pair, level upon level
// (or a list, set, map, object or listing holding one value twice), has two paths to each
// value below it, so comparing two such values built apart visits their bottom parts once per
// path: 2^depth times. A comparison that has gone through more composite values than a small
// value holds therefore remembers what it found for each two values it compares that are both
// held in more than one place, and answers the same two again from that. Values do not change
// once computed, so an answer holds for the rest of the comparison; all are forgotten when the
// outermost comparison returns. A value held in one place is reached again only through its
// holder, whose answer is remembered, so flat comparisons (two long listings of fresh objects)
// never fill the table.
constexpr uint64_t kRememberAfterVisits = 4096;

struct ComparedPair {
  const HeapObject* left;
  const HeapObject* right;
  bool operator==(const ComparedPair&) const = default;
};
struct ComparedPairHash {
  size_t operator()(const ComparedPair& p) const {
    return util::mixBits(reinterpret_cast<uintptr_t>(p.left) * 31u + reinterpret_cast<uintptr_t>(p.right));
  }
};
// An answer holds both values, so that neither address is taken by another value meanwhile.
struct ComparedAnswer {
  Value left;
  Value right;
  bool equal;
};
using ComparedAnswers = std::unordered_map<ComparedPair, ComparedAnswer, ComparedPairHash>;

// The comparison under way on this thread: how deep it is nested, how many composite values it
// has compared, and the answers it keeps (made once it needs them, freed when it ends).
thread_local uint32_t comparisonDepth = 0;
thread_local uint64_t comparisonVisits = 0;
thread_local ComparedAnswers* comparedAnswers = nullptr;

class ComparisonLevel {
 public:
  ComparisonLevel() { ++comparisonDepth; }
  ~ComparisonLevel() {
    if (--comparisonDepth == 0) {
      comparisonVisits = 0;
      if (comparedAnswers) [[unlikely]] {
        delete comparedAnswers;
        comparedAnswers = nullptr;
      }
    }
  }
  ComparisonLevel(const ComparisonLevel&) = delete;
  ComparisonLevel& operator=(const ComparisonLevel&) = delete;
};

[[gnu::noinline]] bool rememberedEquals(VmValue* left, const Value& a, const Value& b) {
  HeapObject* right = b.heap();
  if (left->refCount() <= 1 || right->refCount() <= 1) return left->equals(b);
  if (!comparedAnswers) comparedAnswers = new ComparedAnswers();
  const ComparedPair key{left, right};
  if (auto it = comparedAnswers->find(key); it != comparedAnswers->end()) return it->second.equal;
  const bool equal = left->equals(b);
  comparedAnswers->emplace(key, ComparedAnswer{a, b, equal});
  return equal;
}
}  // namespace

VmTyped* VmValue::getPrototype() const {
  VmClass* c = getVmClass();
  return c ? c->prototype() : nullptr;
}

bool valueEquals(const Value& a, const Value& b) {
  if (a.isIdentical(b)) return true;
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ValueTag::Absent:
    case ValueTag::Boolean:
    case ValueTag::Int:
      return false;  // identical bits were tested above
    case ValueTag::Float:
      return canonicalBits(a.asFloat()) == canonicalBits(b.asFloat());
    case ValueTag::Null:
      return true;
    case ValueTag::String:
      return a.asString()->equals(*b.asString());
    case ValueTag::Object: {
      StackGuard::checkNesting();  // composite values compare their parts; one may contain itself
      VmValue* va = asVmValue(a);
      if (!va) return false;  // keys and helpers compare by identity only
      ComparisonLevel level;
      if (++comparisonVisits <= kRememberAfterVisits) [[likely]] return va->equals(b);
      return rememberedEquals(va, a, b);
    }
  }
  return false;
}

int32_t hashDouble(double d) {
  uint64_t bits = canonicalBits(d);
  return static_cast<int32_t>(static_cast<uint32_t>(bits ^ (bits >> 32)));
}

int32_t valueHash(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Absent:
      return 0;
    case ValueTag::Boolean:
      return hashBoolean(v.asBoolean());
    case ValueTag::Int: {
      // Every bit of the Int moves every bit of the hash: folding the halves together would
      // give one hash to whole families of Ints (0 and -1, all multiples of 2^32 + 1), and sets
      // and maps of such keys would degrade to lists.
      return static_cast<int32_t>(static_cast<uint32_t>(util::mixBits(static_cast<uint64_t>(v.asInt()))));
    }
    case ValueTag::Float:
      return hashDouble(v.asFloat());
    case ValueTag::Null:
      return 0;
    case ValueTag::String:
      return v.asString()->hash();
    case ValueTag::Object: {
      StackGuard::checkNesting();
      if (VmValue* vv = asVmValue(v)) return vv->hashCode();
      auto p = reinterpret_cast<uintptr_t>(v.heap());
      return static_cast<int32_t>(static_cast<uint32_t>(p ^ (p >> 32)));
    }
  }
  return 0;
}

std::u16string valueToString(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Absent:
      return u"null";
    case ValueTag::Boolean:
      return v.asBoolean() ? u"true" : u"false";
    case ValueTag::Int: {
      char text[util::kIntTextCapacity];
      size_t n = util::formatInt(v.asInt(), text);
      return std::u16string(text, text + n);
    }
    case ValueTag::Float:
      return floatToText(v.asFloat());
    case ValueTag::Null:
      return u"null";
    case ValueTag::String:
      return std::u16string(v.asString()->view());
    case ValueTag::Object:
      if (VmValue* vv = asVmValue(v)) return vv->toString();
      if (v.heap()->heapKind() == HeapKind::Identifier)
        return std::u16string(static_cast<const Identifier*>(v.heap())->name());
      internalError("Not a Vyl value.");
  }
  return u"";
}

const PathElement PathElement::WILDCARD_PROPERTY(PathElement::Marker::WildcardProperty);
const PathElement PathElement::WILDCARD_ELEMENT(PathElement::Marker::WildcardElement);
const PathElement PathElement::TOP_LEVEL_VALUE(PathElement::Marker::TopLevelValue);

std::u16string PathElement::toString() const {
  switch (marker_) {
    case Marker::WildcardProperty:
      return u"WILDCARD_PROPERTY";
    case Marker::WildcardElement:
      return u"WILDCARD_ELEMENT";
    case Marker::TopLevelValue:
      return u"TOP_LEVEL_VALUE";
    case Marker::None:
      break;
  }
  if (property_) return std::u16string(property_->name());
  return valueToString(key_);
}

bool PathElement::operator==(const PathElement& o) const {
  if (marker_ != Marker::None || o.marker_ != Marker::None) return marker_ == o.marker_;
  if (property_ || o.property_) return property_ == o.property_;
  return valueEquals(key_, o.key_);
}

void VmValueVisitor::visit(const Value& value) {
  switch (value.tag()) {
    case ValueTag::Absent:
      internalError("Value to be visited must be non-null.");
    case ValueTag::Boolean:
      return visitBoolean(value.asBoolean());
    case ValueTag::Int:
      return visitInt(value.asInt());
    case ValueTag::Float:
      return visitFloat(value.asFloat());
    case ValueTag::String:
      return visitString(value.asString());
    case ValueTag::Null:
      if (!value.heap()) return visitNull(value);
      [[fallthrough]];
    case ValueTag::Object:
      if (VmValue* vv = asVmValue(value)) return vv->accept(*this);
      internalError("Unknown VM value type: internal object");
  }
}

Value VmValueConverter::convert(const Value& value, const ConverterPath& path) {
  switch (value.tag()) {
    case ValueTag::Absent:
      internalError("Cannot convert VM value with unexpected type: null");
    case ValueTag::Boolean:
      return convertBoolean(value.asBoolean(), path);
    case ValueTag::Int:
      return convertInt(value.asInt(), path);
    case ValueTag::Float:
      return convertFloat(value.asFloat(), path);
    case ValueTag::String:
      return convertString(value.asString(), path);
    case ValueTag::Null:
      if (!value.heap()) return convertNull(value, path);
      [[fallthrough]];
    case ValueTag::Object:
      if (VmValue* vv = asVmValue(value)) return vv->accept(*this, path);
      internalError("Cannot convert VM value with unexpected type: internal object");
  }
  return Value();
}

namespace {
std::atomic<std::u16string (*)(const Value&)> singleLineForm{nullptr};
std::atomic<std::u16string (*)(const Value&)> multiLineForm{nullptr};
}  // namespace

void installValueTextForms(ValueTextForms forms) {
  singleLineForm.store(forms.singleLine, std::memory_order_release);
  multiLineForm.store(forms.multiLine, std::memory_order_release);
}

std::u16string renderSingleLine(const Value& value) {
  auto f = singleLineForm.load(std::memory_order_acquire);
  if (!f) internalError("The text forms of values are not installed: the value renderer did not initialise.");
  return f(value);
}

std::u16string renderMultiLine(const Value& value) {
  auto f = multiLineForm.load(std::memory_order_acquire);
  if (!f) internalError("The text forms of values are not installed: the value renderer did not initialise.");
  return f(value);
}

}  // namespace vyl::core::runtime

namespace vyl::core::runtime {

std::u16string floatToText(double value) {
  char text[util::kFloatTextCapacity];
  size_t n = util::formatFloat(value, text);
  return std::u16string(text, text + n);
}

}  // namespace vyl::core::runtime
