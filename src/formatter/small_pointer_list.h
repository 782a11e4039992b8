// A list of pointers that keeps its first elements inline, for the parser's and the builder's
// many short child lists, which are copied into pooled storage once a node is made of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>

namespace vyl::formatter {

// data_ points either at inline_ or at the heap_ buffer, and capacity_ describes whichever is in
// use. Because data_ may point into the object itself, copying and moving are written out: a
// member-wise copy would point at the other list's array. The list does not own what its pointers
// refer to.
template <class T>
class SmallPointerList {
 public:
  using value_type = T*;
  using iterator = T**;
  using const_iterator = T* const*;

  SmallPointerList() = default;
  SmallPointerList(std::initializer_list<T*> items) { append(items.begin(), items.end()); }
  template <class It>
  SmallPointerList(It first, It last) {
    append(first, last);
  }
  SmallPointerList(const SmallPointerList& other) { append(other.begin(), other.end()); }
  SmallPointerList(SmallPointerList&& other) noexcept { take(other); }
  SmallPointerList& operator=(const SmallPointerList& other) {
    if (this != &other) {
      size_ = 0;
      append(other.begin(), other.end());
    }
    return *this;
  }
  SmallPointerList& operator=(SmallPointerList&& other) noexcept {
    if (this != &other) {
      // The list returns to its inline state first: take() leaves data_ and capacity_ alone when
      // `other` is inline, so data_ would otherwise still point at the freed buffer.
      heap_.reset();
      data_ = inline_;
      capacity_ = kInline;
      size_ = 0;
      take(other);
    }
    return *this;
  }

  void push_back(T* node) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = node;
  }
  template <class It>
  void insert(const_iterator at, It first, It last) {
    // Only appending is needed by the parser.
    (void)at;
    append(first, last);
  }
  void clear() { size_ = 0; }
  void reserve(size_t n) {
    if (n > capacity_) grow(n);
  }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  T* front() const { return data_[0]; }
  T* back() const { return data_[size_ - 1]; }
  T* operator[](size_t i) const { return data_[i]; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }

  operator std::span<T* const>() const { return {data_, size_}; }

 private:
  static constexpr size_t kInline = 8;

  // The range is walked twice, so its iterators must allow a second pass. It must not lie in this
  // list, since grow() can free the old buffer before the copy.
  template <class It>
  void append(It first, It last) {
    size_t n = static_cast<size_t>(std::distance(first, last));
    if (size_ + n > capacity_) grow(size_ + n);
    std::copy(first, last, data_ + size_);
    size_ += n;
  }
  // Doubles, or jumps to `needed` if that is more: a ninth push_back gives 16, adding 30 to 5
  // gives 35. Elements are copied before heap_ is replaced, as data_ may point into it.
  void grow(size_t needed) {
    size_t capacity = std::max(needed, capacity_ * 2);
    auto bigger = std::make_unique<T*[]>(capacity);
    std::copy(data_, data_ + size_, bigger.get());
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = capacity;
  }
  // Expects this list to be in its inline state. A heap buffer changes hands, while inline
  // elements, at most eight, are copied. Nothing allocates, so the moves can be noexcept, and
  // `other` ends up empty and usable.
  void take(SmallPointerList& other) {
    if (other.heap_) {
      heap_ = std::move(other.heap_);
      data_ = heap_.get();
      capacity_ = other.capacity_;
      size_ = other.size_;
    } else {
      std::copy(other.data_, other.data_ + other.size_, inline_);
      size_ = other.size_;
    }
    other.data_ = other.inline_;
    other.capacity_ = kInline;
    other.size_ = 0;
  }

  T* inline_[kInline];
  T** data_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = kInline;
  std::unique_ptr<T*[]> heap_;
};

class Node;
struct FormatNode;
using SmallNodeList = SmallPointerList<const Node>;
using SmallFormatList = SmallPointerList<const FormatNode>;

}  // namespace vyl::formatter
