// A stack of small trivially copyable items that stays in place until it grows past N.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace vyl::core::util {

// For walks that collect a chain and then go through it backwards: the chain is short nearly
// always, so it costs no allocation, but it may be as long as the data makes it.
template <class T, std::size_t N>
class InlineStack {
  static_assert(std::is_trivially_copyable_v<T>, "items are copied to the heap as they are");

 public:
  void push(const T& item) {
    if (size_ < N) {
      inline_[size_] = item;
    } else {
      if (heap_.empty()) heap_.assign(inline_, inline_ + N);
      heap_.push_back(item);
    }
    ++size_;
  }
  bool empty() const noexcept { return size_ == 0; }
  // The last item pushed and not popped yet; the stack must not be empty.
  const T& top() const noexcept { return heap_.empty() ? inline_[size_ - 1] : heap_[size_ - 1]; }
  void pop() noexcept { --size_; }

 private:
  T inline_[N];
  std::vector<T> heap_;
  std::size_t size_ = 0;
};

}  // namespace vyl::core::util
