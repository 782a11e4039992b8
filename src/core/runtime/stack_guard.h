// The guard that turns deep recursion into the language's stack-overflow error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vyl::core::runtime {

// Each thread knows the lowest stack address it may use before the reserve that error
// handling needs; calls and recursive native code compare the current frame address with it.
class StackGuard {
 public:
  // Throws the stack-overflow `VmException` when the thread is close to its stack's end.
  static inline void check() {
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < limit_) [[unlikely]] overflow();
    if (limit_ == 0) [[unlikely]] initialize();
  }
  // The same for native walks that nest as deep as a value does (comparing, hashing, showing,
  // exporting or reading one): running out of stack there comes from the value, one that
  // contains itself or nests without end, so it throws the plain evaluation error for the
  // overflow, which no report takes for an internal fault.
  static inline void checkNesting() {
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < limit_) [[unlikely]] nestingTooDeep();
    if (limit_ == 0) [[unlikely]] initialize();
  }
  [[noreturn]] static void nestingTooDeep();
  // True when the thread has room for `bytes` more of stack above its reserve.
  static bool hasRoom(size_t bytes);

  // The stack size of evaluation threads: deep enough that real programs never meet the limit.
  static size_t evaluationStackSize();
  // Runs `body` on a new thread with an evaluation-sized stack and waits for it; an exception
  // thrown by `body` is rethrown here.
  static void runWithLargeStack(const std::function<void()>& body);

 private:
  [[noreturn]] static void overflow();
  static void initialize();
  // `constinit`: no dynamic initialisation, so no TLS wrapper call on the hot path (whose
  // inlined null check UBSan also misreports).
  static constinit thread_local uintptr_t limit_;
};

}  // namespace vyl::core::runtime
