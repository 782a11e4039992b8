// `VmMap`: an immutable map of a persistent hash map and a vector of its keys in
// first-insertion order.
#pragma once

#include <algorithm>
#include <utility>

#include "core/runtime/partial_hashes.h"
#include "core/runtime/vm_collection.h"
#include "core/util/champ.h"

namespace vyl::core::ast {
class ExpressionNode;
}

namespace vyl::core::runtime {

class VmSet;
class VmList;
class VmMapping;
class VmDynamic;

// A map entry's value with its key's rank, or a set's element with its own. Ranks grow strictly
// along the key or element order (with gaps where some were removed), so a key's or element's
// position is found by a binary search of the order instead of a walk. The rank sits in the tail
// padding of `Value`: an entry is no larger for it.
struct RankedValue : Value {
  RankedValue(Value value, int32_t r) : Value(std::move(value)), rank(r) {}
  // A key put again keeps its place, whatever rank the new entry came with.
  void keepAcrossReplacement(const RankedValue& replaced) { rank = replaced.rank; }
  int32_t rank;
};
static_assert(sizeof(RankedValue) == sizeof(Value), "the rank lives in the value's padding");

// The position among `length` ranked entries of the one with `rank`, given the rank at each
// position. Ranks grow by at least one per position, so the entry lies at most (rank - first
// rank) places in; an order from which nothing was removed has it exactly there.
template <class RankAt>
int32_t positionOfRank(int32_t length, RankAt rankAt, int32_t rank) {
  int32_t hi = static_cast<int32_t>(std::min<int64_t>(length - 1, static_cast<int64_t>(rank) - rankAt(0)));
  if (rankAt(hi) == rank) return hi;
  int32_t lo = 0;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (rankAt(mid) < rank) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

using ValueHashMap = util::ChampMap<Value, RankedValue, ValueHasher, ValueEquals>;

// A key's position is fixed when it first enters the map; putting it again replaces the
// value in place. Lookups go through the hash map, order through the key vector.
class VmMap final : public VmValue {
 public:
  static constexpr HeapKind kKind = HeapKind::Map;
  // `+` with a right operand more than this many times longer than the left one cuts the left
  // one's keys out of the right one and joins the key orders, instead of appending the right
  // one's keys (a set's `+` too).
  static constexpr int32_t kJoinedLengthRatio = 16;

  // The one empty map of the process (immortal, already forced).
  static VmMap* empty();
  // The map of a literal whose arguments are constant nodes, key and value alternating; a
  // repeated key keeps its first position and takes its last value.
  static Ref<VmMap> createFromConstantNodes(const std::vector<ast::ExpressionNode*>& nodes);

  class Builder {
   public:
    void add(Value key, Value value);
    // The value added so far for the key, or null.
    const Value* get(const Value& key) const { return map_.get(key); }
    Ref<VmMap> build();

   private:
    ValueHashMap::Transient map_;
    util::RrbTree<Value>::MutRrbt keyOrder_;
  };

  int32_t getLength() const { return keyOrder_.size(); }
  bool isEmpty() const { return keyOrder_.isEmpty(); }
  bool containsKey(const Value& key) const { return map_.containsKey(key); }
  bool containsValue(const Value& value) const { return map_.containsValue(value, ValueEquals()); }
  // The value for the key, or absent.
  Value getOrNull(const Value& key) const {
    const Value* v = map_.get(key);
    return v ? *v : Value();
  }
  // The value for the key, or the plain null.
  Value getOrVmNull(const Value& key) const {
    const Value* v = map_.get(key);
    return v ? *v : Value::null();
  }
  const ValueVector& getKeyOrder() const { return keyOrder_; }
  // Calls f(key, value) for every entry, in key order.
  template <class F>
  void forEach(F&& f) const {
    keyOrder_.forEach([&](const Value& key) { f(key, *map_.get(key)); });
  }

  Ref<VmMap> put(Value key, Value value) const;
  // This map itself when the key is absent. The key's position is found from its rank.
  Ref<VmMap> remove(const Value& key) const;
  // This map's keys (taking the other's values where it has them), then the other's new keys.
  Ref<VmMap> concatenate(const VmMap& other) const;
  Ref<VmSet> keys() const;
  Ref<VmList> values() const;
  // A list of (key, value) pairs.
  Ref<VmList> entries() const;
  Ref<VmMapping> toMapping() const;
  // String keys become properties (interned), the others entries.
  Ref<VmDynamic> toDynamic() const;

  // Walks the entries in key order.
  class EntryIterator {
   public:
    explicit EntryIterator(const VmMap& map) : map_(&map), keys_(map.keyOrder_.listIterator(0)) {}
    bool hasNext() const { return keys_.hasNext(); }
    std::pair<Value, Value> next() {
      const Value& key = keys_.next();
      return {key, *map_->map_.get(key)};
    }
    void remove() { throw util::UnsupportedOperationError("remove"); }
    void forEachRemaining() { throw util::UnsupportedOperationError("forEachRemaining"); }

   private:
    const VmMap* map_;
    util::RrbTree<Value>::ListIter keys_;
  };
  EntryIterator iterator() const { return EntryIterator(*this); }

  // The same entries in any order.
  bool equals(const Value& other) override;
  // Kept once computed: the value never changes, and hashing a collection nested in
  // collections (a set of a set of ...) would otherwise rehash every level below each time.
  int32_t hashCode() override {
    if (!hashed_) {
      const uint64_t partial = PartialHashes::count();
      const int32_t h = map_.hashCode(ValueHasher(), EntryValueHasher());
      if (PartialHashes::count() != partial) return h;  // see `PartialHashes`
      hash_ = h;
      hashed_ = true;
    }
    return hash_;
  }
  // Keys and values are forced first (undefined members show as "?"), as for objects.
  std::u16string toString() override {
    force(true);
    return renderSingleLine(self());
  }
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  void force(bool allowUndefinedValues) override;
  VmClass* getVmClass() const override;

 private:
  VmMap(ValueHashMap map, ValueVector keyOrder) : VmValue(kKind), map_(std::move(map)), keyOrder_(std::move(keyOrder)) {}
  int32_t rankAt(int32_t index) const { return map_.get(keyOrder_.get(index))->rank; }
  // The position in the key order of the key whose rank is `rank` (present in the map).
  int32_t indexOfRank(int32_t rank) const;
  // The rank a key appended to this map takes, or -1 when the ranks above the last are used up.
  int32_t nextRank() const;
  // The same entries in the same order, ranked 0, 1, 2, ... anew.
  static Ref<VmMap> reranked(const VmMap& map);

  ValueHashMap map_;
  ValueVector keyOrder_;
  ForceState forced_;
  bool hashed_ = false;
  int32_t hash_ = 0;
};

}  // namespace vyl::core::runtime
