// `GrowableBuffer`: the buffer that texts and byte values built by `+` share, and the rule for
// when a join may write into its spare room instead of copying.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace vyl::core::runtime {

// A buffer of units that values share, each one a run of its written units, from `begin` to
// `used`. Units are only ever added past `used` or before `begin`, so what a value already shows
// never changes. A buffer started by a join onto the end of a value fills from its start; one
// started by a join in front of a value fills from its end.
//
// The rule for both kinds of value: a join grows the buffer of a value that ends its written
// units (or, in front, starts them), in place while the room lasts; a value with units past it
// (or before it) is a branch of a text already built on, and is made exactly, as a single join
// is. A value that holds its own units starts at most one buffer, whichever side it grows on.
// The count of holders is plain: all values that share a buffer stay on one thread, and values
// that other threads may read (immortal ones) are never grown.
template <class Unit>
class GrowableBuffer {
 public:
  // Where a join writes: the buffer to write into (the value's own, or a new one that no value
  // holds yet), the result's offset in it, and where the added units go. A null buffer: the
  // result is to be made as any other value.
  struct Claim {
    GrowableBuffer* buffer = nullptr;
    uint32_t start = 0;
    Unit* at = nullptr;
  };

  // Room for `total - length` units after the `length` units at `units`, which lie in `shared`
  // (or, when that is null, are the value's own). `firstGrowth()` is asked only of a value that
  // holds its own units: it answers whether no buffer was started from it yet, and marks it as
  // started. `total` is at most `max`, the longest value of the kind. The buffer's written part
  // ends with the result once the caller has written the added units at `at`.
  template <class FirstGrowth>
  static Claim claimEnd(GrowableBuffer* shared, const Unit* units, uint32_t length, size_t total, size_t max,
                        FirstGrowth firstGrowth) {
    GrowableBuffer* buffer = nullptr;
    uint32_t start = 0;
    size_t capacity;
    if (shared) {
      const auto at = static_cast<uint32_t>(units - shared->units_);
      if (at + length != shared->used_) return {};
      if (shared->capacity_ - at >= total) {
        buffer = shared;
        start = at;
      }
      // A buffer that filled up is a value being built step by step: doubling keeps its copies
      // to a constant number per unit.
      capacity = total * 2;
    } else {
      // A second join onto a value that holds its own units is a branch (a long prefix joined to
      // many values), made exactly. The first may well be the last too, so its buffer gets an
      // eighth more room, and doubling starts only once that has filled up.
      if (!firstGrowth()) return {};
      capacity = total + total / 8;
    }
    if (buffer == nullptr) {
      buffer = allocate(std::min(max, capacity));
      if (length != 0) std::memcpy(buffer->units_, units, length * sizeof(Unit));
    }
    // What is added may be read from this buffer too (`acc + acc`), but only from before `used`.
    buffer->used_ = start + static_cast<uint32_t>(total);
    return {buffer, start, buffer->units_ + start + length};
  }

  // As `claimEnd`, mirrored: room for `total - length` units before the value, which the caller
  // writes at `at`, the start of the result.
  template <class FirstGrowth>
  static Claim claimFront(GrowableBuffer* shared, const Unit* units, uint32_t length, size_t total, size_t max,
                          FirstGrowth firstGrowth) {
    const auto add = static_cast<uint32_t>(total - length);
    GrowableBuffer* buffer = nullptr;
    size_t capacity;
    if (shared) {
      const auto at = static_cast<uint32_t>(units - shared->units_);
      if (at != shared->begin_) return {};
      if (at >= add) buffer = shared;
      capacity = total * 2;
    } else {
      if (!firstGrowth()) return {};
      capacity = total + total / 8;
    }
    if (buffer == nullptr) {
      capacity = std::min(max, capacity);
      buffer = allocate(capacity);
      // The units fill the end of the new buffer, leaving the room in front.
      buffer->used_ = static_cast<uint32_t>(capacity);
      buffer->begin_ = static_cast<uint32_t>(capacity - length);
      if (length != 0) std::memcpy(buffer->units_ + buffer->begin_, units, length * sizeof(Unit));
    }
    // What is added may be read from this buffer too, but only from between `begin` and `used`.
    buffer->begin_ -= add;
    return {buffer, buffer->begin_, buffer->units_ + buffer->begin_};
  }

  // `make()`, the value that first holds a claimed buffer or holds it again; a new buffer that
  // no value holds yet is freed if making the value fails.
  template <class Make>
  [[gnu::always_inline]] inline auto hold(Make make) -> decltype(make()) {
    if (refs_ != 0) return make();
    try {
      return make();
    } catch (...) {
      ::operator delete(this);
      throw;
    }
  }

  // A buffer of exactly `length` units, which the caller writes in full before any value holds
  // it. Its values are not made by a join, so no join ever claims room in it.
  static GrowableBuffer* allocateFull(size_t length) {
    GrowableBuffer* buffer = allocate(length);
    buffer->used_ = static_cast<uint32_t>(length);
    return buffer;
  }

  const Unit* units() const { return units_; }
  Unit* writableUnits() { return units_; }
  uint32_t used() const { return used_; }
  // A value's hold on the buffer, taken when it is made and dropped when it is freed.
  void retain() { ++refs_; }
  void release() {
    if (--refs_ == 0) ::operator delete(this);
  }

 private:
  GrowableBuffer() = default;
  static GrowableBuffer* allocate(size_t capacity) {
    // At least the whole object, which its construction clears (tail padding included), though a
    // short buffer has fewer units than that. The units start sixteen bytes in, so they are as
    // aligned as the allocation: a value's bytes written sixteen at a time go in whole blocks.
    static_assert(offsetof(GrowableBuffer, units_) == 16);
    void* mem = ::operator new(std::max(sizeof(GrowableBuffer), offsetof(GrowableBuffer, units_) + capacity * sizeof(Unit)));
    auto* buffer = new (mem) GrowableBuffer();
    buffer->capacity_ = static_cast<uint32_t>(capacity);
    return buffer;
  }

  uint32_t refs_ = 0;
  uint32_t begin_ = 0;
  uint32_t used_ = 0;
  uint32_t capacity_ = 0;
  Unit units_[1];  // really `capacity_` units
};

}  // namespace vyl::core::runtime
