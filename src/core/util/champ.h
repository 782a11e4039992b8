// Persistent hash maps and sets with transient builders: a compressed hash-array mapped prefix trie (CHAMP).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "core/util/evaluation_error.h"

namespace vyl::core::util {

namespace champ_detail {

inline int bitCount(std::uint32_t x) noexcept {
#ifdef __POPCNT__
  return __builtin_popcount(x);
#else  // without the instruction the builtin is a library call
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return static_cast<int>((x * 0x01010101u) >> 24);
#endif
}

struct MapKey {
  template <class E>
  static const auto& of(const E& entry) noexcept {
    return entry.first;
  }
};
struct SetKey {
  template <class E>
  static const E& of(const E& entry) noexcept {
    return entry;
  }
};

// The trie shared by maps (entries are key-value pairs) and sets (entries are the keys).
//
// A node holds, for each 5-bit fragment of the key hash at its depth, either an entry (bit set in
// dataMap) or a child node (bit set in nodeMap), both packed in fragment order. Keys whose 32-bit
// hashes are equal end in a collision node below the last level, searched linearly. Nodes are
// reference-counted without atomics; the empty node is immortal. A transient edits a node in
// place when it holds the only reference to it, and copies it first otherwise.
template <class E, class K, class KeyOf, class Hash, class Eq>
class Trie {
 public:
  static constexpr std::uint32_t BITS = 5;
  static constexpr std::uint32_t HASH_BITS = 32;
  static constexpr std::uint32_t IMMORTAL = 0xFFFFFFFFu;

  struct Node {
    mutable std::uint32_t refs;
    std::uint32_t dataMap;  // a collision node: its entry count
    std::uint32_t nodeMap;
    std::uint32_t entryCapacity;
    std::uint16_t nodeCapacity;
    bool collision;
  };

  static std::uint32_t hashOf(const K& key) {
    const auto h = Hash{}(key);
    if constexpr (sizeof(h) > 4) {
      return static_cast<std::uint32_t>(static_cast<std::uint64_t>(h) ^ (static_cast<std::uint64_t>(h) >> 32));
    } else {
      return static_cast<std::uint32_t>(h);
    }
  }
  static const K& keyOf(const E& entry) noexcept { return KeyOf::of(entry); }
  // An entry about to replace an equal key's entry takes over what its value keeps across
  // replacements (a map value with `keepAcrossReplacement`, such as a key's rank); others nothing.
  static void takeOver(const E& existing, E& entry) {
    if constexpr (requires { entry.second.keepAcrossReplacement(existing.second); }) {
      entry.second.keepAcrossReplacement(existing.second);
    }
  }

  static Node* empty() noexcept { return &EMPTY; }
  static void incRef(const Node* node) noexcept {
    if (node->refs != IMMORTAL) ++node->refs;
  }
  static void decRef(const Node* node) noexcept {
    if (node->refs != IMMORTAL && --node->refs == 0) destroy(const_cast<Node*>(node));
  }

  static std::uint32_t entryCount(const Node* node) noexcept {
    return node->collision ? node->dataMap : static_cast<std::uint32_t>(bitCount(node->dataMap));
  }
  static std::uint32_t childCount(const Node* node) noexcept { return static_cast<std::uint32_t>(bitCount(node->nodeMap)); }
  static E* entries(Node* node) noexcept {
    return reinterpret_cast<E*>(reinterpret_cast<char*>(node) + entriesOffset(node->nodeCapacity));
  }
  static const E* entries(const Node* node) noexcept {
    return reinterpret_cast<const E*>(reinterpret_cast<const char*>(node) + entriesOffset(node->nodeCapacity));
  }
  static Node** children(Node* node) noexcept { return reinterpret_cast<Node**>(reinterpret_cast<char*>(node) + CHILDREN_OFFSET); }
  static const Node* const* children(const Node* node) noexcept {
    return reinterpret_cast<const Node* const*>(reinterpret_cast<const char*>(node) + CHILDREN_OFFSET);
  }

  static const E* find(const Node* node, const K& key, std::uint32_t hash) {
    for (std::uint32_t shift = 0;; shift += BITS) {
      if (node->collision) {
        const E* items = entries(node);
        for (std::uint32_t i = 0; i < node->dataMap; ++i) {
          if (Eq{}(keyOf(items[i]), key)) return items + i;
        }
        return nullptr;
      }
      const std::uint32_t bit = 1u << ((hash >> shift) & 31u);
      if ((node->dataMap & bit) != 0) {
        const E& entry = entries(node)[bitCount(node->dataMap & (bit - 1))];
        return Eq{}(keyOf(entry), key) ? &entry : nullptr;
      }
      if ((node->nodeMap & bit) == 0) return nullptr;
      node = children(node)[bitCount(node->nodeMap & (bit - 1))];
    }
  }

  // Persistent insert-or-replace: the new node (one reference, the caller's), or null when nothing
  // changes (a set's present key, when replace is false).
  static Node* insert(const Node* node, std::uint32_t shift, std::uint32_t hash, E& entry, bool replace, bool& added) {
    if (node->collision) {
      const E* items = entries(node);
      for (std::uint32_t i = 0; i < node->dataMap; ++i) {
        if (Eq{}(keyOf(items[i]), keyOf(entry))) {
          if (!replace) return nullptr;
          takeOver(items[i], entry);
          return copyReplacing(node, i, std::move(entry));
        }
      }
      added = true;
      return copyInserting(node, 0, node->dataMap, std::move(entry));
    }
    const std::uint32_t bit = 1u << ((hash >> shift) & 31u);
    if ((node->dataMap & bit) != 0) {
      const std::uint32_t index = bitCount(node->dataMap & (bit - 1));
      const E& existing = entries(node)[index];
      if (Eq{}(keyOf(existing), keyOf(entry))) {
        if (!replace) return nullptr;
        takeOver(existing, entry);
        return copyReplacing(node, index, std::move(entry));
      }
      added = true;
      E kept(existing);
      Node* child = mergeTwo(std::move(kept), hashOf(keyOf(existing)), std::move(entry), hash, shift + BITS);
      return copyMigratingToChild(node, bit, child);
    }
    if ((node->nodeMap & bit) != 0) {
      const std::uint32_t index = bitCount(node->nodeMap & (bit - 1));
      Node* child = insert(children(node)[index], shift + BITS, hash, entry, replace, added);
      if (child == nullptr) return nullptr;
      return copyReplacingChild(node, index, child);
    }
    added = true;
    return copyInserting(node, bit, bitCount(node->dataMap & (bit - 1)), std::move(entry));
  }

  // Transient insert-or-replace into *slot, which holds one reference to its node.
  static void insertInPlace(Node*& slot, std::uint32_t shift, std::uint32_t hash, E& entry, bool replace, bool& added) {
    if (slot->refs != 1) {  // shared: edit a private copy
      Node* copy = clone(slot);
      decRef(slot);
      slot = copy;
    }
    Node* node = slot;
    if (node->collision) {
      E* items = entries(node);
      for (std::uint32_t i = 0; i < node->dataMap; ++i) {
        if (Eq{}(keyOf(items[i]), keyOf(entry))) {
          if (replace) {
            takeOver(items[i], entry);
            items[i] = std::move(entry);
          }
          return;
        }
      }
      insertEntryInPlace(slot, 0, node->dataMap, std::move(entry));
      added = true;
      return;
    }
    const std::uint32_t bit = 1u << ((hash >> shift) & 31u);
    if ((node->dataMap & bit) != 0) {
      const std::uint32_t index = bitCount(node->dataMap & (bit - 1));
      E& existing = entries(node)[index];
      if (Eq{}(keyOf(existing), keyOf(entry))) {
        if (replace) {
          takeOver(existing, entry);
          existing = std::move(entry);
        }
        return;
      }
      const std::uint32_t existingHash = hashOf(keyOf(existing));
      E kept(existing);  // copied, so that a failed allocation below loses nothing
      Node* child = mergeTwo(std::move(kept), existingHash, std::move(entry), hash, shift + BITS);
      insertChildInPlace(slot, bit, child);
      removeEntryInPlace(slot, bit, index);
      added = true;
      return;
    }
    if ((node->nodeMap & bit) != 0) {
      insertInPlace(children(node)[bitCount(node->nodeMap & (bit - 1))], shift + BITS, hash, entry, replace, added);
      return;
    }
    insertEntryInPlace(slot, bit, bitCount(node->dataMap & (bit - 1)), std::move(entry));
    added = true;
  }

  // Persistent removal: the new node, or null when the key is absent. A node below the root that
  // is left with one entry and no child is handed up, and its parent takes the entry in.
  static Node* remove(const Node* node, std::uint32_t shift, std::uint32_t hash, const K& key) {
    if (node->collision) {
      const E* items = entries(node);
      for (std::uint32_t i = 0; i < node->dataMap; ++i) {
        if (Eq{}(keyOf(items[i]), key)) return copyRemoving(node, 0, i);
      }
      return nullptr;
    }
    const std::uint32_t bit = 1u << ((hash >> shift) & 31u);
    if ((node->dataMap & bit) != 0) {
      const std::uint32_t index = bitCount(node->dataMap & (bit - 1));
      if (!Eq{}(keyOf(entries(node)[index]), key)) return nullptr;
      if (shift == 0 && node->nodeMap == 0 && entryCount(node) == 1) {
        incRef(empty());
        return empty();
      }
      return copyRemoving(node, bit, index);
    }
    if ((node->nodeMap & bit) == 0) return nullptr;
    const std::uint32_t index = bitCount(node->nodeMap & (bit - 1));
    Node* child = remove(children(node)[index], shift + BITS, hash, key);
    if (child == nullptr) return nullptr;
    if (isSingleEntry(child)) {
      if (shift > 0 && node->dataMap == 0 && childCount(node) == 1) return child;  // hand it further up
      Node* inlined = copyMigratingToEntry(node, bit, index, entries(child)[0]);
      decRef(child);
      return inlined;
    }
    return copyReplacingChild(node, index, child);
  }

  // Walks the entries of a trie: each node's entries, then its children, depth first.
  class Iter {
   public:
    using value_type = E;
    using difference_type = std::ptrdiff_t;
    using reference = const E&;
    using iterator_category = std::input_iterator_tag;

    explicit Iter(const Node* root) noexcept : root_(root) {
      incRef(root);
      stack_[0] = {root, 0};
      depth_ = 1;
      cur_ = entries(root);
      end_ = cur_ + entryCount(root);
      if (cur_ == end_) advance();
    }
    Iter(const Iter& other) noexcept : root_(other.root_), cur_(other.cur_), end_(other.end_), depth_(other.depth_) {
      incRef(root_);
      for (int i = 0; i < depth_; ++i) stack_[i] = other.stack_[i];
    }
    Iter& operator=(const Iter&) = delete;
    ~Iter() { decRef(root_); }

    bool hasNext() const noexcept { return cur_ != end_; }
    const E& operator*() const noexcept { return *cur_; }
    const E* operator->() const noexcept { return cur_; }
    Iter& operator++() noexcept {
      if (++cur_ == end_) advance();
      return *this;
    }
    void operator++(int) noexcept { ++*this; }
    bool operator==(std::default_sentinel_t) const noexcept { return cur_ == end_; }

   private:
    struct Frame {
      const Node* node;
      std::uint32_t next;  // the next child to enter
    };
    void advance() noexcept {
      while (depth_ > 0) {
        Frame& top = stack_[depth_ - 1];
        if (top.next < childCount(top.node)) {
          const Node* child = children(top.node)[top.next++];
          stack_[depth_++] = {child, 0};
          cur_ = entries(child);
          end_ = cur_ + entryCount(child);
          if (cur_ != end_) return;
        } else {
          --depth_;
        }
      }
      cur_ = end_ = nullptr;
    }

    const Node* root_;
    const E* cur_ = nullptr;
    const E* end_ = nullptr;
    int depth_ = 0;
    Frame stack_[HASH_BITS / BITS + 2];
  };

 private:
  // The child slots come first, at a fixed offset: a lookup that descends finds its slot without
  // first reading how much entry room the node has, and the slots of a small node share the
  // header's cache line.
  static constexpr std::size_t CHILDREN_OFFSET = (sizeof(Node) + alignof(Node*) - 1) / alignof(Node*) * alignof(Node*);
  static_assert(alignof(E) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "entries must fit the default allocation alignment");

  static constinit inline Node EMPTY{IMMORTAL, 0, 0, 0, 0, false};

  static constexpr std::size_t entriesOffset(std::uint32_t nodeCapacity) noexcept {
    const std::size_t end = CHILDREN_OFFSET + sizeof(Node*) * nodeCapacity;
    return (end + alignof(E) - 1) / alignof(E) * alignof(E);
  }

  static bool isSingleEntry(const Node* node) noexcept { return node->nodeMap == 0 && entryCount(node) == 1; }

  static Node* allocate(std::uint32_t entryCapacity, std::uint32_t nodeCapacity, bool collision) {
    void* memory = ::operator new(entriesOffset(nodeCapacity) + sizeof(E) * entryCapacity);
    return ::new (memory) Node{1, 0, 0, entryCapacity, static_cast<std::uint16_t>(nodeCapacity), collision};
  }
  [[gnu::noinline]] static void destroy(Node* node) noexcept {
    E* items = entries(node);
    const std::uint32_t count = entryCount(node);
    for (std::uint32_t i = 0; i < count; ++i) items[i].~E();
    Node** kids = children(node);
    const std::uint32_t kidCount = childCount(node);
    for (std::uint32_t i = 0; i < kidCount; ++i) decRef(kids[i]);
    ::operator delete(static_cast<void*>(node));
  }

  // Fills a new node's entries one by one, so that a throwing copy leaves nothing half-built.
  class Filler {
   public:
    Filler(std::uint32_t entryCapacity, std::uint32_t nodeCapacity, bool collision)
        : node_(allocate(entryCapacity, nodeCapacity, collision)) {}
    ~Filler() {
      if (node_ == nullptr) return;
      for (std::uint32_t i = 0; i < entries_; ++i) entries(node_)[i].~E();
      for (std::uint32_t i = 0; i < children_; ++i) decRef(children(node_)[i]);
      ::operator delete(static_cast<void*>(node_));
    }
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;
    template <class Arg>
    void entry(Arg&& value) {
      ::new (static_cast<void*>(entries(node_) + entries_)) E(std::forward<Arg>(value));
      ++entries_;
    }
    void child(Node* adopted) noexcept { children(node_)[children_++] = adopted; }
    void sharedChild(const Node* node) noexcept {
      incRef(node);
      child(const_cast<Node*>(node));
    }
    Node* finish(std::uint32_t dataMap, std::uint32_t nodeMap) noexcept {
      Node* node = std::exchange(node_, nullptr);
      node->dataMap = node->collision ? entries_ : dataMap;
      node->nodeMap = nodeMap;
      return node;
    }

   private:
    Node* node_;
    std::uint32_t entries_ = 0;
    std::uint32_t children_ = 0;
  };

  static Node* mergeTwo(E&& a, std::uint32_t hashA, E&& b, std::uint32_t hashB, std::uint32_t shift) {
    if (shift >= HASH_BITS) {  // equal hashes: a collision node
      Filler filler(2, 0, true);
      filler.entry(std::move(a));
      filler.entry(std::move(b));
      return filler.finish(0, 0);
    }
    const std::uint32_t fragA = (hashA >> shift) & 31u;
    const std::uint32_t fragB = (hashB >> shift) & 31u;
    if (fragA != fragB) {
      Filler filler(2, 0, false);
      if (fragA < fragB) {
        filler.entry(std::move(a));
        filler.entry(std::move(b));
      } else {
        filler.entry(std::move(b));
        filler.entry(std::move(a));
      }
      return filler.finish((1u << fragA) | (1u << fragB), 0);
    }
    Node* child = mergeTwo(std::move(a), hashA, std::move(b), hashB, shift + BITS);
    Filler filler(0, 1, false);
    filler.child(child);
    return filler.finish(0, 1u << fragA);
  }

  static Node* copyReplacing(const Node* node, std::uint32_t index, E&& entry) {
    const std::uint32_t count = entryCount(node);
    const std::uint32_t kids = childCount(node);
    Filler filler(count, kids, node->collision);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i == index) {
        filler.entry(std::move(entry));
      } else {
        filler.entry(entries(node)[i]);
      }
    }
    for (std::uint32_t i = 0; i < kids; ++i) filler.sharedChild(children(node)[i]);
    return filler.finish(node->dataMap, node->nodeMap);
  }
  static Node* copyInserting(const Node* node, std::uint32_t bit, std::uint32_t index, E&& entry) {
    const std::uint32_t count = entryCount(node);
    const std::uint32_t kids = childCount(node);
    Filler filler(count + 1, kids, node->collision);
    for (std::uint32_t i = 0; i < index; ++i) filler.entry(entries(node)[i]);
    filler.entry(std::move(entry));
    for (std::uint32_t i = index; i < count; ++i) filler.entry(entries(node)[i]);
    for (std::uint32_t i = 0; i < kids; ++i) filler.sharedChild(children(node)[i]);
    return filler.finish(node->dataMap | bit, node->nodeMap);
  }
  static Node* copyRemoving(const Node* node, std::uint32_t bit, std::uint32_t index) {
    const std::uint32_t count = entryCount(node);
    const std::uint32_t kids = childCount(node);
    Filler filler(count - 1, kids, node->collision);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i != index) filler.entry(entries(node)[i]);
    }
    for (std::uint32_t i = 0; i < kids; ++i) filler.sharedChild(children(node)[i]);
    return filler.finish(node->dataMap & ~bit, node->nodeMap);
  }
  // Holds a node reference that is not yet stored anywhere.
  struct Held {
    Node* node;
    ~Held() {
      if (node != nullptr) decRef(node);
    }
    Node* release() noexcept { return std::exchange(node, nullptr); }
  };

  static Node* copyReplacingChild(const Node* node, std::uint32_t index, Node* child) {
    Held held{child};
    const std::uint32_t count = entryCount(node);
    const std::uint32_t kids = childCount(node);
    Filler filler(count, kids, false);
    for (std::uint32_t i = 0; i < count; ++i) filler.entry(entries(node)[i]);
    for (std::uint32_t i = 0; i < kids; ++i) {
      if (i == index) {
        filler.child(held.release());
      } else {
        filler.sharedChild(children(node)[i]);
      }
    }
    return filler.finish(node->dataMap, node->nodeMap);
  }
  // The entry at bit moves down into the new child at the same bit.
  static Node* copyMigratingToChild(const Node* node, std::uint32_t bit, Node* child) {
    Held held{child};
    const std::uint32_t count = entryCount(node);
    const std::uint32_t kids = childCount(node);
    const std::uint32_t entryIndex = bitCount(node->dataMap & (bit - 1));
    const std::uint32_t childIndex = bitCount(node->nodeMap & (bit - 1));
    Filler filler(count - 1, kids + 1, false);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i != entryIndex) filler.entry(entries(node)[i]);
    }
    for (std::uint32_t i = 0; i < childIndex; ++i) filler.sharedChild(children(node)[i]);
    filler.child(held.release());
    for (std::uint32_t i = childIndex; i < kids; ++i) filler.sharedChild(children(node)[i]);
    return filler.finish(node->dataMap & ~bit, node->nodeMap | bit);
  }
  // The child at bit is replaced by its one entry.
  static Node* copyMigratingToEntry(const Node* node, std::uint32_t bit, std::uint32_t childIndex, const E& entry) {
    const std::uint32_t count = entryCount(node);
    const std::uint32_t kids = childCount(node);
    const std::uint32_t entryIndex = bitCount(node->dataMap & (bit - 1));
    Filler filler(count + 1, kids - 1, false);
    for (std::uint32_t i = 0; i < entryIndex; ++i) filler.entry(entries(node)[i]);
    filler.entry(entry);
    for (std::uint32_t i = entryIndex; i < count; ++i) filler.entry(entries(node)[i]);
    for (std::uint32_t i = 0; i < kids; ++i) {
      if (i != childIndex) filler.sharedChild(children(node)[i]);
    }
    return filler.finish(node->dataMap | bit, node->nodeMap & ~bit);
  }
  // A private copy for a transient to edit, with the same room.
  static Node* clone(const Node* node) {
    const std::uint32_t count = entryCount(node);
    const std::uint32_t kids = childCount(node);
    Filler filler(count > node->entryCapacity ? count : node->entryCapacity,
                  kids > node->nodeCapacity ? kids : node->nodeCapacity, node->collision);
    for (std::uint32_t i = 0; i < count; ++i) filler.entry(entries(node)[i]);
    for (std::uint32_t i = 0; i < kids; ++i) filler.sharedChild(children(node)[i]);
    return filler.finish(node->dataMap, node->nodeMap);
  }
  // Room doubles, up to the 32 slots a level can use (collision nodes grow without bound).
  static std::uint32_t grown(std::uint32_t needed, std::uint32_t capacity, bool collision) noexcept {
    std::uint32_t room = capacity < 2 ? 2 : capacity * 2;
    if (!collision && room > 32) room = 32;
    return room < needed ? needed : room;
  }
  // Moves an exclusively held node into a new one with more room; slot then points at it.
  static void regrow(Node*& slot, std::uint32_t entryCapacity, std::uint32_t nodeCapacity) {
    Node* old = slot;
    Node* node = allocate(entryCapacity, nodeCapacity, old->collision);
    const std::uint32_t count = entryCount(old);
    const std::uint32_t kids = childCount(old);
    E* from = entries(old);
    E* to = entries(node);
    for (std::uint32_t i = 0; i < count; ++i) {
      ::new (static_cast<void*>(to + i)) E(std::move(from[i]));
      from[i].~E();
    }
    for (std::uint32_t i = 0; i < kids; ++i) children(node)[i] = children(old)[i];
    node->dataMap = old->dataMap;
    node->nodeMap = old->nodeMap;
    ::operator delete(static_cast<void*>(old));
    slot = node;
  }
  static void insertEntryInPlace(Node*& slot, std::uint32_t bit, std::uint32_t index, E&& entry) {
    const std::uint32_t count = entryCount(slot);
    if (count == slot->entryCapacity) regrow(slot, grown(count + 1, slot->entryCapacity, slot->collision), slot->nodeCapacity);
    E* items = entries(slot);
    if (index == count) {
      ::new (static_cast<void*>(items + count)) E(std::move(entry));
    } else {
      ::new (static_cast<void*>(items + count)) E(std::move(items[count - 1]));
      for (std::uint32_t i = count - 1; i > index; --i) items[i] = std::move(items[i - 1]);
      items[index] = std::move(entry);
    }
    if (slot->collision) {
      ++slot->dataMap;
    } else {
      slot->dataMap |= bit;
    }
  }
  static void removeEntryInPlace(Node* node, std::uint32_t bit, std::uint32_t index) noexcept {
    const std::uint32_t count = entryCount(node);
    E* items = entries(node);
    for (std::uint32_t i = index; i + 1 < count; ++i) items[i] = std::move(items[i + 1]);
    items[count - 1].~E();
    node->dataMap &= ~bit;
  }
  static void insertChildInPlace(Node*& slot, std::uint32_t bit, Node* child) {
    Held held{child};
    const std::uint32_t kids = childCount(slot);
    if (kids == slot->nodeCapacity) regrow(slot, slot->entryCapacity, grown(kids + 1, slot->nodeCapacity, false));
    Node** slots = children(slot);
    const std::uint32_t index = bitCount(slot->nodeMap & (bit - 1));
    for (std::uint32_t i = kids; i > index; --i) slots[i] = slots[i - 1];
    slots[index] = held.release();
    slot->nodeMap |= bit;
  }
};

}  // namespace champ_detail

// A persistent hash map. Every change yields a new map and leaves the receiver as it was; the
// versions share the untouched parts of the trie. Keys are hashed with Hash and compared with Eq.
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class ChampMap {
  using Trie = champ_detail::Trie<std::pair<K, V>, K, champ_detail::MapKey, Hash, Eq>;
  using Node = typename Trie::Node;

 public:
  using Entry = std::pair<K, V>;
  using Iter = typename Trie::Iter;
  class Transient;

  // The empty map.
  ChampMap() noexcept : root_(Trie::empty()), size_(0) {}
  ChampMap(const ChampMap& other) noexcept : root_(other.root_), size_(other.size_) { Trie::incRef(root_); }
  ChampMap(ChampMap&& other) noexcept : root_(std::exchange(other.root_, Trie::empty())), size_(std::exchange(other.size_, 0)) {}
  ChampMap& operator=(ChampMap other) noexcept {
    std::swap(root_, other.root_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~ChampMap() { Trie::decRef(root_); }

  std::int32_t size() const noexcept { return size_; }
  bool isEmpty() const noexcept { return size_ == 0; }
  // The value for key, or null when key is absent.
  const V* get(const K& key) const {
    const Entry* entry = Trie::find(root_, key, Trie::hashOf(key));
    return entry == nullptr ? nullptr : &entry->second;
  }
  bool containsKey(const K& key) const { return Trie::find(root_, key, Trie::hashOf(key)) != nullptr; }
  // Whether some entry's value is accepted by eq (a linear scan).
  template <class T = V, class ValueEq = std::equal_to<V>>
  bool containsValue(const T& value, ValueEq eq = {}) const {
    for (const Entry& entry : *this) {
      if (eq(entry.second, value)) return true;
    }
    return false;
  }

  // A new map with key mapped to value, replacing an earlier value.
  ChampMap put(K key, V value) const {
    const std::uint32_t hash = Trie::hashOf(key);
    if (size_ == MAX_COLLECTION_SIZE && Trie::find(root_, key, hash) == nullptr) raiseCollectionTooLarge();
    Entry entry(std::move(key), std::move(value));
    bool added = false;
    Node* root = Trie::insert(root_, 0, hash, entry, true, added);
    return ChampMap(root, size_ + (added ? 1 : 0));
  }
  // A new map without key; the receiver's equal when key is absent.
  ChampMap without(const K& key) const {
    Node* root = Trie::remove(root_, 0, Trie::hashOf(key), key);
    if (root == nullptr) return *this;
    return ChampMap(root, size_ - 1);
  }

  // A transient holding the same entries, for building by in-place puts.
  Transient mutableCopy() const { return Transient(*this); }

  // Entries in the trie's order (by hash, not by insertion).
  Iter begin() const noexcept { return Iter(root_); }
  std::default_sentinel_t end() const noexcept { return {}; }

  // The same number of entries, and for each entry here an equal key there with a value eq accepts.
  template <class ValueEq = std::equal_to<V>>
  bool equals(const ChampMap& other, ValueEq eq = {}) const {
    if (root_ == other.root_) return true;
    if (size_ != other.size_) return false;
    for (const Entry& entry : *this) {
      const V* theirs = other.get(entry.first);
      if (theirs == nullptr || !eq(entry.second, *theirs)) return false;
    }
    return true;
  }
  // The sum over all entries of (hash of the key XOR hash of the value), in wrapping 32-bit arithmetic.
  template <class KeyHash = Hash, class ValueHash = std::hash<V>>
  std::int32_t hashCode(KeyHash keyHash = {}, ValueHash valueHash = {}) const {
    std::uint32_t sum = 0;
    for (const Entry& entry : *this) {
      sum += static_cast<std::uint32_t>(keyHash(entry.first)) ^ static_cast<std::uint32_t>(valueHash(entry.second));
    }
    return static_cast<std::int32_t>(sum);
  }

 private:
  ChampMap(Node* root, std::int32_t size) noexcept : root_(root), size_(size) {}
  Node* root_;
  std::int32_t size_;
};

// A map being built: puts change it in place (copying only nodes it shares with a map).
template <class K, class V, class Hash, class Eq>
class ChampMap<K, V, Hash, Eq>::Transient {
 public:
  // A new empty transient.
  Transient() noexcept : root_(Trie::empty()), size_(0) {}
  explicit Transient(const ChampMap& map) noexcept : root_(map.root_), size_(map.size_) { Trie::incRef(root_); }
  Transient(const Transient& other) noexcept : root_(other.root_), size_(other.size_) { Trie::incRef(root_); }
  Transient(Transient&& other) noexcept : root_(std::exchange(other.root_, Trie::empty())), size_(std::exchange(other.size_, 0)) {}
  Transient& operator=(Transient other) noexcept {
    std::swap(root_, other.root_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~Transient() { Trie::decRef(root_); }

  std::int32_t size() const noexcept { return size_; }
  bool isEmpty() const noexcept { return size_ == 0; }
  const V* get(const K& key) const {
    const Entry* entry = Trie::find(root_, key, Trie::hashOf(key));
    return entry == nullptr ? nullptr : &entry->second;
  }
  bool containsKey(const K& key) const { return Trie::find(root_, key, Trie::hashOf(key)) != nullptr; }
  // Maps key to value, replacing an earlier value; true when the key was new.
  bool put(K key, V value) {
    const std::uint32_t hash = Trie::hashOf(key);
    if (size_ == MAX_COLLECTION_SIZE && Trie::find(root_, key, hash) == nullptr) raiseCollectionTooLarge();
    Entry entry(std::move(key), std::move(value));
    bool added = false;
    Trie::insertInPlace(root_, 0, hash, entry, true, added);
    if (added) ++size_;
    return added;
  }
  // The entries so far as a map; the transient stays usable and later puts do not reach the map.
  ChampMap immutable() const noexcept {
    Trie::incRef(root_);
    return ChampMap(root_, size_);
  }

  Iter begin() const noexcept { return Iter(root_); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  Node* root_;
  std::int32_t size_;
};

// A persistent hash set, with the same sharing as ChampMap. An element is stored as an E: the key
// itself, or a type derived from it that carries more (a sorting rank) without taking part in
// hashing or equality; lookups take the key.
template <class K, class Hash = std::hash<K>, class Eq = std::equal_to<K>, class E = K>
class ChampSet {
  static_assert(std::is_same_v<E, K> || std::is_base_of_v<K, E>, "an element is its key");
  using Trie = champ_detail::Trie<E, K, champ_detail::SetKey, Hash, Eq>;
  using Node = typename Trie::Node;

 public:
  using Element = E;
  using Iter = typename Trie::Iter;
  class Transient;

  ChampSet() noexcept : root_(Trie::empty()), size_(0) {}
  ChampSet(const ChampSet& other) noexcept : root_(other.root_), size_(other.size_) { Trie::incRef(root_); }
  ChampSet(ChampSet&& other) noexcept : root_(std::exchange(other.root_, Trie::empty())), size_(std::exchange(other.size_, 0)) {}
  ChampSet& operator=(ChampSet other) noexcept {
    std::swap(root_, other.root_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~ChampSet() { Trie::decRef(root_); }

  // The set of a range's elements, each once.
  template <class Range>
  static ChampSet fromRange(const Range& elements) {
    Transient transient;
    for (const auto& element : elements) transient.put(element);
    return std::move(transient).immutable();
  }

  std::int32_t size() const noexcept { return size_; }
  bool isEmpty() const noexcept { return size_ == 0; }
  bool contains(const K& element) const { return Trie::find(root_, element, Trie::hashOf(element)) != nullptr; }
  // The stored element equal to element, or null.
  const E* get(const K& element) const { return Trie::find(root_, element, Trie::hashOf(element)); }

  // A new set with element added; the receiver's equal when an equal element is present.
  ChampSet put(E element) const {
    const std::uint32_t hash = Trie::hashOf(element);
    bool added = false;
    if (size_ == MAX_COLLECTION_SIZE && Trie::find(root_, element, hash) == nullptr) raiseCollectionTooLarge();
    Node* root = Trie::insert(root_, 0, hash, element, false, added);
    if (root == nullptr) return *this;
    return ChampSet(root, size_ + 1);
  }
  ChampSet without(const K& element) const {
    Node* root = Trie::remove(root_, 0, Trie::hashOf(element), element);
    if (root == nullptr) return *this;
    return ChampSet(root, size_ - 1);
  }

  Transient mutableCopy() const { return Transient(*this); }

  Iter begin() const noexcept { return Iter(root_); }
  std::default_sentinel_t end() const noexcept { return {}; }

  // The same size and every element of this set contained in the other.
  bool equals(const ChampSet& other) const {
    if (root_ == other.root_) return true;
    if (size_ != other.size_) return false;
    for (const E& element : *this) {
      if (!other.contains(element)) return false;
    }
    return true;
  }
  // The sum of the element hashes, in wrapping 32-bit arithmetic.
  template <class ElementHash = Hash>
  std::int32_t hashCode(ElementHash hash = {}) const {
    std::uint32_t sum = 0;
    for (const E& element : *this) sum += static_cast<std::uint32_t>(hash(static_cast<const K&>(element)));
    return static_cast<std::int32_t>(sum);
  }

 private:
  ChampSet(Node* root, std::int32_t size) noexcept : root_(root), size_(size) {}
  Node* root_;
  std::int32_t size_;
};

// A set being built in place.
template <class K, class Hash, class Eq, class E>
class ChampSet<K, Hash, Eq, E>::Transient {
 public:
  Transient() noexcept : root_(Trie::empty()), size_(0) {}
  explicit Transient(const ChampSet& set) noexcept : root_(set.root_), size_(set.size_) { Trie::incRef(root_); }
  Transient(const Transient& other) noexcept : root_(other.root_), size_(other.size_) { Trie::incRef(root_); }
  Transient(Transient&& other) noexcept : root_(std::exchange(other.root_, Trie::empty())), size_(std::exchange(other.size_, 0)) {}
  Transient& operator=(Transient other) noexcept {
    std::swap(root_, other.root_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~Transient() { Trie::decRef(root_); }

  std::int32_t size() const noexcept { return size_; }
  bool isEmpty() const noexcept { return size_ == 0; }
  bool contains(const K& element) const { return Trie::find(root_, element, Trie::hashOf(element)) != nullptr; }
  // The stored element equal to element, or null.
  const E* get(const K& element) const { return Trie::find(root_, element, Trie::hashOf(element)); }
  // Adds element unless an equal one is present (which then stays); true when it was added.
  bool put(E element) {
    const std::uint32_t hash = Trie::hashOf(element);
    if (size_ == MAX_COLLECTION_SIZE && Trie::find(root_, element, hash) == nullptr) raiseCollectionTooLarge();
    bool added = false;
    Trie::insertInPlace(root_, 0, hash, element, false, added);
    if (added) ++size_;
    return added;
  }
  ChampSet immutable() const noexcept {
    Trie::incRef(root_);
    return ChampSet(root_, size_);
  }

  Iter begin() const noexcept { return Iter(root_); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  Node* root_;
  std::int32_t size_;
};

}  // namespace vyl::core::util
