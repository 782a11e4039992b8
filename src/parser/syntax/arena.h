// Bump allocator that holds the nodes and decoded texts of one syntax tree.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vyl::parser::syntax {

// Everything allocated here is trivially destructible and freed at once with the arena, so a
// tree costs no destructor walk and no per-node heap allocation.
class Arena {
 public:
  explicit Arena(size_t firstBlockSize = 16 * 1024) : nextBlockSize_(firstBlockSize) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* allocate(size_t size, size_t align) {
    auto p = reinterpret_cast<uintptr_t>(cursor_);
    uintptr_t aligned = (p + align - 1) & ~(uintptr_t(align) - 1);
    if (cursor_ == nullptr || aligned + size > reinterpret_cast<uintptr_t>(end_)) {
      return allocateSlow(size, align);
    }
    cursor_ = reinterpret_cast<char*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
  }

  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  template <class T>
  std::span<T> copyArray(std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (items.empty()) return {};
    T* p = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(p, items.data(), sizeof(T) * items.size());
    return {p, items.size()};
  }

  std::u16string_view copyText(std::u16string_view text) {
    if (text.empty()) return {};
    auto span = copyArray<char16_t>(std::span<const char16_t>(text.data(), text.size()));
    return {span.data(), span.size()};
  }

  size_t bytesAllocated() const { return bytesAllocated_; }

 private:
  void* allocateSlow(size_t size, size_t align) {
    size_t blockSize = nextBlockSize_;
    if (blockSize < size + align) blockSize = size + align;
    blocks_.push_back(std::unique_ptr<char[]>(new char[blockSize]));  // no zeroing: every byte is written before use
    bytesAllocated_ += blockSize;
    cursor_ = blocks_.back().get();
    end_ = cursor_ + blockSize;
    if (nextBlockSize_ < 1024 * 1024) nextBlockSize_ *= 2;
    return allocate(size, align);
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  size_t nextBlockSize_;
  size_t bytesAllocated_ = 0;
};

}  // namespace vyl::parser::syntax
