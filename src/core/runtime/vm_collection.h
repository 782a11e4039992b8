// `VmCollection`: the common base of `VmList` and `VmSet`, with the operations both share.
#pragma once

#include <memory>

#include "core/runtime/iterators.h"
#include "core/util/evaluation_error.h"
#include "core/runtime/vm_value.h"

namespace vyl::core::runtime {

class VmCollection;
class VmList;

// The evaluation error for a result of more than 2147483647 elements (a list, set or map
// counts its elements in 32 bits).
[[noreturn]] void raiseCollectionTooLarge();
inline void checkCollectionSize(int64_t size) {
  if (size > util::MAX_COLLECTION_SIZE) [[unlikely]] raiseCollectionTooLarge();
}
// The same for a count that may lie beyond 64 bits (an integer sequence's length plus more).
inline void checkCollectionSize(unsigned __int128 size) {
  if (size > static_cast<unsigned __int128>(util::MAX_COLLECTION_SIZE)) [[unlikely]] raiseCollectionTooLarge();
}

// Element equality and hashing of the value model, for the persistent structures.
struct ValueEquals {
  bool operator()(const Value& a, const Value& b) const { return valueEquals(a, b); }
};
struct ValueHasher {
  uint32_t operator()(const Value& v) const { return static_cast<uint32_t>(valueHash(v)); }
};
// The hash of a map entry's value, as it adds to the map's hash (see `entryValueHash`).
struct EntryValueHasher {
  uint32_t operator()(const Value& v) const { return entryValueHash(v); }
};

// Collects elements for a new collection of one kind: a list keeps every element, a set only
// the first of equal elements.
class CollectionBuilder {
 public:
  virtual ~CollectionBuilder() = default;
  virtual void add(Value element) = 0;
  virtual void addAll(const ValueVector& elements) = 0;
  virtual Ref<VmCollection> build() = 0;
};

// A collection is a sequence: a list's index order, a set's insertion order.
class VmCollection : public VmValue {
 public:
  // The elements, in order.
  virtual const ValueVector& elements() const = 0;
  virtual std::unique_ptr<CollectionBuilder> builder() const = 0;
  // This collection followed by the other's elements, of this collection's kind.
  virtual Ref<VmCollection> concatenate(const VmCollection& other) const = 0;

  int32_t getLength() const { return elements().size(); }
  bool isEmpty() const { return elements().isEmpty(); }
  bool isLengthOne() const { return elements().size() == 1; }
  IteratorRef iterator() const;
  IteratorRef reverseIterator() const;
  bool isSequence() const override { return true; }

  // "expectedNonEmptyCollection" / "expectedSingleElementCollection", with the program value
  // "Collection".
  void checkNonEmpty();
  void checkLengthOne();
  // Prefix and suffix tests by the values' own equality (an Int never equals a Float).
  bool startsWith(const VmCollection& other) const;
  bool endsWith(const VmCollection& other) const;
  // The elements of every element (a list, set, pair, integer sequence, bytes or listing), in
  // this collection's kind; any other element is "cannotFlattenCollectionWithNonCollectionElement".
  Ref<VmCollection> flatten();
  // The plain texts of the elements, joined by `separator`.
  std::u16string join(std::u16string_view separator) const;
  // Pairs of this collection's and the other's elements, as long as the shorter.
  Ref<VmCollection> zip(const VmCollection& other) const;
  // The first `start` elements, the replacement's, then those from `end` on; 0 <= start <=
  // end <= length is the caller's check.
  Ref<VmList> replaceRange(int64_t start, int64_t end, const VmCollection& replacement) const;
  // The same, or the plain null for a range outside the collection.
  Value replaceRangeOrNull(int64_t start, int64_t end, const VmCollection& replacement) const;

 private:
  // `replaceRange`: a result longer than this shares the receiver's tree; a replacement of at most
  // this many elements, as long as the range it replaces, is made of persistent updates.
  static constexpr int64_t kSharedResultMin = 32;
  static constexpr int32_t kUpdatedInPlaceMax = 8;

 public:
  // The multi-line text form of the value renderer.
  std::u16string toString() override;

 protected:
  explicit VmCollection(HeapKind kind) : VmValue(kind) {}
};

}  // namespace vyl::core::runtime
