// A test element that counts its constructions and destructions and detects use after destruction.
#pragma once

#include <cstdint>
#include <functional>

namespace vyl::core::util::testing {

// Behaves like the evaluator's values: a small handle whose copies and moves do real work.
class Tracked {
 public:
  Tracked() noexcept : Tracked(0) {}
  explicit Tracked(int value) noexcept : value_(value), state_(ALIVE) { ++created(); }
  Tracked(const Tracked& other) noexcept : value_(other.checked()), state_(ALIVE) { ++created(); }
  Tracked(Tracked&& other) noexcept : value_(other.checked()), state_(ALIVE) {
    other.value_ = -1;  // moved-from, still alive until destroyed
    ++created();
  }
  Tracked& operator=(const Tracked& other) noexcept {
    checked();
    value_ = other.checked();
    return *this;
  }
  Tracked& operator=(Tracked&& other) noexcept {
    checked();
    value_ = other.checked();
    other.value_ = -1;
    return *this;
  }
  ~Tracked() {
    if (state_ != ALIVE) ++misuses();  // destroyed twice, or never constructed
    state_ = DEAD;
    ++destroyed();
  }

  int value() const noexcept { return checked(); }
  bool operator==(const Tracked& other) const noexcept { return checked() == other.checked(); }

  static std::int64_t& created() noexcept {
    static std::int64_t count = 0;
    return count;
  }
  static std::int64_t& destroyed() noexcept {
    static std::int64_t count = 0;
    return count;
  }
  static std::int64_t& misuses() noexcept {
    static std::int64_t count = 0;
    return count;
  }
  static std::int64_t live() noexcept { return created() - destroyed(); }

 private:
  static constexpr std::uint32_t ALIVE = 0xA11CE;
  static constexpr std::uint32_t DEAD = 0xDEAD;

  int checked() const noexcept {
    if (state_ != ALIVE) ++misuses();
    return value_;
  }

  int value_;
  std::uint32_t state_;
};

// A deliberately poor hash, so that tries grow deep and full collisions occur.
struct WeakTrackedHash {
  std::size_t operator()(const Tracked& t) const noexcept { return static_cast<std::size_t>(t.value() % 97) * 0x9E3779B1u; }
};
struct TrackedHash {
  std::size_t operator()(const Tracked& t) const noexcept { return std::hash<int>{}(t.value()); }
};

}  // namespace vyl::core::util::testing
