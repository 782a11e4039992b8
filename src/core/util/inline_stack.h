// A stack of small trivially copyable items that stays in place until it grows past N.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace vyl::core::util {

// For walks that collect a chain and then go through it backwards: the chain is short nearly
// always, so it costs no allocation, but it may be as long as the data makes it. Once it has
// grown past N, every item lives on the heap, so the items stay one array (`data`).
template <class T, std::size_t N>
class InlineStack {
  static_assert(std::is_trivially_copyable_v<T>, "items are copied to the heap as they are");

 public:
  void push(const T& item) {
    if (heap_.empty()) {
      if (size_ < N) {
        inline_[size_++] = item;
        return;
      }
      heap_.assign(inline_, inline_ + size_);
    }
    heap_.resize(size_);  // drops what was popped since the items moved to the heap
    heap_.push_back(item);
    ++size_;
  }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  // The items from the first pushed on, valid until the next push.
  const T* data() const noexcept { return heap_.empty() ? inline_ : heap_.data(); }
  // The last item pushed and not popped yet; the stack must not be empty.
  const T& top() const noexcept { return data()[size_ - 1]; }
  void pop() noexcept { --size_; }

 private:
  T inline_[N];
  std::vector<T> heap_;
  std::size_t size_ = 0;
};

}  // namespace vyl::core::util
