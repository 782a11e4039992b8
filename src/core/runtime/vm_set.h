// `VmSet`: an insertion-ordered set of a persistent hash set and a vector of its elements.
#pragma once

#include "core/runtime/partial_hashes.h"
#include "core/runtime/vm_collection.h"
#include "core/runtime/vm_map.h"
#include "core/util/champ.h"

namespace vyl::core::ast {
class ExpressionNode;
}

namespace vyl::core::runtime {

class VmListing;
class VmList;
class VmDynamic;

// Each element carries its rank (see `RankedValue`), which grows along the element order.
using ValueHashSet = util::ChampSet<Value, ValueHasher, ValueEquals, RankedValue>;

// Membership goes through the hash set, every positional operation through the vector; both
// hold the same elements, each once, in first-insertion order. An element's rank in the hash set
// finds its position in the vector, so that taking a few elements out of a long set costs what
// is taken out.
class VmSet final : public VmCollection {
 public:
  static constexpr HeapKind kKind = HeapKind::Set;
  // `difference` with an argument at most this many times shorter than the receiver, and
  // `intersect` whose walked set loses at most this share of its elements, keep that set's hash
  // set and vector and cut the few elements out of them; `+` with a right operand set more than
  // this many times longer than the receiver keeps the right one's hash set (the receiver's
  // elements cut out of it) and joins the vectors.
  static constexpr int32_t kFewRemovedRatio = 16;

  // The one empty set of the process (immortal, already forced).
  static VmSet* empty();
  // Each distinct element once, at the position of its first occurrence.
  static Ref<VmSet> create(const ValueVector& elements);
  static Ref<VmSet> of(Value element);
  static Ref<VmSet> createFromConstantNodes(const std::vector<ast::ExpressionNode*>& nodes);

  class Builder final : public CollectionBuilder {
   public:
    Builder() = default;
    // Extends an existing set (its elements keep their places and their ranks).
    explicit Builder(const VmSet& start);
    void add(Value element) override;
    void addAll(const ValueVector& elements) override;
    Ref<VmCollection> build() override { return buildSet(); }
    Ref<VmSet> buildSet();

   private:
    // Ranks the elements 0, 1, 2, ... anew, once those above the last are used up.
    void rerank();

    ValueHashSet::Transient set_;
    util::RrbTree<Value>::MutRrbt order_;
    int64_t nextRank_ = 0;  // the rank of the next element added
  };

  const ValueVector& elements() const override { return order_; }
  std::unique_ptr<CollectionBuilder> builder() const override { return std::make_unique<Builder>(); }

  bool contains(const Value& element) const { return keysOf_ ? map_.containsKey(element) : set_.contains(element); }
  Value getFirst();
  Value getFirstOrNull() const;
  Value getLast();
  Value getLastOrNull() const;
  Value getSingle();
  Value getSingleOrNull() const;
  Ref<VmSet> getRest();
  Value getRestOrNull() const;
  std::vector<Value> toArray() const { return order_.toArray(); }

  // This set itself when an equal element is present.
  Ref<VmSet> add(Value element) const;
  // This set's elements, then those of `other` not present yet.
  Ref<VmCollection> concatenate(const VmCollection& other) const override;
  // This set's elements that `other` does not contain, in this set's order.
  Ref<VmSet> difference(const VmSet& other) const;
  // The elements of both, in the order of the shorter set (this one's on equal lengths), whose
  // elements they are; every element of the shorter one is probed in the other.
  Ref<VmSet> intersect(const VmSet& other) const;
  Ref<VmSet> take(int64_t n) const;
  Ref<VmSet> drop(int64_t n) const;
  Ref<VmSet> takeLast(int64_t n) const;
  Ref<VmSet> dropLast(int64_t n) const;
  // A pair of the sets before and from `index`.
  Value split(int64_t index) const;
  Value splitOrNull(int64_t index) const;
  Ref<VmList> repeat(int64_t n) const;
  Ref<VmList> reverse() const;
  // A list over the very same vector.
  Ref<VmList> toList() const;
  Ref<VmListing> toListing() const;
  Ref<VmDynamic> toDynamic() const;

  // The same elements in any order.
  bool equals(const Value& other) override;
  // Kept once computed: the value never changes, and hashing a collection nested in
  // collections (a set of a set of ...) would otherwise rehash every level below each time.
  int32_t hashCode() override {
    if (!hashed_) {
      const uint64_t partial = PartialHashes::count();
      const int32_t h = computeHash();
      if (PartialHashes::count() != partial) return h;  // see `PartialHashes`
      hash_ = h;
      hashed_ = true;
    }
    return hash_;
  }
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  void force(bool allowUndefinedValues) override;
  VmClass* getVmClass() const override;

 private:
  friend class VmMap;
  VmSet(ValueHashSet set, ValueVector order) : VmCollection(kKind), set_(std::move(set)), order_(std::move(order)) {}
  VmSet(const ValueHashMap& map, ValueVector keyOrder)
      : VmCollection(kKind), map_(map), order_(std::move(keyOrder)), keysOf_(true) {}
  ~VmSet() override;
  static Ref<VmSet> make(ValueHashSet set, ValueVector order);
  // The set of a map's keys, answering membership from the map's own hash map (shared with it,
  // like the key order), so that reading `keys` copies nothing.
  static Ref<VmSet> keysOf(const ValueHashMap& map, const ValueVector& keyOrder);
  // The hash set of the elements: this set's own, or for a map's key set one made now.
  ValueHashSet hashSet() const;
  Ref<VmSet> withoutFirst() const;
  // This set followed by `other`, a set holding none of this set's elements.
  Ref<VmSet> joinInFront(const VmSet& other) const;
  int32_t computeHash() const;
  // A set of the vector's part (each element distinct already).
  static Ref<VmSet> fromDistinct(ValueVector order);
  // The set of `kept`, one part of this set's vector, where `cut` is the rest of the vector.
  Ref<VmSet> part(ValueVector kept, const ValueVector& cut) const;
  // The rank of an element present in this set.
  int32_t rankOf(const Value& element) const { return keysOf_ ? map_.get(element)->rank : set_.get(element)->rank; }
  // The rank an element appended to this set takes, or -1 when the ranks above the last are
  // used up.
  int32_t nextRank() const;
  // The position in `order` of the element of `set` whose rank is `rank` (present in the set).
  static int32_t indexOfRank(const ValueVector& order, const ValueHashSet& set, int32_t rank);

  // Membership: the set's own hash set, or for the key set of a map (`keysOf_`) the map's hash
  // map, whose keys are exactly the elements. One of the two is alive, so that a set is no
  // larger for the other.
  union {
    ValueHashSet set_;
    ValueHashMap map_;
  };
  ValueVector order_;
  bool keysOf_ = false;
  ForceState forced_;
  bool hashed_ = false;
  int32_t hash_ = 0;
};

}  // namespace vyl::core::runtime
