// `OrderedKeyMap`: the insertion-ordered map from `MemberKey` behind member maps and member
// caches; linear for a few entries, with an open-addressing index beyond (or none for a run of
// consecutive element indices), and a one-word filter that rejects most absent names without
// looking at any entry.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/runtime/member_key.h"

namespace vyl::core::runtime {

// Entries keep the order in which their keys were first put; putting a present key replaces
// its value in place. Nothing is ever removed.
//
// Member lookups along a parent chain mostly miss (a name is defined at one level), so the
// map keeps a 64-bit filter of the hashes of its identifier, definition, Int and Boolean
// keys: a lookup of such a key whose bit is clear is answered without a probe; a lookup of any
// other key in a map that holds no such other key is answered at once. Up to
// `kLinearLimit` entries a lookup scans identity compares; a larger map keeps an index of
// entry positions probed by the key's hash. A larger map whose keys are Ints, each one more
// than the one before (the elements of a listing, put in order), needs no index: a key's
// position is its distance from the first key. Such maps can hold millions of entries, where
// each probe of an index would cost several cache misses.
template <class V>
class OrderedKeyMap {
 public:
  struct Entry {
    MemberKey key;
    V value;
  };

  OrderedKeyMap() = default;
  explicit OrderedKeyMap(size_t capacity) { entries_.reserve(capacity); }
  OrderedKeyMap(const OrderedKeyMap& o)
      : entries_(o.entries_),
        index_(o.index_ ? std::make_unique<Index>(*o.index_) : nullptr),
        filter_(o.filter_),
        consecutive_(o.consecutive_),
        deepKeys_(o.deepKeys_) {}
  OrderedKeyMap(OrderedKeyMap&&) noexcept = default;
  OrderedKeyMap& operator=(const OrderedKeyMap& o) {
    if (this != &o) {
      entries_ = o.entries_;
      index_ = o.index_ ? std::make_unique<Index>(*o.index_) : nullptr;
      filter_ = o.filter_;
      consecutive_ = o.consecutive_;
      deepKeys_ = o.deepKeys_;
    }
    return *this;
  }
  OrderedKeyMap& operator=(OrderedKeyMap&&) noexcept = default;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry* begin() const { return entries_.data(); }
  const Entry* end() const { return entries_.data() + entries_.size(); }
  Entry* begin() { return entries_.data(); }
  Entry* end() { return entries_.data() + entries_.size(); }
  const Entry& at(size_t i) const { return entries_[i]; }
  void reserve(size_t n) { entries_.reserve(n); }

  // The value for the key, or null. The pointer is valid until the next `put`.
  [[gnu::always_inline]] const V* find(const MemberKey& key) const {
    if (key.hasCheapHash()) return find(key, key.cheapHash());
    int64_t i = indexOfDeep(key);
    return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].value;
  }
  // The same with the key's `cheapHash` computed by the caller (once for a whole chain).
  [[gnu::always_inline]] const V* find(const MemberKey& key, uint32_t cheapHash) const {
    int64_t i = indexOfCheap(key, cheapHash);
    return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].value;
  }
  V* find(const MemberKey& key) { return const_cast<V*>(static_cast<const OrderedKeyMap*>(this)->find(key)); }
  bool contains(const MemberKey& key) const { return find(key) != nullptr; }

  // Position of the key's entry, or -1.
  int64_t indexOf(const MemberKey& key) const {
    return key.hasCheapHash() ? indexOfCheap(key, key.cheapHash()) : indexOfDeep(key);
  }

  // The same with the key's `cheapHash` computed by the caller; only for keys that have one.
  int64_t indexOf(const MemberKey& key, uint32_t cheapHash) const { return indexOfCheap(key, cheapHash); }

  // Puts the entry; a present key keeps its position. True when the key was new.
  bool put(const MemberKey& key, V value) {
    int64_t i = indexOf(key);
    if (i >= 0) {
      entries_[static_cast<size_t>(i)].value = std::move(value);
      return false;
    }
    if (entries_.capacity() == 0) entries_.reserve(4);
    consecutive_ = consecutive_ && key.isInt() && (entries_.empty() || followsLast(key));
    entries_.push_back(Entry{key, std::move(value)});
    if (key.hasCheapHash()) {
      filter_ |= filterBit(key.cheapHash());
    } else {
      deepKeys_ = true;
    }
    if (index_) {
      index_->hashes.push_back(key.hash());
      if (entries_.size() * 2 > index_->slots.size()) {
        rebuildIndex(index_->slots.size() * 2);
      } else {
        insertIntoIndex(entries_.size() - 1);
      }
    } else if (entries_.size() > kLinearLimit && !consecutive_) {
      index_ = std::make_unique<Index>();
      index_->hashes.reserve(entries_.capacity());
      for (const Entry& e : entries_) index_->hashes.push_back(e.key.hash());
      size_t slots = 64;
      while (entries_.size() * 2 > slots) slots *= 2;
      rebuildIndex(slots);
    }
    return true;
  }

  void clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    index_.reset();
    filter_ = 0;
    consecutive_ = true;
    deepKeys_ = false;
  }

  static constexpr size_t kLinearLimit = 8;

 private:
  struct Index {
    std::vector<uint32_t> hashes;  // per entry
    std::vector<uint32_t> slots;   // entry position + 1, 0 for an empty slot; power-of-two size
  };

  // The filter uses high hash bits; the index uses low ones.
  static uint64_t filterBit(uint32_t h) { return uint64_t{1} << (h >> 26); }

  int64_t probe(const MemberKey& key, uint32_t h) const {
    size_t mask = index_->slots.size() - 1;
    for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
      uint32_t e = index_->slots[slot];
      if (e == 0) return -1;
      size_t i = e - 1;
      if (index_->hashes[i] == h && entries_[i].key == key) return static_cast<int64_t>(i);
    }
  }
  // Whether `key`, an Int, is one more than the last key (which is an Int too), in the Int
  // arithmetic that wraps: a run of keys and their positions stay one to one.
  bool followsLast(const MemberKey& key) const {
    return static_cast<uint64_t>(key.asInt()) - static_cast<uint64_t>(entries_.back().key.asInt()) == 1;
  }
  // Position of the key in a map of consecutive Int keys (one past `kLinearLimit` entries and
  // no index). Only an Int key can be equal to one of them.
  int64_t indexOfConsecutive(const MemberKey& key) const {
    if (!key.isInt()) return -1;
    uint64_t distance = static_cast<uint64_t>(key.asInt()) - static_cast<uint64_t>(entries_[0].key.asInt());
    return distance < entries_.size() ? static_cast<int64_t>(distance) : -1;
  }
  // A key that is equal only to an identical one (identifier, definition, Int, Boolean).
  [[gnu::always_inline]] int64_t indexOfCheap(const MemberKey& key, uint32_t h) const {
    if (!(filter_ & filterBit(h))) return -1;
    if (!index_) [[likely]] {
      if (entries_.size() > kLinearLimit) [[unlikely]]
        return indexOfConsecutive(key);
      for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key.isIdentical(key)) return static_cast<int64_t>(i);
      return -1;
    }
    return probe(key, h);
  }
  // A key compared by the value model's equality (a Float, String, null or object key). Such a
  // key equals only a key of its own kind, so a map that holds none (a prototype's map of
  // names, a listing's elements) answers without a compare.
  int64_t indexOfDeep(const MemberKey& key) const {
    if (!deepKeys_) return -1;
    if (index_) return probe(key, key.hash());
    if (entries_.size() > kLinearLimit) return indexOfConsecutive(key);
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].key == key) return static_cast<int64_t>(i);
    return -1;
  }
  void rebuildIndex(size_t slots) {
    index_->slots.assign(slots, 0);
    for (size_t i = 0; i < entries_.size(); ++i) insertIntoIndex(i);
  }
  void insertIntoIndex(size_t i) {
    size_t mask = index_->slots.size() - 1;
    size_t slot = index_->hashes[i] & mask;
    while (index_->slots[slot] != 0) slot = (slot + 1) & mask;
    index_->slots[slot] = static_cast<uint32_t>(i + 1);
  }

  std::vector<Entry> entries_;
  std::unique_ptr<Index> index_;
  uint64_t filter_ = 0;
  // Every key so far is an Int one more than the key before it.
  bool consecutive_ = true;
  // Some key needs the value model's equality (a Float, String, null or object key).
  bool deepKeys_ = false;
};

}  // namespace vyl::core::runtime
