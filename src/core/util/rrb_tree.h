// The persistent vector behind lists and the key order of sets and maps: a relaxed radix-balanced tree with a focus.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/util/evaluation_error.h"
#include "core/util/host_errors.h"

namespace vyl::core::util {

// The text of one element in the diagnostic forms: a null pointer is "null", a string is quoted,
// anything else is its own text form.
struct RrbElementText {
  template <class U>
  void operator()(std::string& out, const U& value) const {
    if constexpr (std::is_convertible_v<const U&, std::string_view>) {
      out += '"';
      out += std::string_view(value);
      out += '"';
    } else if constexpr (std::is_pointer_v<U>) {
      if (value == nullptr) {
        out += "null";
      } else {
        (*this)(out, *value);
      }
    } else if constexpr (std::is_same_v<U, bool>) {
      out += value ? "true" : "false";
    } else if constexpr (std::is_arithmetic_v<U>) {
      out += std::to_string(value);
    } else if constexpr (requires { value.toString(); }) {
      out += value.toString();
    } else {
      std::ostringstream stream;
      stream << value;
      out += stream.str();
    }
  }
};

// The persistent vector. `ImRrbt` is the immutable form, whose every change yields a new vector;
// `MutRrbt` is the builder that changes in place. Both share the read-only operations below.
//
// Elements are kept in leaves of at most 43 elements under `Relaxed` nodes that index their
// children through cumulative sizes, plus one array beside the tree, the focus, where appends and
// inserts land. Nodes are reference-counted without atomics: a vector and everything it shares
// belongs to one thread. The shared empty leaf is immortal and never counted, so empty vectors
// may be copied from any thread.
template <class T>
class RrbTree {
 public:
  static constexpr std::int32_t NODE_WIDTH = 32;     // a full focus; the builder's buffer
  static constexpr std::int32_t RELAXED_LIMIT = 44;  // a node with this many items or children is too full
  static constexpr std::int32_t MIN_LEAF = 22;       // a pushed focus this large may become a leaf of its own
  static constexpr std::int32_t JOIN_MIN = 45;       // smaller operands of a join are merged element by element
  static constexpr std::uint32_t TABLE_READS = 32;   // reads of a root before its leaf table, besides one per 64 elements

  class Node;
  class Leaf;
  class Relaxed;
  template <class N>
  class Ref;
  using NodeRef = Ref<Node>;
  using LeafRef = Ref<Leaf>;
  struct SplitNode;
  class Iter;
  class ImRrbt;
  class MutRrbt;
  class ListIter;
  class SubList;
  class LeafTable;

 private:
  static constexpr std::uint32_t IMMORTAL = 0xFFFFFFFFu;

  static void incRef(const Node* node) noexcept {
    if (node->refs_ != IMMORTAL) ++node->refs_;
  }
  static void decRef(const Node* node) noexcept {
    if (node->refs_ != IMMORTAL && --node->refs_ == 0) destroy(const_cast<Node*>(node));
  }

 public:
  // A counted handle on a node.
  template <class N>
  class Ref {
   public:
    Ref() noexcept = default;
    Ref(const Ref& other) noexcept : node_(other.node_) {
      if (node_ != nullptr) incRef(node_);
    }
    Ref(Ref&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    template <class M>
      requires std::is_base_of_v<N, M>
    Ref(Ref<M>&& other) noexcept : node_(other.release()) {}
    template <class M>
      requires std::is_base_of_v<N, M>
    Ref(const Ref<M>& other) noexcept : node_(other.get()) {
      if (node_ != nullptr) incRef(node_);
    }
    ~Ref() {
      if (node_ != nullptr) decRef(node_);
    }
    Ref& operator=(Ref other) noexcept {
      std::swap(node_, other.node_);
      return *this;
    }

    static Ref adopt(N* node) noexcept {
      Ref ref;
      ref.node_ = node;
      return ref;
    }
    static Ref share(const N* node) noexcept {
      incRef(node);
      return adopt(const_cast<N*>(node));
    }

    N* get() const noexcept { return node_; }
    N* operator->() const noexcept { return node_; }
    N& operator*() const noexcept { return *node_; }
    N* release() noexcept { return std::exchange(node_, nullptr); }
    explicit operator bool() const noexcept { return node_ != nullptr; }

   private:
    N* node_ = nullptr;
  };

  // A tree node: a `Leaf` (height 1) or a `Relaxed` inner node. Nodes never change once built.
  class Node {
   public:
    std::int32_t height() const noexcept { return height_; }
    bool isLeaf() const noexcept { return height_ == 1; }
    // A leaf's item count or an inner node's child count.
    std::int32_t numChildren() const noexcept { return count_; }
    std::int32_t size() const noexcept;
    const T& get(std::int32_t index) const;
    const Node* child(std::int32_t index) const;
    const Node* endChild(bool leftMost) const;
    bool hasRelaxedCapacity(std::int32_t index, std::int32_t count) const;
    bool thisNodeHasRelaxedCapacity(std::int32_t count) const noexcept { return count + count_ < RELAXED_LIMIT; }
    NodeRef pushFocus(std::int32_t index, LeafRef focus) const;
    NodeRef replace(std::int32_t index, T element) const;
    SplitNode splitAt(std::int32_t splitIndex) const;
    NodeRef addEndChild(bool leftMost, NodeRef child) const;
    template <class Text = RrbElementText>
    std::string toString(Text text = {}) const {
      std::string out;
      indentedStr(out, 0, text);
      return out;
    }
    template <class Text = RrbElementText>
    void indentedStr(std::string& out, int indent, Text text = {}) const;

   protected:
    constexpr Node(std::uint32_t refs, std::uint16_t height, bool sealed, std::int32_t count,
                   std::int32_t capacity) noexcept
        : refs_(refs), height_(height), sealed_(sealed), count_(count), capacity_(capacity) {}

   protected:
    friend class RrbTree;
    mutable std::uint32_t refs_;
    std::uint16_t height_;
    union {
      // Leaf: part of a tree, or may become one: nobody appends into its spare slots.
      bool sealed_;
      // Relaxed of height 2: every leaf holds NODE_WIDTH elements, the last at most that many,
      // so the leaf holding index is index / NODE_WIDTH.
      bool radix_;
    };
    // Relaxed: non-zero when every child but the last holds childSize_ elements; then the child
    // holding index is (index * magic_) >> shift_, an exact division by childSize_.
    std::uint8_t shift_ = 0;
    std::int32_t count_;
    union {
      std::int32_t capacity_;   // Leaf: element slots allocated
      std::uint32_t guess_;     // uneven Relaxed: ceil(2^32 * children / elements), for the child guess of lookups
      std::int32_t childSize_;  // even Relaxed: the size of every child but the last
    };
  };

  // Elements, in `items()[0 .. numChildren())`. The slots beyond are spare room for appends.
  class Leaf : public Node {
   public:
    const T* items() const noexcept { return reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + ITEMS_OFFSET); }
    std::int32_t capacity() const noexcept { return this->capacity_; }
    std::pair<LeafRef, LeafRef> spliceAndSplit(const Leaf& focus, std::int32_t index) const;

   private:
    friend class RrbTree;
    constexpr Leaf(std::uint32_t refs, bool sealed, std::int32_t capacity) noexcept : Node(refs, 1, sealed, 0, capacity) {}
    T* slots() noexcept { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + ITEMS_OFFSET); }
    // Constructs the next element in the first free slot (the caller guarantees one).
    template <class... Args>
    void construct(Args&&... args) {
      ::new (static_cast<void*>(slots() + this->count_)) T(std::forward<Args>(args)...);
      ++this->count_;
    }
  };

  // An inner node: children and, for each, the number of elements in it and all before it.
  // Layout: the header, the child pointers (at a fixed place, so that a lookup reads no offset
  // first), a zero just before the sizes (so that the elements before child s are always
  // cumulativeSizes()[s - 1]), then the sizes.
  class Relaxed : public Node {
   public:
    const Node* const* nodes() const noexcept {
      return reinterpret_cast<const Node* const*>(reinterpret_cast<const char*>(this) + sizeof(Relaxed));
    }
    const std::int32_t* cumulativeSizes() const noexcept {
      return reinterpret_cast<const std::int32_t*>(reinterpret_cast<const char*>(this) + sizesOffset_);
    }
    // The child holding position index (0 <= index <= size); the position after the last element
    // belongs to the last child.
    std::int32_t subNodeIndex(std::int32_t index) const;
    std::pair<NodeRef, NodeRef> split() const;

   private:
    friend class RrbTree;
    Relaxed(std::int32_t count, std::uint16_t height, std::int32_t capacity) noexcept
        : Node(1, height, false, count, 0), sizesOffset_(static_cast<std::uint32_t>(sizesOffset(capacity))) {
      sizeSlots()[-1] = 0;
    }
    static constexpr std::size_t sizesOffset(std::int32_t capacity) noexcept {
      return sizeof(Relaxed) + sizeof(Node*) * static_cast<std::size_t>(capacity) + sizeof(std::int32_t);
    }
    static constexpr std::size_t allocationSize(std::int32_t capacity) noexcept {
      return sizesOffset(capacity) + sizeof(std::int32_t) * static_cast<std::size_t>(capacity);
    }
    std::int32_t childCapacity() const noexcept {
      return static_cast<std::int32_t>((sizesOffset_ - sizeof(Relaxed) - sizeof(std::int32_t)) / sizeof(Node*));
    }
    Node** childSlots() noexcept { return reinterpret_cast<Node**>(reinterpret_cast<char*>(this) + sizeof(Relaxed)); }
    std::int32_t* sizeSlots() noexcept { return reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(this) + sizesOffset_); }
    // Chooses the lookup for the current sizes: a computed one when the children are evenly
    // filled, as appends fill them, else the guess that the size table corrects.
    // `unchanged` children at the front kept their sizes since the last choice, when the node
    // had `previousCount` children: a push at the end then tests only the children it touched,
    // instead of every child once per 32 elements appended.
    void updateLookup(std::int32_t unchanged = 0, std::int32_t previousCount = 0) noexcept {
      const std::int32_t n = this->count_;
      const std::int32_t* sizes = sizeSlots();
      dropTable();
      // A leaf table costs a walk of the leaves: it is built once reads could have paid for it.
      readsLeft_.store(TABLE_READS + static_cast<std::uint32_t>(sizes[n - 1]) / 64, std::memory_order_relaxed);
      const std::int32_t first = sizes[0];
      bool even = first > 0;
      // Evenly filled before, with this first child: every child but the last then was as large.
      const bool wasEven = first > 0 && this->shift_ != 0 && this->childSize_ == first;
      std::int32_t i = 1;
      if (wasEven && unchanged >= 1) i = std::max(1, std::min(unchanged, previousCount - 1));
      for (; even && i < n - 1; ++i) even = sizes[i] - sizes[i - 1] == first;
      // sizes[-1] is zero, so the last child's size is sizes[n - 1] - sizes[n - 2] for one child too.
      this->radix_ = even && first == NODE_WIDTH && this->height_ == 2 && sizes[n - 1] - sizes[n - 2] <= NODE_WIDTH;
      if (even && wasEven) return;  // the same child size: the same division
      if (even) {
        // With l = ceil(log2 c) and k = 31 + l, m = ceil(2^k / c) exceeds 2^k / c by less than
        // 2^l / 2^k per unit, so floor(i * m / 2^k) = floor(i / c) for every i < 2^31, and
        // i * m < 2^63.
        const std::uint32_t c = static_cast<std::uint32_t>(first);
        const std::uint32_t l = c == 1 ? 0 : 32 - static_cast<std::uint32_t>(__builtin_clz(c - 1));
        const std::uint32_t k = 31 + l;
        this->magic_ = ((std::uint64_t{1} << k) + c - 1) / c;
        this->shift_ = static_cast<std::uint8_t>(k);
        this->childSize_ = first;
        return;
      }
      const std::uint64_t total = static_cast<std::uint64_t>(sizes[n - 1]);
      const std::uint64_t scaled = total == 0 ? 0 : ((static_cast<std::uint64_t>(n) << 32) + total - 1) / total;
      this->guess_ = scaled > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(scaled);
      this->shift_ = 0;
      this->magic_ = 0;
    }
    // The child of an evenly filled node holding index, 0 <= index < size.
    std::int32_t evenChild(std::int32_t index) const noexcept {
      const std::int32_t n = this->count_;
      const std::int32_t s =
          static_cast<std::int32_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) * magic_) >> this->shift_);
      return s < n ? s : n - 1;  // the last child may be larger than the others
    }
    // The child holding index, 0 <= index < size. The guess is exact for evenly filled nodes and
    // the scans correct it otherwise; the last size (the total) and the zero before the first
    // bound them.
    std::int32_t findChild(std::int32_t index) const noexcept {
      if (this->shift_ != 0) return evenChild(index);
      const std::int32_t n = this->count_;
      const std::int32_t* sizes = cumulativeSizes();
      std::int32_t s = static_cast<std::int32_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) * this->guess_) >> 32);
      s = s < n ? s : n - 1;
      // The guess is off by one at most on all but very unevenly filled nodes: that step is
      // taken without branching, since a mispredicted branch here would stall every lookup in
      // flight. sizes[n - 1] is the total and sizes[-1] zero, so neither step leaves the node.
      s += sizes[s] <= index;
      s -= sizes[s - 1] > index;
      if (sizes[s] <= index || sizes[s - 1] > index) [[unlikely]] {
        while (sizes[s] <= index) ++s;
        while (sizes[s - 1] > index) --s;
      }
      return s;
    }
    // The child holding index (0 <= index < size), with index made relative to that child. On
    // evenly filled nodes the offset is computed, not read, so a lookup's chain of dependent
    // loads is one shorter per level.
    const Node* descend(std::int32_t& index) const noexcept {
      std::int32_t s;
      if (this->shift_ != 0) {
        s = evenChild(index);
        index -= s * this->childSize_;
      } else {
        s = findChild(index);
        index -= cumulativeSizes()[s - 1];
      }
      return nodes()[s];
    }
    // As findChild, for 0 <= index <= size: the position after the last element is in the last child.
    std::int32_t findPosition(std::int32_t index) const noexcept {
      return index >= cumulativeSizes()[this->count_ - 1] ? this->count_ - 1 : findChild(index);
    }

    // Only a node held by one owner changes in place, so no reader can hold the table freed here.
    void dropTable() noexcept {
      if (const LeafTable* table = table_.load(std::memory_order_relaxed)) {
        table_.store(nullptr, std::memory_order_relaxed);
        LeafTable::release(table);
      }
    }

    std::uint64_t magic_ = 0;
    std::uint32_t sizesOffset_;
    // Reads through this node as a root still to come before its leaf table is built. Readers on
    // other threads may race on it: a lost count only moves the build by a read.
    mutable std::atomic<std::uint32_t> readsLeft_{0};
    // The leaf table of the tree under this node, once built; published once, freed with the node.
    mutable std::atomic<const LeafTable*> table_{nullptr};
  };

  // The result of cutting a node: its elements in order are left's, leftFocus, rightFocus, right's.
  struct SplitNode {
    NodeRef left;
    LeafRef leftFocus;
    NodeRef right;
    LeafRef rightFocus;

    template <class Text = RrbElementText>
    std::string toString(Text text = {}) const {
      std::string out = "SplitNode(left=";
      left->indentedStr(out, 15, text);
      out += ",\n          leftFocus=";
      arrayText(out, leftFocus->items(), leftFocus->numChildren(), text);
      out += ",\n          right=";
      right->indentedStr(out, 16, text);
      out += ",\n          rightFocus=";
      arrayText(out, rightFocus->items(), rightFocus->numChildren(), text);
      out += ")";
      return out;
    }
  };

  // A flat index of a tree's leaves in order, built for a root that is read often, so that a read
  // costs a load or two from small arrays and one from the leaf instead of a descent. When every
  // leaf but the last holds NODE_WIDTH elements, the leaf is index / NODE_WIDTH; a last leaf of
  // more (a small focus pushed at the end merges into it) gets a second slot, addressed so that
  // the same read reaches its elements past the first NODE_WIDTH. Otherwise the
  // table keeps, for each run of RUN_WIDTH positions, the leaf holding the run's first position,
  // and how to reach the run's positions in it and in the next leaf. When every leaf but the first
  // and the last holds RUN_WIDTH elements or more, as the tree's own rules keep them, no run
  // touches more than two leaves and the read picks one of the two without branching; a tree with
  // a smaller leaf inside has no runs, and its reads descend.
  // Layout: the header, then the leaves (even trees) or the runs and then the leaves (uneven
  // trees). The leaves of an even table are laid out as a bottom node's children are, so that one
  // read serves both (`leafRead`, which takes only the address of a slot's elements); the runs of
  // an uneven table find the leaves after them, so that one address serves a read.
  class alignas(const Node*) LeafTable {
   public:
    static constexpr std::uint32_t RUN_WIDTH = 16;
    struct Run {
      std::uint32_t leaf;   // the elements of the leaf holding the run's first position, counted
                            // in slots from the runs' start
      std::uint8_t split;   // the run's first position in the next leaf, RUN_WIDTH if none
      std::int8_t add[2];   // from a position in the run to its position in the leaf, or the next
    };

    // 0 <= index < the tree's size; root is the tree's root.
    const T& get(std::int32_t index, const Node* root) const noexcept {
      if (even_) return leafRead(leaves(), static_cast<std::uint32_t>(index));
      if (!hasRuns_) return descendRead(*static_cast<const Relaxed*>(root), index);
      return runRead<0>(reinterpret_cast<const char*>(runs()), static_cast<std::uint32_t>(index));
    }
    // Position i of the tree whose table has these runs, which lie at address - mark. Free of
    // branches: which of the two leaves a random read takes is not predictable. The mark folds
    // into the loads' offsets, and unsigned or pointer-wide sums need no widening.
    template <std::uintptr_t mark>
    static const T& runRead(const char* address, std::uint32_t position) noexcept {
      const Run& run = *reinterpret_cast<const Run*>(address + std::size_t{position / RUN_WIDTH} * sizeof(Run) - mark);
      const std::uint32_t inRun = position % RUN_WIDTH;
      const std::uint32_t next = inRun >= run.split;
      const T* items = *reinterpret_cast<const T* const*>(address + std::size_t{run.leaf + next} * sizeof(const T*) - mark);
      return items[std::size_t{inRun} + static_cast<std::size_t>(run.add[next])];  // wraps to the position
    }
    // Every leaf but the last holds NODE_WIDTH elements.
    bool even() const noexcept { return even_; }
    // An uneven table whose reads go through its runs.
    bool hasRuns() const noexcept { return hasRuns_; }
    // An even table's leaves.
    const Node* const* leaves() const noexcept { return reinterpret_cast<const Node* const*>(this + 1); }
    const Run* runs() const noexcept { return reinterpret_cast<const Run*>(this + 1); }
    // The table of the tree under root, or null when there is no memory for it.
    static const LeafTable* build(const Node* root) noexcept;
    static void release(const LeafTable* table) noexcept { ::operator delete(const_cast<LeafTable*>(table)); }

   private:
    bool even_ = false;
    bool hasRuns_ = false;
  };
  static_assert(sizeof(typename LeafTable::Run) == 8 && alignof(typename LeafTable::Run) <= alignof(const Node*));
  static_assert(sizeof(typename LeafTable::Run) == sizeof(const T*), "runs and the slots after them share one index");
  static_assert(sizeof(LeafTable) % alignof(const Node*) == 0, "the leaves or runs follow the header");

  // The shared empty leaf, which is also the empty element array.
  static const Leaf* emptyLeaf() noexcept { return &EMPTY_LEAF.leaf; }

  // Read-only list operations of both forms.
  std::int32_t size() const noexcept { return size_; }
  bool isEmpty() const noexcept { return size_ == 0; }
  // The element at index; outside 0 .. size - 1 an IndexOutOfBoundsError "Index: i size: n".
  // Inlined whole, so that every shape's read stays in the caller's loop; what a read does only
  // until the direct pair is set lies out of line (`rootRead`).
  [[gnu::always_inline]] const T& get(std::int32_t index) const {
    // Direct reads cover most positions of most vectors. Positions below the limit lie inside
    // the vector and need no bounds test of their own.
    const std::uint32_t position = static_cast<std::uint32_t>(index);
    if (position < std::atomic_ref(directLimit_).load(std::memory_order_acquire)) [[likely]] {
      return leafRead(std::atomic_ref(directLeaves_).load(std::memory_order_relaxed), position);
    }
    // A joined vector has an empty focus and its root's runs in the pair: its positions are
    // the root's, so one bounds test serves before the run read. The runs stay off the limit's
    // path, which would have to tell them from leaves on every read.
    const Node* const* direct = std::atomic_ref(directLeaves_).load(std::memory_order_acquire);
    if (marksRuns(direct) && focusLength_ == 0) {
      if (position >= static_cast<std::uint32_t>(size_)) indexError(index, size_);
      return LeafTable::template runRead<1>(reinterpret_cast<const char*>(direct), position);
    }
    const std::uint32_t focusStart = static_cast<std::uint32_t>(focusStartIndex_);
    const std::uint32_t inFocus = position - focusStart;
    if (inFocus < static_cast<std::uint32_t>(focusLength_)) return focusLeaf()->items()[inFocus];
    if (position >= static_cast<std::uint32_t>(size_)) indexError(index, size_);
    // The root holds the positions before the focus as they are, and those after it shifted by
    // it. The pair's runs or leaves serve them all, but for a root that is one leaf: its field
    // serves only the leaf's first NODE_WIDTH.
    const std::uint32_t inRoot = position - (position < focusStart ? 0 : static_cast<std::uint32_t>(focusLength_));
    if (marksRuns(direct)) return LeafTable::template runRead<1>(reinterpret_cast<const char*>(direct), inRoot);
    if (direct != nullptr && direct != &root_) return leafRead(direct, inRoot);
    return rootRead(static_cast<std::int32_t>(inRoot));
  }
  const T& operator[](std::int32_t index) const { return get(index); }

  Iter iterator() const { return Iter(*this); }
  Iter begin() const { return Iter(*this); }
  std::default_sentinel_t end() const noexcept { return {}; }

  // Calls f on every element in order; faster than an iterator for a whole walk.
  template <class F>
  void forEach(F&& f) const {
    forEachRun([&](const T* first, const T* last) {
      for (; first != last; ++first) f(*first);
    });
  }

  // A node holding all elements in order: the root itself when the focus is empty.
  NodeRef pushFocus() const {
    if (focusLength_ == 0) return NodeRef::share(root_);
    return root_->pushFocus(focusStartIndex_, focusArray());
  }

  // Introspection for diagnostics and tests.
  const Node* rootNode() const noexcept { return root_; }
  std::int32_t focusStartIndex() const noexcept { return focusStartIndex_; }
  std::int32_t focusLength() const noexcept { return focusLength_; }
  const T* focusItems() const noexcept { return focusLeaf()->items(); }
  bool hasLeafTable() const noexcept {
    return !root_->isLeaf() && static_cast<const Relaxed*>(root_)->table_.load(std::memory_order_acquire) != nullptr;
  }

  // Element matching in the list queries: the stored element's equality accepts the argument.
  template <class Eq = std::equal_to<T>>
  bool contains(const T& element, Eq eq = {}) const {
    return indexOf(element, eq) >= 0;
  }
  template <class Eq = std::equal_to<T>>
  std::int32_t indexOf(const T& element, Eq eq = {}) const {
    std::int32_t i = 0;
    for (Iter it(*this); it.hasNext(); ++i) {
      if (eq(it.next(), element)) return i;
    }
    return -1;
  }
  // The position of `element` in a vector that holds no two equal elements (the key order of a
  // map or set), or -1: searched from both ends in turn, so that an element near either end is
  // found at once, and removing keys in reverse order is not quadratic.
  template <class Eq = std::equal_to<T>>
  std::int32_t indexOfDistinct(const T& element, Eq eq = {}) const {
    Iter front(*this);
    ListIter back = listIterator(size_);
    for (std::int32_t i = 0, j = size_ - 1; i <= j; ++i, --j) {
      if (eq(front.next(), element)) return i;
      if (i == j) break;
      if (eq(back.previous(), element)) return j;
    }
    return -1;
  }
  template <class Eq = std::equal_to<T>>
  std::int32_t lastIndexOf(const T& element, Eq eq = {}) const {
    ListIter it = listIterator(size_);
    while (it.hasPrevious()) {
      if (eq(it.previous(), element)) return it.nextIndex();
    }
    return -1;
  }
  // A cursor before position index, 0 <= index <= size.
  ListIter listIterator(std::int32_t index = 0) const;
  // The elements from .. to - 1, read through `get`.
  SubList subList(std::int32_t from, std::int32_t to) const;
  std::vector<T> toArray() const {
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(size_));
    forEach([&](const T& element) { out.push_back(element); });
    return out;
  }

  // The same elements in the same order, each pair accepted by eq (either form, any shape).
  template <class Eq = std::equal_to<T>>
  bool equals(const RrbTree& other, Eq eq = {}) const {
    if (this == &other) return true;
    if (size_ != other.size_) return false;
    Iter mine(*this);
    Iter theirs(other);
    while (mine.hasNext()) {
      if (!theirs.hasNext() || !eq(mine.next(), theirs.next())) return false;
    }
    return !theirs.hasNext();
  }
  // 1, then h = 31 * h + hash(element) for each element, in 32-bit wrap-around arithmetic.
  template <class Hash = std::hash<T>>
  std::int32_t hashCode(Hash hash = {}) const {
    std::uint32_t h = 1;
    forEach([&](const T& element) { h = 31 * h + static_cast<std::uint32_t>(hash(element)); });
    return static_cast<std::int32_t>(h);
  }

 protected:
  RrbTree() noexcept
      : focus_(const_cast<Leaf*>(emptyLeaf())), root_(const_cast<Leaf*>(emptyLeaf())), focusStartIndex_(0), focusLength_(0), size_(0) {}
  RrbTree(LeafRef focus, NodeRef root, std::int32_t focusStartIndex, std::int32_t focusLength, std::int32_t size) noexcept
      : focus_(focus.release()), root_(root.release()), focusStartIndex_(focusStartIndex), focusLength_(focusLength), size_(size) {
    refreshDirect();
  }
  // A vector over source's root with a focus of its own, as most persistent changes make: its
  // direct pair follows from source's without looking at the root.
  RrbTree(LeafRef focus, const RrbTree& source, std::int32_t focusStartIndex, std::int32_t focusLength, std::int32_t size) noexcept
      : focus_(focus.release()), root_(source.root_), focusStartIndex_(focusStartIndex), focusLength_(focusLength), size_(size) {
    incRef(root_);
    const std::uint32_t limit = std::atomic_ref(source.directLimit_).load(std::memory_order_acquire);
    const Node* const* leaves = std::atomic_ref(source.directLeaves_).load(std::memory_order_acquire);
    if (leaves == &source.focus_ && focusStartIndex == 0) {  // all focus, as source is
      setDirect(&focus_, std::min<std::uint32_t>(static_cast<std::uint32_t>(focusLength), NODE_WIDTH));
    } else if (leaves != &source.focus_ && focusStartIndex == source.focusStartIndex_ &&
               (focusLength == 0) == (source.focusLength_ == 0)) {  // the same root positions are its own
      setDirect(source.ownLeaves(leaves, *this), limit);
    } else {
      refreshDirect();
    }
  }
  RrbTree(const RrbTree& other) noexcept
      : focus_(other.focus_), root_(other.root_), focusStartIndex_(other.focusStartIndex_),
        focusLength_(other.focusLength_), size_(other.size_) {
    incRef(focus_);
    incRef(root_);
    // Another thread reading other may publish its pair meanwhile: the limit first, as readers do.
    const std::uint32_t limit = std::atomic_ref(other.directLimit_).load(std::memory_order_acquire);
    setDirect(other.ownLeaves(std::atomic_ref(other.directLeaves_).load(std::memory_order_acquire), *this), limit);
  }
  RrbTree(RrbTree&& other) noexcept : RrbTree() { takeFrom(other); }
  RrbTree& operator=(const RrbTree& other) noexcept {
    RrbTree copy(other);
    swapWith(copy);
    return *this;
  }
  // What this held is released last, once this is whole.
  RrbTree& operator=(RrbTree&& other) noexcept {
    if (this == &other) return *this;
    Node* oldFocus = focus_;
    Node* oldRoot = root_;
    takeFrom(other);
    decRef(oldFocus);
    decRef(oldRoot);
    return *this;
  }
  ~RrbTree() {
    decRef(focus_);
    decRef(root_);
  }

  // Takes other's fields, references included, and leaves other empty; this's own are dropped
  // without release.
  void takeFrom(RrbTree& other) noexcept {
    focus_ = other.focus_;
    root_ = other.root_;
    focusStartIndex_ = other.focusStartIndex_;
    focusLength_ = other.focusLength_;
    size_ = other.size_;
    setDirect(other.ownLeaves(other.directLeaves_, *this), other.directLimit_);
    other.becomeEmpty();
  }
  // The empty vector's fields, without releasing what they held.
  void becomeEmpty() noexcept {
    focus_ = const_cast<Leaf*>(emptyLeaf());
    root_ = const_cast<Leaf*>(emptyLeaf());
    focusStartIndex_ = focusLength_ = size_ = 0;
    setDirect(nullptr, 0);
  }

  void swapWith(RrbTree& other) noexcept {
    std::swap(focus_, other.focus_);
    std::swap(root_, other.root_);
    std::swap(focusStartIndex_, other.focusStartIndex_);
    std::swap(focusLength_, other.focusLength_);
    std::swap(size_, other.size_);
    const Node* const* mine = directLeaves_;
    const std::uint32_t myLimit = directLimit_;
    setDirect(other.ownLeaves(other.directLeaves_, *this), other.directLimit_);
    other.setDirect(ownLeaves(mine, other), myLimit);
  }
  // To be called whenever the root, the focus's place or whether the focus is empty changes: the
  // root's own children serve direct reads when they are leaves of NODE_WIDTH, else its leaf
  // table when that is even. A root that is a leaf serves as a one-leaf array of its own,
  // through the field that holds it, and so does the focus of a vector that is all focus, which
  // covers most small lists.
  void refreshDirect() noexcept {
    const Node* root = root_;
    const std::uint32_t span = rootSpan();
    if (isRadixBottom(root)) return setDirect(static_cast<const Relaxed*>(root)->nodes(), span);
    if (root->isLeaf()) {
      if (root->count_ == 0) {
        if (focusStartIndex_ == 0) return setDirect(&focus_, std::min<std::uint32_t>(static_cast<std::uint32_t>(focusLength_), NODE_WIDTH));
      } else {
        return setDirect(&root_, std::min<std::uint32_t>(span, NODE_WIDTH));
      }
      return setDirect(nullptr, 0);
    }
    const LeafTable* table = static_cast<const Relaxed*>(root)->table_.load(std::memory_order_acquire);
    if (table == nullptr) return setDirect(nullptr, 0);
    if (table->even()) return setDirect(table->leaves(), span);
    setDirect(table->hasRuns() ? markRuns(table->runs()) : nullptr, 0);
  }
  // The positions that are the root's own at the same index: those before the focus, or all of
  // them when the focus is empty, as a join leaves it.
  std::uint32_t rootSpan() const noexcept {
    return static_cast<std::uint32_t>(focusLength_ == 0 ? size_ : focusStartIndex_);
  }
  // For a vector nobody else reads while it changes.
  void setDirect(const Node* const* leaves, std::uint32_t limit) noexcept {
    directLeaves_ = leaves;
    directLimit_ = limit;
  }
  // From a read, while readers on other threads may use the pair: it goes from null leaves and a
  // zero limit to a table's leaves or marked runs. Both are stored with release, the leaves before
  // the limit that lets a reader use them; runs keep a zero limit and are found by their mark.
  void publishDirect(const Node* const* leaves, std::uint32_t limit) const noexcept {
    std::atomic_ref(directLeaves_).store(leaves, std::memory_order_release);
    std::atomic_ref(directLimit_).store(limit, std::memory_order_release);
  }
  // This vector's direct leaves as they are to be read by other once it holds this vector's
  // fields: the one-leaf arrays are the fields of each vector's own.
  const Node* const* ownLeaves(const Node* const* leaves, const RrbTree& other) const noexcept {
    if (leaves == &focus_) return &other.focus_;
    if (leaves == &root_) return &other.root_;
    return leaves;
  }

  Leaf* focusLeaf() const noexcept { return static_cast<Leaf*>(focus_); }
  // The focus's elements as an array of exactly focusLength elements (shared when it is one already).
  LeafRef focusArray() const {
    if (focus_->count_ == focusLength_) return LeafRef::share(focusLeaf());
    return copyLeaf(focusLeaf()->items(), focusLength_, focusLength_, true);
  }

  template <class Text>
  std::string namedText(const char* name, Text text) const {
    std::string out = name;
    out += '(';
    bool first = true;
    forEach([&](const T& element) {
      if (!first) out += ',';
      first = false;
      text(out, element);
    });
    out += ')';
    return out;
  }

  static void checkGrowth(std::int64_t newSize) {
    if (newSize > MAX_COLLECTION_SIZE) raiseCollectionTooLarge();
  }

  template <class Self>
  static std::pair<Self, Self> splitImpl(const Self& self, std::int32_t splitIndex);
  template <class Self>
  static Self joinImpl(const Self& self, const Self& other);
  template <class Self>
  static Self withoutImpl(const Self& self, std::int32_t index);
  // The node without its element at index (0 <= index < size), only the path to it copied; null
  // when that was the node's only element. Unlike two cuts and a join, this never raises the
  // tree or adds nodes to it, so a long chain of removals keeps reads and walks as they were.
  static NodeRef removedAt(const Node& node, std::int32_t index);

  // The runs of consecutive elements, in order: tree leaves with the focus spliced in at its index.
  template <class F>
  void forEachRun(F&& run) const;

  // Held as a node, so that its field can serve as a one-leaf array for direct reads.
  Node* focus_;
  Node* root_;
  // Direct reads: positions below the limit are the root's own at the same index (before the
  // focus, or all when the focus is empty), and the leaf holding position i is
  // directLeaves_[i / NODE_WIDTH]. So the most common read of a list too large for its focus
  // takes one test and two loads. The leaves are the root's children when they are leaves of
  // NODE_WIDTH, or the root's even leaf table once it has one; the limit is zero for other
  // shapes; a root with an uneven table has its runs here instead, marked, with a zero limit
  // (`markRuns`). A read that finds the root's table sets them while readers on other threads
  // may use them, so reads, that setting and copies access them atomically; changes of a
  // vector, which nobody reads meanwhile, access them plainly and stay cheap.
  mutable const Node* const* directLeaves_ = nullptr;
  std::int32_t focusStartIndex_;
  std::int32_t focusLength_;
  std::int32_t size_;
  mutable std::uint32_t directLimit_ = 0;

 private:
  static constexpr std::size_t ITEMS_OFFSET = (sizeof(Node) + alignof(T) - 1) / alignof(T) * alignof(T);
  static_assert(NODE_WIDTH * sizeof(T) >= ITEMS_OFFSET, "a long last leaf's second slot points inside its elements");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "elements must fit the default allocation alignment");

  // The empty leaf's storage is as large as an inner node's header and first child slot, so
  // that code the compiler cannot prove to test the height first still reads inside the object.
  struct alignas(8) EmptyLeafStorage {
    Leaf leaf;
    unsigned char room[sizeof(Relaxed) - sizeof(Leaf) + sizeof(Node*)] = {};
  };
  static constinit inline EmptyLeafStorage EMPTY_LEAF{Leaf{IMMORTAL, true, 0}};

  [[noreturn, gnu::cold, gnu::noinline]] static void indexError(std::int32_t index, std::int32_t size) {
    throw IndexOutOfBoundsError("Index: " + std::to_string(index) + " size: " + std::to_string(size));
  }
  [[noreturn]] static void leafError() { throw UnsupportedOperationError("Don't call this on a leaf"); }

  // A bottom inner node over leaves of 32: the height and the flag after it in one load and test,
  // which keeps the most common read of a mid-sized list short.
  static bool isRadixBottom(const Node* node) noexcept {
    static_assert(offsetof(Node, shift_) == offsetof(Node, height_) + 3, "height, flag and shift are adjacent");
    std::uint32_t word;
    std::memcpy(&word, &node->height_, sizeof word);
    constexpr bool little = std::endian::native == std::endian::little;
    return (word & (little ? 0x00FFFFFFu : 0xFFFFFF00u)) == (little ? 0x00010002u : 0x00020100u);
  }
  // Position i of a run of leaves each of NODE_WIDTH elements but the last. A slot is read only
  // for the address of its elements, so that an even table's second slot for a long last leaf,
  // which points into that leaf, reads as a leaf does.
  static const T& leafRead(const Node* const* leaves, std::uint32_t position) noexcept {
    const char* slot = reinterpret_cast<const char*>(leaves[position / NODE_WIDTH]);
    return reinterpret_cast<const T*>(slot + ITEMS_OFFSET)[position % NODE_WIDTH];
  }
  // An uneven table's runs take the direct leaves' place, marked in the address's low bit, with a
  // zero limit: reads of the root find them in the vector, a load sooner than through the root.
  using Run = typename LeafTable::Run;
  static const Node* const* markRuns(const Run* runs) noexcept {
    return reinterpret_cast<const Node* const*>(reinterpret_cast<std::uintptr_t>(runs) | 1u);
  }
  static bool marksRuns(const Node* const* leaves) noexcept { return (reinterpret_cast<std::uintptr_t>(leaves) & 1u) != 0; }
  // A read of the root that the direct pair cannot serve: before the pair is set, or past the
  // first NODE_WIDTH positions of a root that is one leaf. (A root of leaves of 32 always has
  // its children in the pair.) Any other root reads through its leaf table once it has one, and
  // sets the pair from it.
  [[gnu::noinline]] const T& rootRead(std::int32_t index) const noexcept {
    const Node* node = root_;
    if (node->height_ == 1) return static_cast<const Leaf*>(node)->items()[index];
    const Relaxed* top = static_cast<const Relaxed*>(node);
    if (const LeafTable* table = top->table_.load(std::memory_order_acquire)) return tableGet(*table, index);
    return descendGet(*top, index);
  }
  // A read through the root's table, which lets later reads take the direct pair: the even
  // table's leaves, with the root's own positions as the limit, or the uneven table's runs.
  [[gnu::noinline]] const T& tableGet(const LeafTable& table, std::int32_t index) const noexcept {
    if (std::atomic_ref(directLeaves_).load(std::memory_order_relaxed) == nullptr) {
      if (table.hasRuns()) {
        publishDirect(markRuns(table.runs()), 0);
      } else if (table.even()) {
        publishDirect(table.leaves(), rootSpan());
      }
    }
    return table.get(index, root_);
  }
  // The read of a root without a leaf table, which builds the table after enough reads.
  [[gnu::noinline]] const T& descendGet(const Relaxed& top, std::int32_t index) const noexcept {
    const std::uint32_t left = top.readsLeft_.load(std::memory_order_relaxed);
    if (left != 0) {
      top.readsLeft_.store(left - 1, std::memory_order_relaxed);
    } else if (const LeafTable* table = publishTable(top)) {
      return tableGet(*table, index);
    }
    return descendRead(top, index);
  }
  static const T& descendRead(const Relaxed& top, std::int32_t index) noexcept {
    const Node* node = &top;
    for (std::int32_t level = node->height_; level > 2; --level) node = static_cast<const Relaxed*>(node)->descend(index);
    const Relaxed* bottom = static_cast<const Relaxed*>(node);
    const Node* leaf;
    if (bottom->radix_) {
      leaf = bottom->nodes()[static_cast<std::uint32_t>(index) / NODE_WIDTH];
      index = static_cast<std::int32_t>(static_cast<std::uint32_t>(index) % NODE_WIDTH);
    } else {
      leaf = bottom->descend(index);
    }
    return static_cast<const Leaf*>(leaf)->items()[index];
  }
  // Builds and publishes top's leaf table; a reader on another thread may have published one
  // first, which then serves. Null when there is no memory for a table: reads keep descending.
  static const LeafTable* publishTable(const Relaxed& top) noexcept {
    const LeafTable* built = LeafTable::build(&top);
    if (built == nullptr) {
      top.readsLeft_.store(0xFFFFFFFFu, std::memory_order_relaxed);
      return nullptr;
    }
    const LeafTable* published = nullptr;
    if (top.table_.compare_exchange_strong(published, built, std::memory_order_acq_rel, std::memory_order_acquire)) return built;
    LeafTable::release(built);
    return published;
  }

  // Allocation. A new node has one reference, owned by the caller.
  static Leaf* allocLeaf(std::int32_t capacity, bool sealed) {
    void* memory = ::operator new(ITEMS_OFFSET + sizeof(T) * static_cast<std::size_t>(capacity));
    return ::new (memory) Leaf(1, sealed, capacity);
  }
  static LeafRef copyLeaf(const T* items, std::int32_t count, std::int32_t capacity, bool sealed) {
    LeafRef leaf = LeafRef::adopt(allocLeaf(capacity, sealed));
    for (std::int32_t i = 0; i < count; ++i) leaf->construct(items[i]);
    return leaf;
  }
  static Relaxed* allocRelaxed(std::int32_t count, std::int32_t height, std::int32_t capacity) {
    void* memory = ::operator new(Relaxed::allocationSize(capacity));
    return ::new (memory) Relaxed(count, static_cast<std::uint16_t>(height), capacity);
  }
  // Out of line: the cold path, and it keeps the compiler from tracing the immortal leaf into it.
  [[gnu::noinline]] static void destroy(Node* node) noexcept {
    if (node->isLeaf()) {
      Leaf* leaf = static_cast<Leaf*>(node);
      T* items = leaf->slots();
      for (std::int32_t i = 0; i < leaf->count_; ++i) items[i].~T();
      ::operator delete(static_cast<void*>(leaf));
    } else {
      Relaxed* inner = static_cast<Relaxed*>(node);
      inner->dropTable();
      Node** children = inner->childSlots();
      for (std::int32_t i = 0; i < inner->count_; ++i) decRef(children[i]);
      ::operator delete(static_cast<void*>(inner));
    }
  }

  // Builds an inner node of a known child count; each child's size extends the running sums.
  class RelaxedBuilder {
   public:
    RelaxedBuilder(std::int32_t count, std::int32_t childHeight) : node_(allocRelaxed(count, childHeight + 1, count)) {}
    ~RelaxedBuilder() {
      if (node_ == nullptr) return;
      Node** children = node_->childSlots();
      for (std::int32_t i = 0; i < filled_; ++i) decRef(children[i]);
      ::operator delete(static_cast<void*>(node_));
    }
    RelaxedBuilder(const RelaxedBuilder&) = delete;
    RelaxedBuilder& operator=(const RelaxedBuilder&) = delete;

    void add(NodeRef child) noexcept {
      total_ += child->size();
      node_->sizeSlots()[filled_] = total_;
      node_->childSlots()[filled_] = child.release();
      ++filled_;
    }
    void addShared(const Node* child) noexcept { add(NodeRef::share(child)); }
    Ref<Relaxed> finish() noexcept {
      Relaxed* node = std::exchange(node_, nullptr);
      node->updateLookup();
      return Ref<Relaxed>::adopt(node);
    }

   private:
    Relaxed* node_;
    std::int32_t filled_ = 0;
    std::int32_t total_ = 0;
  };

  static Ref<Relaxed> makeRelaxed2(NodeRef a, NodeRef b) {
    RelaxedBuilder builder(2, a->height());
    builder.add(std::move(a));
    builder.add(std::move(b));
    return builder.finish();
  }

  // Inserts newNode at position p of the children.
  static NodeRef insertInRelaxedAt(const Relaxed& node, NodeRef newNode, std::int32_t p) {
    const std::int32_t n = node.count_;
    RelaxedBuilder builder(n + 1, newNode->height());
    for (std::int32_t i = 0; i < p; ++i) builder.addShared(node.nodes()[i]);
    builder.add(std::move(newNode));
    for (std::int32_t i = p; i < n; ++i) builder.addShared(node.nodes()[i]);
    return builder.finish();
  }
  // Replaces child p by newNode; the sizes from p on change by newNode's size minus the old child's.
  static NodeRef replaceInRelaxedAt(const Relaxed& node, NodeRef newNode, std::int32_t p) {
    const std::int32_t n = node.count_;
    RelaxedBuilder builder(n, node.height_ - 1);
    for (std::int32_t i = 0; i < n; ++i) {
      if (i == p) {
        builder.add(std::move(newNode));
      } else {
        builder.addShared(node.nodes()[i]);
      }
    }
    return builder.finish();
  }
  static NodeRef addAncestor(NodeRef node) {
    RelaxedBuilder builder(1, node->height());
    builder.add(std::move(node));
    return builder.finish();
  }
  static NodeRef eliminateUnnecessaryAncestors(NodeRef node) {
    while (!node->isLeaf() && node->count_ == 1) node = NodeRef::share(static_cast<const Relaxed*>(node.get())->nodes()[0]);
    return node;
  }
  // The children nodes[s + 1 ..] after splitRight (dropped when it is empty), or splitRight alone
  // when s is the last position.
  static NodeRef fixRight(const Relaxed& node, NodeRef splitRight, std::int32_t s) {
    const std::int32_t n = node.count_;
    if (s == n - 1) return addAncestor(std::move(splitRight));
    const bool keep = splitRight->size() > 0;
    RelaxedBuilder builder(n - s - 1 + (keep ? 1 : 0), node.height_ - 1);
    if (keep) builder.add(std::move(splitRight));
    for (std::int32_t i = s + 1; i < n; ++i) builder.addShared(node.nodes()[i]);
    return builder.finish();
  }

  // Element i of `items` with `focus` spliced in at index.
  static const T& spliced(const Leaf& leaf, const Leaf& focus, std::int32_t index, std::int32_t i) noexcept {
    if (i < index) return leaf.items()[i];
    const std::int32_t f = focus.count_;
    if (i < index + f) return focus.items()[i - index];
    return leaf.items()[i - f];
  }
  static LeafRef splicedRange(const Leaf& leaf, const Leaf& focus, std::int32_t index, std::int32_t from, std::int32_t to) {
    LeafRef out = LeafRef::adopt(allocLeaf(to - from, true));
    for (std::int32_t i = from; i < to; ++i) out->construct(spliced(leaf, focus, index, i));
    return out;
  }

  static NodeRef leafPushFocus(const Leaf& leaf, std::int32_t index, LeafRef focus);
  // The builder's push: as pushFocus, with the same resulting shape, but inner nodes that *slot
  // alone holds are changed in place instead of copied.
  static void pushFocusInPlace(Node*& slot, std::int32_t index, LeafRef focus);
  // Inserts child at position p of the inner node that *slot alone holds, growing it when full.
  static void insertChildInPlace(Node*& slot, std::int32_t p, NodeRef child);
  static NodeRef relaxedPushFocus(const Relaxed& node, std::int32_t index, LeafRef focus);
  static SplitNode leafSplitAt(const Leaf& leaf, std::int32_t splitIndex);
  static SplitNode relaxedSplitAt(const Relaxed& node, std::int32_t splitIndex);

  template <class Text>
  static void arrayText(std::string& out, const T* items, std::int32_t count, Text& text) {
    out += "A[";
    for (std::int32_t i = 0; i < count; ++i) {
      if (i > 0) out += ' ';
      text(out, items[i]);
    }
    out += ']';
  }


  // A new, not yet sealed array for a focus: `count` slots rounded up for later appends.
  static std::int32_t focusCapacity(std::int32_t count) noexcept {
    std::int32_t capacity = 4;
    while (capacity < count) capacity *= 2;
    return capacity < NODE_WIDTH ? capacity : (count > NODE_WIDTH ? count : NODE_WIDTH);
  }
  static LeafRef singleton(T element) {
    LeafRef leaf = LeafRef::adopt(allocLeaf(focusCapacity(1), false));
    leaf->construct(std::move(element));
    return leaf;
  }
  // Whoever shares a leaf may fill its next free slot when nobody has: no tree holds it and no
  // other vector sees more than `length` of its elements.
  static bool canAppendInPlace(const Leaf* leaf, std::int32_t length) noexcept {
    return leaf->count_ == length && length < leaf->capacity_ && (leaf->refs_ == 1 || !leaf->sealed_);
  }
  // The array's first `length` elements followed by element, sharing the array when it has room.
  static LeafRef appendToArray(Leaf* leaf, std::int32_t length, T element) {
    if (canAppendInPlace(leaf, length)) {
      leaf->construct(std::move(element));
      return LeafRef::share(leaf);
    }
    LeafRef grown = LeafRef::adopt(allocLeaf(focusCapacity(length + 1), false));
    for (std::int32_t i = 0; i < length; ++i) grown->construct(leaf->items()[i]);
    grown->construct(std::move(element));
    return grown;
  }
  // A builder's buffer moved or copied into a new array of the given capacity.
  static Leaf* regrow(Leaf* leaf, std::int32_t length, std::int32_t capacity) {
    LeafRef grown = LeafRef::adopt(allocLeaf(capacity, false));
    if (leaf->refs_ == 1) {
      for (std::int32_t i = 0; i < length; ++i) grown->construct(std::move(leaf->slots()[i]));
    } else {
      for (std::int32_t i = 0; i < length; ++i) grown->construct(leaf->items()[i]);
    }
    decRef(leaf);
    return grown.release();
  }

  // A vector sharing this one's nodes and focus; the builder never writes what a sharer can see.
  ImRrbt snapshot() const;

  // The run of consecutive elements holding position index: base[index - start] for start <= index < start + length.
  void runAt(std::int32_t index, const T*& base, std::int32_t& start, std::int32_t& length) const noexcept {
    const std::int32_t focusEnd = focusStartIndex_ + focusLength_;
    if (index >= focusStartIndex_ && index < focusEnd) {
      base = focusLeaf()->items();
      start = focusStartIndex_;
      length = focusLength_;
      return;
    }
    std::int32_t relative = index < focusStartIndex_ ? index : index - focusLength_;
    std::int32_t offset = 0;  // tree position of the node's first element
    const Node* node = root_;
    while (!node->isLeaf()) {
      const Relaxed* inner = static_cast<const Relaxed*>(node);
      const std::int32_t s = inner->findChild(relative);
      if (s > 0) {
        offset += inner->cumulativeSizes()[s - 1];
        relative -= inner->cumulativeSizes()[s - 1];
      }
      node = inner->nodes()[s];
    }
    const Leaf* leaf = static_cast<const Leaf*>(node);
    const std::int32_t leafEnd = offset + leaf->count_;
    if (index < focusStartIndex_) {  // the part of the leaf before the focus
      base = leaf->items();
      start = offset;
      length = (leafEnd < focusStartIndex_ ? leafEnd : focusStartIndex_) - offset;
    } else {  // the part from the focus on, shifted by its length
      const std::int32_t from = offset > focusStartIndex_ ? offset : focusStartIndex_;
      base = leaf->items() + (from - offset);
      start = from + focusLength_;
      length = leafEnd - from;
    }
  }

  template <class F>
  static void walkLeaves(const Node* node, F& f) {
    if (node->isLeaf()) {
      f(static_cast<const Leaf*>(node)->items(), node->count_);
      return;
    }
    const Relaxed* inner = static_cast<const Relaxed*>(node);
    const Node* const* children = inner->nodes();
    const std::int32_t n = inner->count_;
    if (inner->height_ == 2) {  // the leaves themselves: no call and no height test per leaf
      for (std::int32_t i = 0; i < n; ++i) f(static_cast<const Leaf*>(children[i])->items(), children[i]->count_);
      return;
    }
    for (std::int32_t i = 0; i < n; ++i) walkLeaves(children[i], f);
  }

  // The tallest tree walkRuns takes.
  static constexpr int WALK_HEIGHT = 17;
  // Calls run on every non-empty leaf under node (at most WALK_HEIGHT high), in order, with its
  // elements as a pointer range. The walk keeps its path in a local array rather than recursing,
  // so that with run inlined the caller's state stays in registers and each leaf's loop may be
  // vectorised.
  template <class F>
  static void walkRuns(const Node* node, F& run) {
    if (node->isLeaf()) {
      const T* items = static_cast<const Leaf*>(node)->items();
      if (node->count_ > 0) run(items, items + node->count_);
      return;
    }
    const Relaxed* path[WALK_HEIGHT - 1];
    std::int32_t next[WALK_HEIGHT - 1];
    int top = 0;
    path[0] = static_cast<const Relaxed*>(node);
    next[0] = 0;
    while (top >= 0) {
      const Relaxed* inner = path[top];
      const Node* const* children = inner->nodes();
      if (inner->height_ == 2) {
        for (std::int32_t i = 0; i < inner->count_; ++i) {
          const T* items = static_cast<const Leaf*>(children[i])->items();
          const std::int32_t n = children[i]->count_;
          if (n > 0) run(items, items + n);
        }
        --top;
      } else if (next[top] == inner->count_) {
        --top;
      } else {
        path[top + 1] = static_cast<const Relaxed*>(children[next[top]++]);
        next[++top] = 0;
      }
    }
  }

  friend class Iter;
  friend class ImRrbt;
  friend class MutRrbt;
  friend class ListIter;
  friend class SubList;
};

// ---------------------------------------------------------------------------------------------
// Nodes

template <class T>
std::int32_t RrbTree<T>::Node::size() const noexcept {
  if (height_ == 1) return count_;
  return static_cast<const Relaxed*>(this)->cumulativeSizes()[count_ - 1];
}

template <class T>
const T& RrbTree<T>::Node::get(std::int32_t index) const {
  if (isLeaf()) {
    if (index < 0 || index >= count_) {
      throw IndexOutOfBoundsError("Index " + std::to_string(index) + " out of bounds for length " + std::to_string(count_));
    }
    return static_cast<const Leaf*>(this)->items()[index];
  }
  const Relaxed* inner = static_cast<const Relaxed*>(this);
  const std::int32_t s = inner->subNodeIndex(index);
  return inner->nodes()[s]->get(s == 0 ? index : index - inner->cumulativeSizes()[s - 1]);
}

template <class T>
const typename RrbTree<T>::Node* RrbTree<T>::Node::child(std::int32_t index) const {
  if (isLeaf()) leafError();
  if (index < 0 || index >= count_) {
    throw IndexOutOfBoundsError("Index " + std::to_string(index) + " out of bounds for length " + std::to_string(count_));
  }
  return static_cast<const Relaxed*>(this)->nodes()[index];
}

template <class T>
const typename RrbTree<T>::Node* RrbTree<T>::Node::endChild(bool leftMost) const {
  if (isLeaf()) leafError();
  return static_cast<const Relaxed*>(this)->nodes()[leftMost ? 0 : count_ - 1];
}

template <class T>
bool RrbTree<T>::Node::hasRelaxedCapacity(std::int32_t index, std::int32_t count) const {
  if (isLeaf()) return count_ + count < RELAXED_LIMIT;
  if (count_ + 1 < RELAXED_LIMIT) return true;
  const Relaxed* inner = static_cast<const Relaxed*>(this);
  const std::int32_t s = inner->subNodeIndex(index);
  return inner->nodes()[s]->hasRelaxedCapacity(s == 0 ? index : index - inner->cumulativeSizes()[s - 1], count);
}

template <class T>
typename RrbTree<T>::NodeRef RrbTree<T>::Node::pushFocus(std::int32_t index, LeafRef focus) const {
  if (isLeaf()) return leafPushFocus(*static_cast<const Leaf*>(this), index, std::move(focus));
  return relaxedPushFocus(*static_cast<const Relaxed*>(this), index, std::move(focus));
}

template <class T>
typename RrbTree<T>::NodeRef RrbTree<T>::Node::replace(std::int32_t index, T element) const {
  if (isLeaf()) {
    const Leaf& leaf = *static_cast<const Leaf*>(this);
    if (index < 0 || index >= count_) {
      throw IndexOutOfBoundsError("Index " + std::to_string(index) + " out of bounds for length " + std::to_string(count_));
    }
    LeafRef copy = LeafRef::adopt(allocLeaf(count_, true));
    for (std::int32_t i = 0; i < count_; ++i) {
      if (i == index) {
        copy->construct(std::move(element));
      } else {
        copy->construct(leaf.items()[i]);
      }
    }
    return copy;
  }
  const Relaxed& inner = *static_cast<const Relaxed*>(this);
  const std::int32_t s = inner.subNodeIndex(index);
  const std::int32_t relative = s == 0 ? index : index - inner.cumulativeSizes()[s - 1];
  return replaceInRelaxedAt(inner, inner.nodes()[s]->replace(relative, std::move(element)), s);
}

template <class T>
typename RrbTree<T>::SplitNode RrbTree<T>::Node::splitAt(std::int32_t splitIndex) const {
  if (isLeaf()) return leafSplitAt(*static_cast<const Leaf*>(this), splitIndex);
  return relaxedSplitAt(*static_cast<const Relaxed*>(this), splitIndex);
}

template <class T>
typename RrbTree<T>::NodeRef RrbTree<T>::Node::addEndChild(bool leftMost, NodeRef child) const {
  if (isLeaf()) leafError();
  const Relaxed& inner = *static_cast<const Relaxed*>(this);
  return insertInRelaxedAt(inner, std::move(child), leftMost ? 0 : count_);
}

template <class T>
template <class Text>
void RrbTree<T>::Node::indentedStr(std::string& out, int indent, Text text) const {
  if (isLeaf()) {
    arrayText(out, static_cast<const Leaf*>(this)->items(), count_, text);
    return;
  }
  const Relaxed& inner = *static_cast<const Relaxed*>(this);
  out += "Relaxed(cumulativeSizes=i[";
  for (std::int32_t i = 0; i < count_; ++i) {
    if (i > 0) out += ' ';
    out += std::to_string(inner.cumulativeSizes()[i]);
  }
  out += "]\n";
  out.append(static_cast<std::size_t>(indent + 8), ' ');
  out += "nodes=[";
  const bool leaves = inner.nodes()[0]->isLeaf();
  for (std::int32_t i = 0; i < count_; ++i) {
    if (i > 0) {
      if (leaves) {
        out += ' ';
      } else {
        out += '\n';
        out.append(static_cast<std::size_t>(indent + 15), ' ');
      }
    }
    inner.nodes()[i]->indentedStr(out, indent + 15, text);
  }
  out += "])";
}

template <class T>
std::int32_t RrbTree<T>::Relaxed::subNodeIndex(std::int32_t index) const {
  if (index < 0 || index > this->size()) throw IllegalStateError("Can we get here?  If so, how?");
  return findPosition(index);
}

template <class T>
std::pair<typename RrbTree<T>::NodeRef, typename RrbTree<T>::NodeRef> RrbTree<T>::Relaxed::split() const {
  const std::int32_t n = this->count_;
  const std::int32_t m = n / 2;  // the first half is the smaller one
  RelaxedBuilder first(m, this->height_ - 1);
  for (std::int32_t i = 0; i < m; ++i) first.addShared(nodes()[i]);
  RelaxedBuilder second(n - m, this->height_ - 1);
  for (std::int32_t i = m; i < n; ++i) second.addShared(nodes()[i]);
  return {first.finish(), second.finish()};
}

template <class T>
std::pair<typename RrbTree<T>::LeafRef, typename RrbTree<T>::LeafRef> RrbTree<T>::Leaf::spliceAndSplit(
    const Leaf& focus, std::int32_t index) const {
  const std::int32_t total = this->count_ + focus.count_;
  const std::int32_t half = total / 2;  // the second leaf takes the extra element of an odd total
  return {splicedRange(*this, focus, index, 0, half), splicedRange(*this, focus, index, half, total)};
}

template <class T>
typename RrbTree<T>::NodeRef RrbTree<T>::leafPushFocus(const Leaf& leaf, std::int32_t index, LeafRef focus) {
  if (leaf.count_ == 0) {
    if (!focus->sealed_) focus->sealed_ = true;  // the focus array itself becomes the leaf
    return focus;
  }
  if (leaf.count_ + focus->count_ >= RELAXED_LIMIT) {
    auto [first, second] = leaf.spliceAndSplit(*focus, index);
    return makeRelaxed2(std::move(first), std::move(second));
  }
  return splicedRange(leaf, *focus, index, 0, leaf.count_ + focus->count_);
}

template <class T>
typename RrbTree<T>::NodeRef RrbTree<T>::relaxedPushFocus(const Relaxed& node, std::int32_t index, LeafRef focus) {
  const std::int32_t n = node.count_;
  const std::int32_t* sizes = node.cumulativeSizes();
  const std::int32_t s = node.subNodeIndex(index);
  const Node* target = node.nodes()[s];
  const std::int32_t relative = s == 0 ? index : index - sizes[s - 1];
  const std::int32_t focusLength = focus->count_;

  if (target->hasRelaxedCapacity(relative, focusLength)) {
    return replaceInRelaxedAt(node, target->pushFocus(relative, std::move(focus)), s);
  }
  if (n + 1 >= RELAXED_LIMIT) {  // no room for another child here: split this node first
    auto [first, second] = node.split();
    Ref<Relaxed> parent = makeRelaxed2(std::move(first), std::move(second));
    return relaxedPushFocus(*parent, index, std::move(focus));
  }
  if (!target->isLeaf()) {  // make room one level down by splitting the child
    auto [first, second] = static_cast<const Relaxed*>(target)->split();
    RelaxedBuilder builder(n + 1, node.height_ - 1);
    for (std::int32_t i = 0; i < s; ++i) builder.addShared(node.nodes()[i]);
    builder.add(std::move(first));
    builder.add(std::move(second));
    for (std::int32_t i = s + 1; i < n; ++i) builder.addShared(node.nodes()[i]);
    Ref<Relaxed> widened = builder.finish();
    return relaxedPushFocus(*widened, index, std::move(focus));
  }
  const Leaf& leaf = *static_cast<const Leaf*>(target);
  if (focusLength >= MIN_LEAF && (relative == 0 || relative == leaf.count_)) {
    if (!focus->sealed_) focus->sealed_ = true;  // a large focus at a leaf edge becomes a leaf of its own
    return insertInRelaxedAt(node, std::move(focus), relative == 0 ? s : s + 1);
  }
  auto [first, second] = leaf.spliceAndSplit(*focus, relative);
  RelaxedBuilder builder(n + 1, 1);
  for (std::int32_t i = 0; i < s; ++i) builder.addShared(node.nodes()[i]);
  builder.add(std::move(first));
  builder.add(std::move(second));
  for (std::int32_t i = s + 1; i < n; ++i) builder.addShared(node.nodes()[i]);
  return builder.finish();
}

template <class T>
void RrbTree<T>::pushFocusInPlace(Node*& slot, std::int32_t index, LeafRef focus) {
  Node* node = slot;
  if (node->refs_ != 1 || node->isLeaf()) {  // shared, or a leaf: the copying push
    NodeRef pushed = node->pushFocus(index, std::move(focus));
    decRef(std::exchange(slot, pushed.release()));
    return;
  }
  Relaxed* inner = static_cast<Relaxed*>(node);
  const std::int32_t s = inner->subNodeIndex(index);
  const std::int32_t relative = index - inner->cumulativeSizes()[s - 1];
  const std::int32_t focusLength = focus->count_;
  Node*& childSlot = inner->childSlots()[s];
  if (childSlot->hasRelaxedCapacity(relative, focusLength)) {
    pushFocusInPlace(childSlot, relative, std::move(focus));
    std::int32_t* sizes = inner->sizeSlots();
    for (std::int32_t i = s; i < inner->count_; ++i) sizes[i] += focusLength;
    inner->updateLookup(s, inner->count_);
    return;
  }
  const Node* child = childSlot;
  if (inner->count_ + 1 >= RELAXED_LIMIT || !child->isLeaf()) {  // a split comes first: rare, copied
    NodeRef pushed = relaxedPushFocus(*inner, index, std::move(focus));
    decRef(std::exchange(slot, pushed.release()));
    return;
  }
  const Leaf& leaf = *static_cast<const Leaf*>(child);
  if (focusLength >= MIN_LEAF && (relative == 0 || relative == leaf.count_)) {
    if (!focus->sealed_) focus->sealed_ = true;
    insertChildInPlace(slot, relative == 0 ? s : s + 1, std::move(focus));
    return;
  }
  auto [first, second] = leaf.spliceAndSplit(*focus, relative);
  insertChildInPlace(slot, s + 1, std::move(second));  // grows the node before anything else changes
  inner = static_cast<Relaxed*>(slot);
  decRef(std::exchange(inner->childSlots()[s], first.release()));
  std::int32_t* sizes = inner->sizeSlots();
  for (std::int32_t i = s; i < inner->count_; ++i) sizes[i] = sizes[i - 1] + inner->childSlots()[i]->size();
  inner->updateLookup(s, inner->count_);
}

template <class T>
void RrbTree<T>::insertChildInPlace(Node*& slot, std::int32_t p, NodeRef child) {
  Relaxed* inner = static_cast<Relaxed*>(slot);
  const std::int32_t n = inner->count_;
  if (n == inner->childCapacity()) {  // move into a node with room for the usual maximum of children
    const std::int32_t capacity = n + 1 > RELAXED_LIMIT ? n + 1 : RELAXED_LIMIT;
    Relaxed* grown = allocRelaxed(n, inner->height_, capacity);
    for (std::int32_t i = 0; i < n; ++i) {
      grown->sizeSlots()[i] = inner->sizeSlots()[i];
      grown->childSlots()[i] = inner->childSlots()[i];
    }
    inner->dropTable();
    ::operator delete(static_cast<void*>(inner));
    slot = inner = grown;
  }
  Node** children = inner->childSlots();
  std::int32_t* sizes = inner->sizeSlots();
  const std::int32_t added = child->size();
  for (std::int32_t i = n; i > p; --i) {
    children[i] = children[i - 1];
    sizes[i] = sizes[i - 1] + added;
  }
  children[p] = child.release();
  sizes[p] = sizes[p - 1] + added;
  inner->count_ = n + 1;
  inner->updateLookup(p, n);
}

template <class T>
typename RrbTree<T>::SplitNode RrbTree<T>::leafSplitAt(const Leaf& leaf, std::int32_t splitIndex) {
  const LeafRef empty = LeafRef::share(emptyLeaf());
  if (splitIndex == 0) return {empty, empty, empty, LeafRef::share(&leaf)};
  if (splitIndex == leaf.count_) return {empty, LeafRef::share(&leaf), empty, empty};
  LeafRef front = copyLeaf(leaf.items(), splitIndex, splitIndex, true);
  LeafRef back = copyLeaf(leaf.items() + splitIndex, leaf.count_ - splitIndex, leaf.count_ - splitIndex, true);
  SplitNode result;
  if (front->count_ > NODE_WIDTH) {  // pieces of 32 or fewer become a focus
    result.left = std::move(front);
    result.leftFocus = empty;
  } else {
    result.left = empty;
    result.leftFocus = std::move(front);
  }
  if (back->count_ > NODE_WIDTH) {
    result.right = std::move(back);
    result.rightFocus = empty;
  } else {
    result.right = empty;
    result.rightFocus = std::move(back);
  }
  return result;
}

template <class T>
typename RrbTree<T>::SplitNode RrbTree<T>::relaxedSplitAt(const Relaxed& node, std::int32_t splitIndex) {
  const LeafRef empty = LeafRef::share(emptyLeaf());
  const std::int32_t n = node.count_;
  const std::int32_t* sizes = node.cumulativeSizes();
  if (splitIndex == node.size()) return {NodeRef::share(&node), empty, empty, empty};
  const std::int32_t s = node.subNodeIndex(splitIndex);
  if (s >= 1 && splitIndex == sizes[s - 1]) {  // the cut falls between two children
    RelaxedBuilder left(s, node.height_ - 1);
    for (std::int32_t i = 0; i < s; ++i) left.addShared(node.nodes()[i]);
    RelaxedBuilder right(n - s, node.height_ - 1);
    for (std::int32_t i = s; i < n; ++i) right.addShared(node.nodes()[i]);
    return {left.finish(), empty, right.finish(), empty};
  }
  const std::int32_t relative = s == 0 ? splitIndex : splitIndex - sizes[s - 1];
  SplitNode sub = node.nodes()[s]->splitAt(relative);
  NodeRef leftNode;
  if (s == 0) {
    leftNode = std::move(sub.left);
  } else {
    const bool keep = sub.left->size() > 0;
    RelaxedBuilder left(s + (keep ? 1 : 0), node.height_ - 1);
    for (std::int32_t i = 0; i < s; ++i) left.addShared(node.nodes()[i]);
    if (keep) {
      NodeRef raised = std::move(sub.left);
      while (raised->height() < node.height_ - 1) raised = addAncestor(std::move(raised));
      left.add(std::move(raised));
    }
    leftNode = left.finish();
  }
  NodeRef rightNode = fixRight(node, std::move(sub.right), s);
  return {std::move(leftNode), std::move(sub.leftFocus), std::move(rightNode), std::move(sub.rightFocus)};
}

template <class T>
const typename RrbTree<T>::LeafTable* RrbTree<T>::LeafTable::build(const Node* root) noexcept {
  std::int32_t leaves = 0;
  std::int32_t lastCount = NODE_WIDTH;
  bool even = true;  // every leaf before the last holds NODE_WIDTH elements
  bool runsFit = true;  // every leaf but the first and the last holds RUN_WIDTH or more, and fits add[]
  auto count = [&](const T*, std::int32_t n) {
    if (n == 0) return;
    even = even && lastCount == NODE_WIDTH;
    runsFit = runsFit && (leaves < 2 || lastCount >= static_cast<std::int32_t>(RUN_WIDTH)) && n <= 127;
    lastCount = n;
    ++leaves;
  };
  walkLeaves(root, count);
  even = even && lastCount < 2 * NODE_WIDTH;  // a leaf holds at most 43
  const bool longLast = even && lastCount > NODE_WIDTH;
  const bool hasRuns = !even && runsFit;
  const std::uint32_t size = static_cast<std::uint32_t>(root->size());
  const std::size_t runCount = hasRuns ? (static_cast<std::size_t>(size) + RUN_WIDTH - 1) / RUN_WIDTH : 0;
  const std::size_t leafSlotCount = hasRuns || even ? static_cast<std::size_t>(leaves) + (longLast ? 1 : 0) : 0;
  const std::size_t bytes = sizeof(LeafTable) + sizeof(const Node*) * leafSlotCount + sizeof(Run) * runCount;
  void* memory = ::operator new(bytes, std::nothrow);
  if (memory == nullptr) return nullptr;
  LeafTable* table = ::new (memory) LeafTable;
  table->even_ = even;
  table->hasRuns_ = hasRuns;
  if (leafSlotCount == 0) return table;  // a smaller leaf inside: reads descend, and no rebuild is tried
  Run* runs = reinterpret_cast<Run*>(table + 1);
  // An even table holds leaves, to be read as a bottom node's children; runs reach elements.
  void* slots = runs + runCount;
  std::int32_t j = 0;
  std::uint32_t position = 0;
  const T* lastFirst = nullptr;
  auto fill = [&](const T* first, std::int32_t n) {
    if (n == 0) return;
    const std::uint32_t end = position + static_cast<std::uint32_t>(n);
    if (!hasRuns) {
      static_cast<const Node**>(slots)[j] = reinterpret_cast<const Node*>(reinterpret_cast<const char*>(first) - ITEMS_OFFSET);
      lastFirst = first;
    } else {
      static_cast<const T**>(slots)[j] = first;
      for (std::uint32_t start = (position + RUN_WIDTH - 1) / RUN_WIDTH * RUN_WIDTH; start < end; start += RUN_WIDTH) {
        const std::uint32_t split = std::min(end - start, RUN_WIDTH);
        Run& run = runs[start / RUN_WIDTH];
        run.leaf = static_cast<std::uint32_t>(runCount) + static_cast<std::uint32_t>(j);
        run.split = static_cast<std::uint8_t>(split);
        run.add[0] = static_cast<std::int8_t>(start - position);
        run.add[1] = static_cast<std::int8_t>(-static_cast<std::int32_t>(split));
      }
    }
    ++j;
    position = end;
  };
  walkLeaves(root, fill);
  // The last leaf's elements from NODE_WIDTH on, as if they began a leaf of their own; the
  // address lies inside that leaf's elements.
  if (longLast) {
    static_cast<const Node**>(slots)[j] = reinterpret_cast<const Node*>(reinterpret_cast<const char*>(lastFirst + NODE_WIDTH) - ITEMS_OFFSET);
  }
  return table;
}

// ---------------------------------------------------------------------------------------------
// Runs of a whole vector

template <class T>
template <class F>
void RrbTree<T>::forEachRun(F&& run) const {
  const std::int32_t focusStart = focusStartIndex_;
  const std::int32_t focusLength = focusLength_;
  const std::int32_t treeSize = size_ - focusLength;
  if ((focusStart == 0 || focusStart == treeSize) && root_->height_ <= WALK_HEIGHT) {
    // The focus starts or ends the vector, as after prepends or appends: the leaves in order,
    // the focus before or after them, and no splicing walk. The references keep both alive
    // should run replace this vector.
    const NodeRef root = NodeRef::share(root_);
    const LeafRef focus = LeafRef::share(focusLeaf());
    const T* focusItems = focus->items();
    const bool focusFirst = focusStart == 0;
    if (focusFirst && focusLength > 0) run(focusItems, focusItems + focusLength);
    if (treeSize > 0) walkRuns(root.get(), run);
    if (!focusFirst && focusLength > 0) run(focusItems, focusItems + focusLength);
    return;
  }
  // The iterator's walk, inlined here with its state in locals, so that run's loop over a leaf
  // is an inner loop of its own that the compiler may vectorise.
  Iter walk(*this);
  while (walk.cur_ != walk.end_) {
    run(walk.cur_, walk.end_);
    walk.cur_ = walk.end_;
    walk.advance();
  }
}

// ---------------------------------------------------------------------------------------------
// Forward iteration

// Walks a vector from first to last, a leaf array at a time, with the focus walked in its place
// between the tree elements before and after it. It keeps the vector's root and focus alive and
// sees the elements as they were when it was made. Besides hasNext/next it is a C++ input
// iterator ending at std::default_sentinel.
//
// The walk keeps the bottom inner node it reads leaves from and finds the next one by position,
// so that its whole state is a few words and no call made on the way takes its address: the
// compiler then keeps the position in registers, and a loop over the elements is a pointer run
// that leaves it once per leaf.
template <class T>
class RrbTree<T>::Iter {
 public:
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using iterator_category = std::input_iterator_tag;

  explicit Iter(const RrbTree& vector)
      : root_(NodeRef::share(vector.root_)), focus_(LeafRef::share(vector.focusLeaf())), focusStart_(vector.focusStartIndex_),
        focusLength_(vector.focusLength_), treeSize_(vector.size_ - vector.focusLength_) {
    if (treeSize_ == 0) {  // the focus alone, as in every small vector
      focusDone_ = true;
      cur_ = vector.focusLeaf()->items();
      end_ = cur_ + focusLength_;
      return;
    }
    advance();
  }
  Iter(const Iter&) noexcept = default;
  Iter& operator=(const Iter&) noexcept = default;
  // A moved-from iterator is at the end.
  Iter(Iter&& other) noexcept : Iter(static_cast<const Iter&>(other)) { other.finish(); }
  Iter& operator=(Iter&& other) noexcept {
    if (this != &other) {
      *this = static_cast<const Iter&>(other);
      other.finish();
    }
    return *this;
  }

  // Moves on to the next leaf array when the current one is used up; the position stays the same.
  bool hasNext() const noexcept {
    if (cur_ == end_) [[unlikely]] advance();
    return cur_ != end_;
  }
  // The next element; past the last one an IndexOutOfBoundsError.
  const T& next() {
    if (!hasNext()) throw IndexOutOfBoundsError("Index 0 out of bounds for length 0");
    return *cur_++;
  }
  template <class F>
  void forEachRemaining(F&& f) {
    while (hasNext()) f(next());
  }
  [[noreturn]] void remove() { throw UnsupportedOperationError("remove"); }

  // As an input iterator: the end test moves to the next run, so an increment is one pointer step.
  const T& operator*() const noexcept { return *cur_; }
  const T* operator->() const noexcept { return cur_; }
  Iter& operator++() noexcept {
    ++cur_;
    return *this;
  }
  void operator++(int) noexcept { ++cur_; }
  bool operator==(std::default_sentinel_t) const noexcept { return !hasNext(); }

 private:
  friend class RrbTree;

  void finish() noexcept {
    root_ = NodeRef();
    focus_ = LeafRef();
    cur_ = end_ = nullptr;
    focusDone_ = true;
    treePos_ = treeSize_ = 0;
  }

  // The leaf holding a tree position: bottom->nodes()[idx].
  struct Spot {
    const Relaxed* bottom;
    std::int32_t idx;
  };
  // Out of line and by value, so that the iterator's state never leaves registers for it.
  [[gnu::noinline]] static Spot locate(const Node* root, std::int32_t position) noexcept {
    const Relaxed* node = static_cast<const Relaxed*>(root);
    while (node->height_ > 2) node = static_cast<const Relaxed*>(node->descend(position));
    return {node, node->findChild(position)};
  }

  // Sets the next non-empty run: tree elements before the focus, the focus, the rest of the tree.
  void advance() const noexcept {
    for (;;) {
      if (!focusDone_ && treePos_ == focusStart_) {
        focusDone_ = true;
        if (focusLength_ > 0) {
          cur_ = focus_->items();
          end_ = cur_ + focusLength_;
          return;
        }
      }
      const std::int32_t limit = focusDone_ ? treeSize_ : focusStart_;
      if (treePos_ >= limit) {
        cur_ = end_ = nullptr;
        return;
      }
      if (treePos_ == leafEnd_) {  // the current leaf is used up (the focus may have cut it)
        const Node* leaf;
        if (bottom_ != nullptr && idx_ < bottom_->count_) {
          leaf = bottom_->nodes()[idx_++];
        } else if (root_->isLeaf()) {
          leaf = root_.get();
        } else {
          const Spot spot = locate(root_.get(), treePos_);
          bottom_ = spot.bottom;
          idx_ = spot.idx + 1;
          leaf = spot.bottom->nodes()[spot.idx];
        }
        leafItems_ = static_cast<const Leaf*>(leaf)->items();
        leafStart_ = treePos_;
        leafEnd_ = treePos_ + leaf->count_;
      }
      const std::int32_t runEnd = leafEnd_ < limit ? leafEnd_ : limit;
      cur_ = leafItems_ + (treePos_ - leafStart_);
      end_ = leafItems_ + (runEnd - leafStart_);
      treePos_ = runEnd;
      if (cur_ != end_) return;
    }
  }

  // The walk state is mutable: the end test moves on to the next run, which leaves the iterator
  // at the same position.
  NodeRef root_;
  LeafRef focus_;
  mutable const T* cur_ = nullptr;
  mutable const T* end_ = nullptr;
  mutable const T* leafItems_ = nullptr;  // the leaf the last tree run came from
  mutable const Relaxed* bottom_ = nullptr;  // the inner node above that leaf
  mutable std::int32_t idx_ = 0;             // the child of bottom_ after that leaf
  mutable std::int32_t leafStart_ = 0;       // tree positions of that leaf
  mutable std::int32_t leafEnd_ = 0;
  mutable std::int32_t treePos_ = 0;  // the tree position after the last tree run
  std::int32_t focusStart_ = 0;
  std::int32_t focusLength_ = 0;
  std::int32_t treeSize_ = 0;
  mutable bool focusDone_ = false;
};

// ---------------------------------------------------------------------------------------------
// The immutable form

template <class T>
class RrbTree<T>::ImRrbt : public RrbTree<T> {
 public:
  // The empty vector.
  ImRrbt() noexcept = default;

  // The shared empty vector (every empty ImRrbt is equivalent and allocates nothing).
  static ImRrbt mt() noexcept { return ImRrbt(); }
  // A vector of the given elements; up to 32 elements make one allocation.
  static ImRrbt of(std::initializer_list<T> elements) { return fromRange(elements); }
  template <class Range>
  static ImRrbt fromRange(const Range& elements);

  // A new vector with element after the last one.
  ImRrbt append(T element) const;
  // A new vector with element at index; 0 <= index <= size is the caller's guarantee.
  ImRrbt insert(std::int32_t index, T element) const;
  // A new vector with the element at index replaced; outside the range an IndexOutOfBoundsError.
  ImRrbt replace(std::int32_t index, T element) const;
  // A new vector with the range's elements appended in its order.
  template <class Range>
  ImRrbt concat(const Range& elements) const;
  // As above; an absent range appends nothing.
  template <class Range>
  ImRrbt concat(const Range* elements) const {
    return elements == nullptr ? *this : concat(*elements);
  }
  // A builder with the same elements.
  MutRrbt mutableCopy() const;

  // (the elements before splitIndex, the rest); 0 <= splitIndex <= size.
  std::pair<ImRrbt, ImRrbt> split(std::int32_t splitIndex) const { return RrbTree::splitImpl(*this, splitIndex); }
  // This vector's elements followed by other's.
  ImRrbt join(const ImRrbt& other) const { return RrbTree::joinImpl(*this, other); }
  // This vector without the element at index.
  ImRrbt without(std::int32_t index) const { return RrbTree::withoutImpl(*this, index); }

  template <class Text = RrbElementText>
  std::string toString(Text text = {}) const {
    return this->namedText("ImRrbt", text);
  }

 private:
  friend class RrbTree;
  ImRrbt(LeafRef focus, NodeRef root, std::int32_t focusStartIndex, std::int32_t focusLength, std::int32_t size) noexcept
      : RrbTree(std::move(focus), std::move(root), focusStartIndex, focusLength, size) {}
  ImRrbt(LeafRef focus, const RrbTree& source, std::int32_t focusStartIndex, std::int32_t focusLength, std::int32_t size) noexcept
      : RrbTree(std::move(focus), source, focusStartIndex, focusLength, size) {}
  ImRrbt sharingRoot(LeafRef focus, std::int32_t focusStartIndex, std::int32_t focusLength, std::int32_t size) const {
    return ImRrbt(std::move(focus), *this, focusStartIndex, focusLength, size);
  }
};

template <class T>
typename RrbTree<T>::ImRrbt RrbTree<T>::snapshot() const {
  return ImRrbt(LeafRef::share(focusLeaf()), NodeRef::share(root_), focusStartIndex_, focusLength_, size_);
}

template <class T>
template <class Range>
typename RrbTree<T>::ImRrbt RrbTree<T>::ImRrbt::fromRange(const Range& elements) {
  std::int32_t expected = NODE_WIDTH;
  if constexpr (requires { std::size(elements); }) {
    checkGrowth(static_cast<std::int64_t>(std::size(elements)));
    expected = static_cast<std::int32_t>(std::size(elements));
  }
  MutRrbt builder(expected);
  builder.concat(elements);
  return std::move(builder).immutable();
}

template <class T>
typename RrbTree<T>::ImRrbt RrbTree<T>::ImRrbt::append(T element) const {
  checkGrowth(static_cast<std::int64_t>(this->size_) + 1);
  const std::int32_t length = this->focusLength_;
  if (length >= NODE_WIDTH || (length > 0 && this->focusStartIndex_ < this->size_ - length)) {
    NodeRef root = this->root_->pushFocus(this->focusStartIndex_, this->focusArray());
    return ImRrbt(singleton(std::move(element)), std::move(root), this->size_, 1, this->size_ + 1);
  }
  const std::int32_t start = length > 0 ? this->focusStartIndex_ : this->size_;  // an empty focus restarts at the end
  return sharingRoot(appendToArray(this->focusLeaf(), length, std::move(element)), start, length + 1, this->size_ + 1);
}

template <class T>
typename RrbTree<T>::ImRrbt RrbTree<T>::ImRrbt::insert(std::int32_t index, T element) const {
  checkGrowth(static_cast<std::int64_t>(this->size_) + 1);
  const std::int32_t length = this->focusLength_;
  if (length >= NODE_WIDTH) {
    NodeRef root = this->root_->pushFocus(this->focusStartIndex_, this->focusArray());
    return ImRrbt(singleton(std::move(element)), std::move(root), index, 1, this->size_ + 1);
  }
  const std::int32_t d = index - this->focusStartIndex_;
  if (d >= 0 && d <= length) {  // next to or inside the focus: the focus grows
    if (d == length) {
      return sharingRoot(appendToArray(this->focusLeaf(), length, std::move(element)), this->focusStartIndex_, length + 1,
                         this->size_ + 1);
    }
    LeafRef grown = LeafRef::adopt(allocLeaf(focusCapacity(length + 1), false));
    const T* items = this->focusLeaf()->items();
    for (std::int32_t i = 0; i < d; ++i) grown->construct(items[i]);
    grown->construct(std::move(element));
    for (std::int32_t i = d; i < length; ++i) grown->construct(items[i]);
    return sharingRoot(std::move(grown), this->focusStartIndex_, length + 1, this->size_ + 1);
  }
  NodeRef root = length > 0 ? this->root_->pushFocus(this->focusStartIndex_, this->focusArray()) : NodeRef::share(this->root_);
  return ImRrbt(singleton(std::move(element)), std::move(root), index, 1, this->size_ + 1);
}

template <class T>
typename RrbTree<T>::ImRrbt RrbTree<T>::ImRrbt::replace(std::int32_t index, T element) const {
  if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(this->size_)) indexError(index, this->size_);
  const std::int32_t length = this->focusLength_;
  const std::int32_t start = this->focusStartIndex_;
  if (index < start) {
    return ImRrbt(LeafRef::share(this->focusLeaf()), this->root_->replace(index, std::move(element)), start, length, this->size_);
  }
  const std::int32_t d = index - start;
  if (d < length) {
    LeafRef copy = LeafRef::adopt(allocLeaf(length, false));
    const T* items = this->focusLeaf()->items();
    for (std::int32_t i = 0; i < length; ++i) {
      if (i == d) {
        copy->construct(std::move(element));
      } else {
        copy->construct(items[i]);
      }
    }
    return sharingRoot(std::move(copy), start, length, this->size_);
  }
  return ImRrbt(LeafRef::share(this->focusLeaf()), this->root_->replace(index - length, std::move(element)), start, length,
                this->size_);
}

template <class T>
template <class Range>
typename RrbTree<T>::ImRrbt RrbTree<T>::ImRrbt::concat(const Range& elements) const {
  if constexpr (requires { std::size(elements); }) {
    if (std::size(elements) == 0) return *this;
  }
  MutRrbt builder = mutableCopy();
  builder.concat(elements);
  return std::move(builder).immutable();
}

// ---------------------------------------------------------------------------------------------
// The mutable form

template <class T>
class RrbTree<T>::MutRrbt : public RrbTree<T> {
 public:
  // A new empty builder.
  MutRrbt() noexcept = default;
  // A new empty builder whose first focus buffer is sized for expectedSize elements (at most 32),
  // so that a small vector built from it holds one allocation.
  explicit MutRrbt(std::int32_t expectedSize) noexcept
      : firstCapacity_(expectedSize < 1 ? 1 : (expectedSize < NODE_WIDTH ? expectedSize : NODE_WIDTH)) {}

  static MutRrbt mt() noexcept { return MutRrbt(); }

  // Adds element after the last one, in place.
  MutRrbt& append(T element);
  // Places element at index, in place; 0 <= index <= size is the caller's guarantee.
  MutRrbt& insert(std::int32_t index, T element);
  // Appends the range's elements in its order.
  template <class Range>
  MutRrbt& concat(const Range& elements);
  // As above; an absent range appends nothing.
  template <class Range>
  MutRrbt& concat(const Range* elements) {
    return elements == nullptr ? *this : concat(*elements);
  }
  // Appends the elements first .. last - 1 in order (they must not lie in this builder's own
  // buffer beyond its elements). Each stretch that fits the focus buffer is copied in one loop.
  void appendRun(const T* first, const T* last);
  // A snapshot of the builder, which stays usable; later changes do not reach the snapshot.
  ImRrbt immutable() const&;
  // The builder's vector, leaving the builder empty.
  ImRrbt immutable() &&;

  std::pair<MutRrbt, MutRrbt> split(std::int32_t splitIndex) const { return RrbTree::splitImpl(*this, splitIndex); }
  // The builder becomes its elements followed by other's.
  MutRrbt& join(const MutRrbt& other) {
    *this = RrbTree::joinImpl(*this, other);
    return *this;
  }
  MutRrbt without(std::int32_t index) const { return RrbTree::withoutImpl(*this, index); }

  template <class Text = RrbElementText>
  std::string toString(Text text = {}) const {
    return this->namedText("MutRrbt", text);
  }

 private:
  friend class RrbTree;
  MutRrbt(LeafRef focus, NodeRef root, std::int32_t focusStartIndex, std::int32_t focusLength, std::int32_t size) noexcept
      : RrbTree(std::move(focus), std::move(root), focusStartIndex, focusLength, size) {}

  // The focus as an array of exactly focusLength elements for pushing into the tree: the buffer
  // itself when it is mostly full (the builder starts a new one right after), else a trimmed copy.
  LeafRef focusForPush() const {
    const Leaf* buffer = this->focusLeaf();
    const std::int32_t length = this->focusLength_;
    if (buffer->count_ == length && 2 * length >= buffer->capacity_) return LeafRef::share(buffer);
    return copyLeaf(buffer->items(), length, length, false);
  }
  // Pushes the focus into the tree and starts a new focus of one element at focusStartIndex.
  // Nothing changes before the new tree and buffer exist.
  void pushAndRestart(std::int32_t capacity, T element, std::int32_t focusStartIndex) {
    LeafRef buffer = LeafRef::adopt(allocLeaf(capacity, false));
    buffer->construct(std::move(element));
    // The push may free the root's leaf table, and may throw after doing so.
    this->setDirect(nullptr, 0);
    if (this->focusLength_ > 0) pushFocusInPlace(this->root_, this->focusStartIndex_, focusForPush());
    decRef(std::exchange(this->focus_, buffer.release()));
    this->focusStartIndex_ = focusStartIndex;
    this->focusLength_ = 1;
    this->refreshDirect();
  }

  std::int32_t firstCapacity_ = NODE_WIDTH;
};

template <class T>
typename RrbTree<T>::MutRrbt RrbTree<T>::ImRrbt::mutableCopy() const {
  return MutRrbt(LeafRef::share(this->focusLeaf()), NodeRef::share(this->root_), this->focusStartIndex_, this->focusLength_,
                 this->size_);
}

template <class T>
typename RrbTree<T>::MutRrbt& RrbTree<T>::MutRrbt::append(T element) {
  const std::int32_t length = this->focusLength_;
  Leaf* buffer = this->focusLeaf();
  if (buffer->refs_ == 1 && buffer->count_ == length && length < buffer->capacity_ &&
      this->focusStartIndex_ + length == this->size_ &&
      this->size_ < MAX_COLLECTION_SIZE) {  // the common case: room at the end of a buffer of our own
    buffer->construct(std::move(element));
    this->focusLength_ = length + 1;
    ++this->size_;
    return *this;
  }
  checkGrowth(static_cast<std::int64_t>(this->size_) + 1);
  if (length < NODE_WIDTH && (length == 0 || this->focusStartIndex_ >= this->size_ - length)) {
    if (length == 0) {
      this->focusStartIndex_ = this->size_;
      this->refreshDirect();
    }
    if (!canAppendInPlace(this->focusLeaf(), length)) {
      const std::int32_t capacity = this->size_ == 0 && firstCapacity_ > length ? firstCapacity_ : NODE_WIDTH;
      this->focus_ = regrow(this->focusLeaf(), length, capacity);
    }
    this->focusLeaf()->construct(std::move(element));
    this->focusLength_ = length + 1;
  } else {
    pushAndRestart(NODE_WIDTH, std::move(element), this->size_);
  }
  ++this->size_;
  return *this;
}

template <class T>
typename RrbTree<T>::MutRrbt& RrbTree<T>::MutRrbt::insert(std::int32_t index, T element) {
  checkGrowth(static_cast<std::int64_t>(this->size_) + 1);
  const std::int32_t length = this->focusLength_;
  const std::int32_t d = index - this->focusStartIndex_;
  if (length < NODE_WIDTH && length > 0 && d >= 0 && d <= length) {  // the focus grows in place
    Leaf* buffer = this->focusLeaf();
    if (!(buffer->refs_ == 1 && buffer->count_ == length && length < buffer->capacity_)) {
      std::int32_t capacity = length < buffer->capacity_ ? buffer->capacity_ : (length < 16 ? 2 * length : NODE_WIDTH);
      this->focus_ = buffer = regrow(buffer, length, capacity);
    }
    T* slots = buffer->slots();
    if (d == length) {
      buffer->construct(std::move(element));
    } else {
      buffer->construct(std::move(slots[length - 1]));
      for (std::int32_t i = length - 1; i > d; --i) slots[i] = std::move(slots[i - 1]);
      slots[d] = std::move(element);
    }
    this->focusLength_ = length + 1;
  } else {  // a new one-element focus at index, after pushing the old one into the tree
    pushAndRestart(1, std::move(element), index);
  }
  ++this->size_;
  return *this;
}

template <class T>
template <class Range>
typename RrbTree<T>::MutRrbt& RrbTree<T>::MutRrbt::concat(const Range& elements) {
  if constexpr (std::is_base_of_v<RrbTree, Range>) {
    // Another vector arrives a leaf (or its focus) at a time.
    checkGrowth(static_cast<std::int64_t>(this->size_) + elements.size_);
    elements.forEachRun([&](const T* first, const T* last) { appendRun(first, last); });
  } else if constexpr (std::ranges::contiguous_range<const Range> &&
                       std::is_same_v<std::ranges::range_value_t<const Range>, T>) {
    checkGrowth(static_cast<std::int64_t>(this->size_) + static_cast<std::int64_t>(std::ranges::size(elements)));
    const T* first = std::ranges::data(elements);
    appendRun(first, first + std::ranges::size(elements));
  } else {
    if constexpr (requires { std::size(elements); }) {
      checkGrowth(static_cast<std::int64_t>(this->size_) + static_cast<std::int64_t>(std::size(elements)));
    }
    for (const auto& element : elements) append(element);
  }
  return *this;
}

template <class T>
void RrbTree<T>::MutRrbt::appendRun(const T* first, const T* last) {
  while (first != last) {
    Leaf* buffer = this->focusLeaf();
    const std::int32_t length = this->focusLength_;
    if (buffer->refs_ == 1 && buffer->count_ == length && length < buffer->capacity_ &&
        this->focusStartIndex_ + length == this->size_) {
      // Room at the end of a buffer of our own, as in append's common case: the stretch that
      // fits is copied without testing each element again. The size limit stays append's.
      const std::int32_t fits = static_cast<std::int32_t>(std::min<std::int64_t>(
          {buffer->capacity_ - length, last - first, MAX_COLLECTION_SIZE - static_cast<std::int64_t>(this->size_)}));
      if (fits > 0) {
        const T* const stop = first + fits;
        try {
          for (; first != stop; ++first) buffer->construct(*first);
        } catch (...) {  // a copy that failed: the builder holds the elements copied before it
          const std::int32_t copied = buffer->count_ - length;
          this->focusLength_ = length + copied;
          this->size_ += copied;
          throw;
        }
        this->focusLength_ = length + fits;
        this->size_ += fits;
        continue;
      }
    }
    append(*first++);  // a new buffer, a push into the tree, or the size limit's error
  }
}

template <class T>
typename RrbTree<T>::ImRrbt RrbTree<T>::MutRrbt::immutable() const& {
  const std::int32_t length = this->focusLength_;
  LeafRef focus;
  if (length == 0) {
    focus = LeafRef::share(emptyLeaf());
  } else if (2 * length >= this->focus_->capacity_) {
    focus = LeafRef::share(this->focusLeaf());  // shared: the builder only appends beyond what the snapshot sees
  } else {
    focus = copyLeaf(this->focusLeaf()->items(), length, length, false);
  }
  return ImRrbt(std::move(focus), NodeRef::share(this->root_), this->focusStartIndex_, length, this->size_);
}

template <class T>
typename RrbTree<T>::ImRrbt RrbTree<T>::MutRrbt::immutable() && {
  const std::int32_t length = this->focusLength_;
  LeafRef focus;
  Leaf* buffer = static_cast<Leaf*>(std::exchange(this->focus_, const_cast<Leaf*>(emptyLeaf())));
  if (length == 0) {
    decRef(buffer);
    focus = LeafRef::share(emptyLeaf());
  } else if (2 * length >= buffer->capacity_) {
    focus = LeafRef::adopt(buffer);
  } else {
    focus = LeafRef::adopt(regrow(buffer, length, length));
  }
  NodeRef root = NodeRef::adopt(std::exchange(this->root_, const_cast<Leaf*>(emptyLeaf())));
  ImRrbt result(std::move(focus), std::move(root), this->focusStartIndex_, length, this->size_);
  this->becomeEmpty();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Splitting, joining and removal

template <class T>
template <class Self>
std::pair<Self, Self> RrbTree<T>::splitImpl(const Self& self, std::int32_t splitIndex) {
  if (splitIndex < 1) {
    if (splitIndex == 0) return {Self::mt(), self};
    throw IndexOutOfBoundsError("Constraint violation failed: 1 <= splitIndex <= size");
  }
  if (splitIndex < self.size_) {
    NodeRef root = self.pushFocus();
    SplitNode sn = root->splitAt(splitIndex);
    NodeRef left = eliminateUnnecessaryAncestors(std::move(sn.left));
    NodeRef right = eliminateUnnecessaryAncestors(std::move(sn.right));
    const std::int32_t leftSize = left->size();
    const std::int32_t leftFocus = sn.leftFocus->count_;
    const std::int32_t rightSize = right->size();
    const std::int32_t rightFocus = sn.rightFocus->count_;
    Self first(std::move(sn.leftFocus), std::move(left), leftSize, leftFocus, leftSize + leftFocus);  // focus at the end
    Self second(std::move(sn.rightFocus), std::move(right), 0, rightFocus, rightFocus + rightSize);  // focus at the start
    return {std::move(first), std::move(second)};
  }
  if (splitIndex == self.size_) return {self, Self::mt()};
  throw IndexOutOfBoundsError("Constraint violation failed: 1 <= splitIndex <= size");
}

template <class T>
template <class Self>
Self RrbTree<T>::joinImpl(const Self& self, const Self& other) {
  checkGrowth(static_cast<std::int64_t>(self.size_) + other.size_);
  auto builderOf = [](const Self& vector) {
    if constexpr (std::is_same_v<Self, ImRrbt>) {
      return vector.mutableCopy();
    } else {
      return MutRrbt(vector);
    }
  };
  auto finish = [](MutRrbt&& builder) -> Self {
    if constexpr (std::is_same_v<Self, ImRrbt>) {
      return std::move(builder).immutable();
    } else {
      return std::move(builder);
    }
  };
  if (other.size_ < JOIN_MIN) {  // append the few elements of other
    MutRrbt builder = builderOf(self);
    builder.concat(other);
    return finish(std::move(builder));
  }
  if (self.size_ < JOIN_MIN) {  // insert the few elements of self at the front of other
    MutRrbt builder = builderOf(other);
    std::int32_t i = 0;
    self.forEach([&](const T& element) { builder.insert(i++, element); });
    return finish(std::move(builder));
  }

  NodeRef leftRoot = self.pushFocus();
  NodeRef rightRoot = other.pushFocus();
  const std::int32_t leftHeight = leftRoot->height();
  const std::int32_t rightHeight = rightRoot->height();
  const bool leftIntoRight = rightHeight > leftHeight;  // the left tree is strictly lower
  const Node* taller = leftIntoRight ? rightRoot.get() : leftRoot.get();
  NodeRef shorter = leftIntoRight ? leftRoot : rightRoot;

  // The taller tree's nodes along the edge that faces the shorter tree, down to its height.
  const std::int32_t depth = leftIntoRight ? rightHeight - leftHeight : leftHeight - rightHeight;
  std::vector<const Relaxed*> ancestors(static_cast<std::size_t>(depth));
  const Node* node = taller;
  for (std::int32_t i = 0; i < depth; ++i) {
    ancestors[i] = static_cast<const Relaxed*>(node);
    node = node->endChild(leftIntoRight);
  }
  const Node* candidate = depth > 0 ? ancestors[depth - 1] : node;
  std::int32_t next = depth - 2;  // the ancestor above the candidate
  while (!candidate->thisNodeHasRelaxedCapacity(1) && next >= 0) {
    candidate = ancestors[next--];
    shorter = addAncestor(std::move(shorter));
  }

  NodeRef newRoot;
  if (shorter->height() == candidate->height() - 1) {
    newRoot = candidate->addEndChild(leftIntoRight, std::move(shorter));  // may leave the root with 44 children or more
    for (; next >= 0; --next) {
      const Relaxed& ancestor = *ancestors[next];
      newRoot = replaceInRelaxedAt(ancestor, std::move(newRoot), leftIntoRight ? 0 : ancestor.count_ - 1);
    }
  } else {
    if (next >= 0) throw IllegalStateError("How did we get here?");
    newRoot = makeRelaxed2(std::move(leftRoot), std::move(rightRoot));  // equal heights
  }
  const std::int32_t size = newRoot->size();
  return Self(LeafRef::share(emptyLeaf()), std::move(newRoot), 0, 0, size);
}

template <class T>
template <class Self>
Self RrbTree<T>::withoutImpl(const Self& self, std::int32_t index) {
  const std::int32_t last = self.size_ - 1;
  if (index >= 1 && index < last) {
    NodeRef root = removedAt(*self.pushFocus(), index);
    root = eliminateUnnecessaryAncestors(std::move(root));
    const std::int32_t size = root->size();
    return Self(LeafRef::share(emptyLeaf()), std::move(root), 0, 0, size);
  }
  if (index == 0) return splitImpl(self, 1).second;
  if (index == last) return splitImpl(self, last).first;
  throw IndexOutOfBoundsError("Failed test: 0 <= index < size");
}

template <class T>
typename RrbTree<T>::NodeRef RrbTree<T>::removedAt(const Node& node, std::int32_t index) {
  if (node.isLeaf()) {
    const Leaf& leaf = static_cast<const Leaf&>(node);
    if (leaf.count_ == 1) return NodeRef();
    LeafRef copy = LeafRef::adopt(allocLeaf(leaf.count_ - 1, true));
    for (std::int32_t i = 0; i < leaf.count_; ++i) {
      if (i != index) copy->construct(leaf.items()[i]);
    }
    return copy;
  }
  const Relaxed& inner = static_cast<const Relaxed&>(node);
  const std::int32_t n = inner.count_;
  const std::int32_t s = inner.subNodeIndex(index);
  const std::int32_t relative = s == 0 ? index : index - inner.cumulativeSizes()[s - 1];
  NodeRef child = removedAt(*inner.nodes()[s], relative);
  if (child.get() == nullptr) {  // the child is gone
    if (n == 1) return NodeRef();
    RelaxedBuilder builder(n - 1, inner.height_ - 1);
    for (std::int32_t i = 0; i < n; ++i) {
      if (i != s) builder.addShared(inner.nodes()[i]);
    }
    return builder.finish();
  }
  // A leaf shrunk to a few elements joins a neighbour that has room for them, so that removals
  // do not leave a walk stepping through many near-empty leaves.
  if (child->isLeaf() && child->count_ < NODE_WIDTH / 4 && n > 1) {
    const std::int32_t other = s + 1 < n ? s + 1 : s - 1;
    const Node* neighbour = inner.nodes()[other];
    if (child->count_ + neighbour->count_ <= NODE_WIDTH) {
      const Leaf& first = *static_cast<const Leaf*>(other < s ? neighbour : child.get());
      const Leaf& second = *static_cast<const Leaf*>(other < s ? child.get() : neighbour);
      LeafRef merged = LeafRef::adopt(allocLeaf(first.count_ + second.count_, true));
      for (std::int32_t i = 0; i < first.count_; ++i) merged->construct(first.items()[i]);
      for (std::int32_t i = 0; i < second.count_; ++i) merged->construct(second.items()[i]);
      const std::int32_t low = other < s ? other : s;
      RelaxedBuilder builder(n - 1, inner.height_ - 1);
      for (std::int32_t i = 0; i < n; ++i) {
        if (i == low) {
          builder.add(std::move(merged));
        } else if (i != low + 1) {
          builder.addShared(inner.nodes()[i]);
        }
      }
      return builder.finish();
    }
  }
  return replaceInRelaxedAt(inner, std::move(child), s);
}

// ---------------------------------------------------------------------------------------------
// List cursor and sub-list view

// A cursor between two positions of a vector snapshot, moving both ways; reads go through the
// leaf run it last visited, so walking either way costs a lookup per leaf, not per element.
template <class T>
class RrbTree<T>::ListIter {
 public:
  bool hasNext() const noexcept { return cursor_ < size_; }
  // The element at the cursor, then the cursor moves up; at the end a NoSuchElementError.
  const T& next() {
    if (cursor_ >= size_) throw NoSuchElementError("No element after position " + std::to_string(cursor_));
    return at(cursor_++);
  }
  bool hasPrevious() const noexcept { return cursor_ >= 1; }
  // The cursor moves down, then the element there; at position 0 a NoSuchElementError.
  const T& previous() {
    if (cursor_ <= 0) throw NoSuchElementError("No element before position 0");
    return at(--cursor_);
  }
  std::int32_t nextIndex() const noexcept { return cursor_; }

 private:
  friend class RrbTree;
  ListIter(ImRrbt vector, std::int32_t cursor) noexcept : vector_(std::move(vector)), cursor_(cursor), size_(vector_.size()) {}

  const T& at(std::int32_t index) {
    if (static_cast<std::uint32_t>(index - runStart_) >= static_cast<std::uint32_t>(runLength_)) {
      vector_.runAt(index, run_, runStart_, runLength_);
    }
    return run_[index - runStart_];
  }

  ImRrbt vector_;
  std::int32_t cursor_;
  std::int32_t size_;  // remembered at creation
  const T* run_ = nullptr;
  std::int32_t runStart_ = 0;
  std::int32_t runLength_ = 0;
};

template <class T>
typename RrbTree<T>::ListIter RrbTree<T>::listIterator(std::int32_t index) const {
  if (index < 0 || index > size_) indexError(index, size_);
  return ListIter(snapshot(), index);
}

// A read-only view of the elements from .. to - 1 of a vector snapshot.
template <class T>
class RrbTree<T>::SubList {
 public:
  std::int32_t size() const noexcept { return to_ - from_; }
  bool isEmpty() const noexcept { return to_ == from_; }
  const T& get(std::int32_t index) const {
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(size())) indexError(index, size());
    return vector_.get(from_ + index);
  }
  std::vector<T> toArray() const {
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(size()));
    ListIter cursor = vector_.listIterator(from_);
    for (std::int32_t i = from_; i < to_; ++i) out.push_back(cursor.next());
    return out;
  }

 private:
  friend class RrbTree;
  SubList(ImRrbt vector, std::int32_t from, std::int32_t to) noexcept : vector_(std::move(vector)), from_(from), to_(to) {}
  ImRrbt vector_;
  std::int32_t from_;
  std::int32_t to_;
};

template <class T>
typename RrbTree<T>::SubList RrbTree<T>::subList(std::int32_t from, std::int32_t to) const {
  if (from < 0 || to > size_) {
    throw IndexOutOfBoundsError("subList(" + std::to_string(from) + ", " + std::to_string(to) + ") of size " + std::to_string(size_));
  }
  if (from > to) throw IllegalArgumentError("fromIndex(" + std::to_string(from) + ") > toIndex(" + std::to_string(to) + ")");
  return SubList(snapshot(), from, to);
}

}  // namespace vyl::core::util
