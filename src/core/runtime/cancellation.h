// Cancellation of a running evaluation (its time-out), checked by calls and loops.
#pragma once

#include <atomic>

#include "core/runtime/vm_exception.h"

namespace vyl::core::runtime {

class Cancellation {
 public:
  // Throws `VmCancelledException` once the current evaluation's flag is set.
  static inline void check() {
    if (flag_ && flag_->load(std::memory_order_relaxed)) [[unlikely]] throw VmCancelledException{};
  }

  // For long loops of native code (a builder taking millions of elements): checks once every
  // 4096 steps, so that such a loop notices a time-out or a closed evaluator as calls do.
  static inline void checkEvery(int64_t step) {
    if ((step & 4095) == 0) [[unlikely]] check();
  }

  // Whether the current evaluation has been cancelled, for code that cannot throw where it asks.
  static inline bool requested() { return flag_ && flag_->load(std::memory_order_relaxed); }

  // Makes `flag` the one that checks on this thread read, for the scope's lifetime.
  class Scope {
   public:
    explicit Scope(const std::atomic<bool>* flag) : previous_(flag_) { flag_ = flag; }
    ~Scope() { flag_ = previous_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const std::atomic<bool>* previous_;
  };

 private:
  static inline thread_local const std::atomic<bool>* flag_ = nullptr;
};

}  // namespace vyl::core::runtime
