// Element types for the collection benchmarks: a handle shaped like the evaluator's values.
#pragma once

#include <cstdint>
#include <functional>

namespace vyl::bench {

// 16 bytes, a tag and a pointer to a count that every copy raises and every destruction lowers,
// as the evaluator's reference-counted values do.
class Handle {
 public:
  Handle() noexcept = default;
  Handle(std::uint32_t* count, std::int64_t payload) noexcept : tag_(payload), count_(count) { ++*count_; }
  Handle(const Handle& other) noexcept : tag_(other.tag_), count_(other.count_) {
    if (count_ != nullptr) ++*count_;
  }
  Handle(Handle&& other) noexcept : tag_(other.tag_), count_(other.count_) { other.count_ = nullptr; }
  Handle& operator=(Handle other) noexcept {
    std::swap(tag_, other.tag_);
    std::swap(count_, other.count_);
    return *this;
  }
  ~Handle() {
    if (count_ != nullptr) --*count_;
  }
  std::int64_t payload() const noexcept { return tag_; }
  bool operator==(const Handle& other) const noexcept { return tag_ == other.tag_; }

 private:
  std::int64_t tag_ = 0;
  std::uint32_t* count_ = nullptr;
};

// The same mixing hash for both sides of a comparison.
struct MixHash {
  std::size_t operator()(std::int64_t x) const noexcept {
    auto h = static_cast<std::uint64_t>(x);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }
  std::size_t operator()(const Handle& v) const noexcept { return (*this)(v.payload()); }
};

}  // namespace vyl::bench
