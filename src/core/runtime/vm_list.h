// `VmList`: the immutable list over a persistent vector, with its builder.
#pragma once

#include <span>
#include <vector>

#include "core/runtime/partial_hashes.h"
#include "core/runtime/vm_collection.h"

namespace vyl::core::ast {
class ExpressionNode;
}

namespace vyl::core::runtime {

class VmSet;
class VmListing;
class VmDynamic;

// Every operation that yields a different list builds a new vector (sharing structure where
// the vector allows) and wraps it in a new list; an empty result is the shared empty list. A
// list never holds an absent element, and holds at most 2147483647 elements: a longer result
// is an evaluation error.
class VmList final : public VmCollection {
 public:
  static constexpr HeapKind kKind = HeapKind::List;

  // The one empty list of the process (immortal, already forced).
  static VmList* empty();
  // A list over the vector (the shared empty list for an empty one).
  static Ref<VmList> create(ValueVector elements);
  static Ref<VmList> create(std::span<const Value> elements);
  // The first `count` elements of `elements`; only an empty array gives the shared empty list.
  static Ref<VmList> create(std::span<const Value> elements, int32_t count);
  // One Int per byte, 0 to 255.
  static Ref<VmList> createFromBytes(std::span<const uint8_t> bytes);
  static Ref<VmList> of(Value element);
  static Ref<VmList> of(Value first, Value second);
  // The constants of a literal whose elements are all constant nodes.
  static Ref<VmList> createFromConstantNodes(const std::vector<ast::ExpressionNode*>& nodes);

  class Builder final : public CollectionBuilder {
   public:
    void add(Value element) override;
    void addAll(const ValueVector& elements) override;
    Ref<VmCollection> build() override { return buildList(); }
    Ref<VmList> buildList();
    int32_t size() const { return list_.size(); }

   private:
    util::RrbTree<Value>::MutRrbt list_;
  };

  const ValueVector& elements() const override { return rrbt_; }
  std::unique_ptr<CollectionBuilder> builder() const override { return std::make_unique<Builder>(); }

  // Element access; indices are unchecked unless the name says otherwise.
  const Value& get(int64_t index) const { return rrbt_.get(static_cast<int32_t>(index)); }
  Value getOrNull(int64_t index) const;
  Value getFirst();
  Value getFirstOrNull() const;
  Value getLast();
  Value getLastOrNull() const;
  Value getSingle();
  Value getSingleOrNull() const;
  Ref<VmList> getRest();
  Value getRestOrNull() const;
  int64_t getLastIndex() const { return static_cast<int64_t>(rrbt_.size()) - 1; }
  int64_t indexOf(const Value& v) const { return rrbt_.indexOf(v, ValueEquals()); }
  Value indexOfOrNull(const Value& v) const;
  int64_t lastIndexOf(const Value& v) const { return rrbt_.lastIndexOf(v, ValueEquals()); }
  Value lastIndexOfOrNull(const Value& v) const;
  bool contains(const Value& v) const { return rrbt_.contains(v, ValueEquals()); }
  std::vector<Value> toArray() const { return rrbt_.toArray(); }

  // Derived lists.
  Ref<VmList> add(Value element) const;
  Ref<VmCollection> concatenate(const VmCollection& other) const override;
  Ref<VmList> replace(int64_t index, Value element) const;
  Value replaceOrNull(int64_t index, Value element) const;
  // A pair of the lists before and from `index` (sharing structure).
  Value split(int64_t index) const;
  Value splitOrNull(int64_t index) const;
  Ref<VmList> subList(int64_t start, int64_t exclusiveEnd) const;
  Value subListOrNull(int64_t start, int64_t exclusiveEnd) const;
  // Negative counts are "expectedPositiveNumber"; the order of the tests is the language's.
  Ref<VmList> take(int64_t n) const;
  Ref<VmList> takeLast(int64_t n) const;
  Ref<VmList> drop(int64_t n) const;
  Ref<VmList> dropLast(int64_t n) const;
  Ref<VmList> repeat(int64_t n) const;
  Ref<VmList> reverse() const;

  // Conversions.
  Ref<VmSet> toSet() const;
  Ref<VmListing> toListing() const;
  Ref<VmDynamic> toDynamic() const;

  bool equals(const Value& other) override;
  // Kept once computed: the value never changes, and hashing a collection nested in
  // collections (a set of a set of ...) would otherwise rehash every level below each time.
  int32_t hashCode() override {
    if (!hashed_) {
      const uint64_t partial = PartialHashes::count();
      const int32_t h = rrbt_.hashCode(ValueHasher());
      if (PartialHashes::count() != partial) return h;  // see `PartialHashes`
      hash_ = h;
      hashed_ = true;
    }
    return hash_;
  }
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  // Forces every element; a failed force is retried in full.
  void force(bool allowUndefinedValues) override;
  VmClass* getVmClass() const override;

 private:
  explicit VmList(ValueVector elements) : VmCollection(kKind), rrbt_(std::move(elements)) {}
  static constexpr int32_t kCopiedRangeLimit = 32;
  Ref<VmList> copyRange(int32_t from, int32_t to) const;

  ValueVector rrbt_;
  ForceState forced_;
  bool hashed_ = false;
  int32_t hash_ = 0;
};

}  // namespace vyl::core::runtime
