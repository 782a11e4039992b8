// Stack bounds of the current thread and threads with large stacks.
#include "core/runtime/stack_guard.h"

#include <pthread.h>

#include <exception>
#include <stdexcept>

#include "core/runtime/vm_exception.h"

namespace vyl::core::runtime {

constinit thread_local uintptr_t StackGuard::limit_ = 0;

namespace {
// Room kept free below the limit for unwinding and error handling. Sanitized builds have
// much larger frames.
#ifdef VYL_SANITIZED
constexpr size_t kReserve = 4u << 20;
constexpr size_t kEvaluationStack = 60u << 20;  // AddressSanitizer mishandles stacks over 64 MiB
#else
constexpr size_t kReserve = 512u << 10;
constexpr size_t kEvaluationStack = 64u << 20;
#endif
}  // namespace

void StackGuard::initialize() {
  pthread_attr_t attr;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  uintptr_t base = reinterpret_cast<uintptr_t>(low);
  limit_ = size > 2 * kReserve ? base + kReserve : base + size / 2;
  if (limit_ == 0) limit_ = 1;
}

bool StackGuard::hasRoom(size_t bytes) {
  if (limit_ == 0) initialize();
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here > limit_ && here - limit_ > bytes;
}

void StackGuard::overflow() { throw VmException::stackOverflow(); }

size_t StackGuard::evaluationStackSize() { return kEvaluationStack; }

namespace {
struct ThreadTask {
  const std::function<void()>* body;
  std::exception_ptr error;
};

void* runTask(void* arg) {
  auto* task = static_cast<ThreadTask*>(arg);
  try {
    (*task->body)();
  } catch (...) {
    task->error = std::current_exception();
  }
  return nullptr;
}
}  // namespace

void StackGuard::runWithLargeStack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kEvaluationStack);
  ThreadTask task{&body, nullptr};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, runTask, &task);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    body();  // no thread to be had: run on this one, within its own guard
    return;
  }
  pthread_join(thread, nullptr);
  if (task.error) std::rethrow_exception(task.error);
}

}  // namespace vyl::core::runtime
