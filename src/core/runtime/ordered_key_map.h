// `OrderedKeyMap`: the insertion-ordered map from `MemberKey` behind member maps and member
// caches; linear for a few entries, with an open-addressing index beyond.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/runtime/member_key.h"

namespace vyl::core::runtime {

// Entries keep the order in which their keys were first put; putting a present key replaces
// its value in place. Objects have few members, so up to `kLinearLimit` entries a lookup is
// a scan of identifier compares; a larger map keeps an index of entry positions, probed by
// the key's hash, so a lookup stays one probe in the common case. Nothing is ever removed.
template <class V>
class OrderedKeyMap {
 public:
  struct Entry {
    MemberKey key;
    V value;
  };

  OrderedKeyMap() = default;
  explicit OrderedKeyMap(size_t capacity) { entries_.reserve(capacity); }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry* begin() const { return entries_.data(); }
  const Entry* end() const { return entries_.data() + entries_.size(); }
  Entry* begin() { return entries_.data(); }
  Entry* end() { return entries_.data() + entries_.size(); }
  const Entry& at(size_t i) const { return entries_[i]; }
  void reserve(size_t n) { entries_.reserve(n); }

  // The value for the key, or null. The pointer is valid until the next `put`.
  const V* find(const MemberKey& key) const {
    int64_t i = indexOf(key);
    return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].value;
  }
  V* find(const MemberKey& key) {
    int64_t i = indexOf(key);
    return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].value;
  }
  bool contains(const MemberKey& key) const { return indexOf(key) >= 0; }

  // Puts the entry; a present key keeps its position. True when the key was new.
  bool put(const MemberKey& key, V value) {
    int64_t i = indexOf(key);
    if (i >= 0) {
      entries_[static_cast<size_t>(i)].value = std::move(value);
      return false;
    }
    entries_.push_back(Entry{key, std::move(value)});
    if (!index_.empty()) {
      hashes_.push_back(key.hash());
      if (entries_.size() * 2 > index_.size()) {
        rebuildIndex(index_.size() * 2);
      } else {
        insertIntoIndex(entries_.size() - 1);
      }
    } else if (entries_.size() > kLinearLimit) {
      hashes_.reserve(entries_.capacity());
      for (const Entry& e : entries_) hashes_.push_back(e.key.hash());
      rebuildIndex(64);
    }
    return true;
  }

  void clear() {
    entries_.clear();
    hashes_.clear();
    index_.clear();
  }

  // Position of the key's entry, or -1.
  int64_t indexOf(const MemberKey& key) const {
    if (index_.empty()) {
      for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key.isIdentical(key)) return static_cast<int64_t>(i);
      if (key.needsDeepCompare()) {  // non-identical value keys may still be equal
        for (size_t i = 0; i < entries_.size(); ++i)
          if (entries_[i].key == key) return static_cast<int64_t>(i);
      }
      return -1;
    }
    uint32_t h = key.hash();
    size_t mask = index_.size() - 1;
    for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
      uint32_t e = index_[slot];
      if (e == 0) return -1;
      size_t i = e - 1;
      if (hashes_[i] == h && entries_[i].key == key) return static_cast<int64_t>(i);
    }
  }

  static constexpr size_t kLinearLimit = 8;

 private:
  void rebuildIndex(size_t slots) {
    index_.assign(slots, 0);
    for (size_t i = 0; i < entries_.size(); ++i) insertIntoIndex(i);
  }
  void insertIntoIndex(size_t i) {
    size_t mask = index_.size() - 1;
    size_t slot = hashes_[i] & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<uint32_t>(i + 1);
  }

  std::vector<Entry> entries_;
  std::vector<uint32_t> hashes_;  // per entry, once indexed
  std::vector<uint32_t> index_;   // entry position + 1, 0 for an empty slot; power-of-two size
};

}  // namespace vyl::core::runtime
