// Stack bounds of the current thread and threads with large stacks.
#include "core/runtime/stack_guard.h"

#include <pthread.h>

#include <condition_variable>
#include <exception>
#include <mutex>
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

void StackGuard::nestingTooDeep() { throw VmExceptionBuilder().evalError("stackOverflow").build(); }

size_t StackGuard::evaluationStackSize() { return kEvaluationStack; }

namespace {

// A thread with an evaluation-sized stack that runs one body at a time. The last one to finish
// is kept for the next evaluation: making a thread and, above all, the allocator's teardown of
// its heap when it ends cost more than a small evaluation. Everything an evaluation puts in
// thread-local state is scoped to it, so a later evaluation on the same thread starts clean.
// Workers are never destroyed (a kept one waits until the process ends).
class Worker {
 public:
  // Null when no thread can be had.
  static Worker* start() {
    auto* w = new Worker();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kEvaluationStack);
    int rc = pthread_create(&w->thread_, &attr, &Worker::loop, w);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
      delete w;
      return nullptr;
    }
    return w;
  }

  // Runs `body` on the worker and waits for it; rethrows what it threw.
  void run(const std::function<void()>& body) {
    std::exception_ptr error;
    {
      std::unique_lock lock(mutex_);
      body_ = &body;
      error_ = nullptr;
      wake_.notify_one();
      finished_.wait(lock, [&] { return body_ == nullptr; });  // the worker clears it when done
      error = std::move(error_);
    }
    if (error) std::rethrow_exception(error);
  }

  // Ends the worker's thread (one that is not kept).
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake_.notify_one();
    }
    pthread_join(thread_, nullptr);
    delete this;
  }

 private:
  static void* loop(void* arg) {
    auto* w = static_cast<Worker*>(arg);
    std::unique_lock lock(w->mutex_);
    for (;;) {
      w->wake_.wait(lock, [&] { return w->body_ != nullptr || w->stopping_; });
      if (w->stopping_) return nullptr;
      const std::function<void()>* body = w->body_;
      lock.unlock();
      std::exception_ptr error;
      try {
        (*body)();
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      w->body_ = nullptr;
      w->error_ = std::move(error);
      w->finished_.notify_one();
    }
  }

  pthread_t thread_{};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void()>* body_ = nullptr;
  std::exception_ptr error_;
  bool stopping_ = false;
};

std::mutex& keptWorkerMutex() {
  static auto* m = new std::mutex();  // never destroyed: a kept worker outlives static destruction
  return *m;
}
Worker* keptWorker = nullptr;

}  // namespace

void StackGuard::runWithLargeStack(const std::function<void()>& body) {
  Worker* worker = nullptr;
  {
    std::lock_guard lock(keptWorkerMutex());
    std::swap(worker, keptWorker);
  }
  if (!worker) worker = Worker::start();
  if (!worker) {
    body();  // no thread to be had: run on this one, within its own guard
    return;
  }
  struct KeepOrStop {
    Worker* worker;
    ~KeepOrStop() {
      {
        std::lock_guard lock(keptWorkerMutex());
        if (!keptWorker) {
          keptWorker = worker;
          return;
        }
      }
      worker->stop();  // another evaluation kept its own meanwhile
    }
  } keepOrStop{worker};
  worker->run(body);
}

}  // namespace vyl::core::runtime
