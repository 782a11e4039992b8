// The time-out thread of an evaluator.
#include "core/timeout_scheduler.h"

#include <pthread.h>

#include <algorithm>

namespace vyl::core {

bool TimeoutScheduler::Task::cancelOrFired() {
  std::lock_guard lock(mutex_);
  if (!timedOut_) cancelled_ = true;
  return timedOut_;
}

void TimeoutScheduler::Task::fire() {
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    timedOut_ = true;
  }
  action_();
}

std::shared_ptr<TimeoutScheduler::Task> TimeoutScheduler::schedule(std::chrono::milliseconds delay,
                                                                   std::function<void()> action) {
  auto task = std::make_shared<Task>(std::move(action));
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return task;  // shut down: the task never fires
  // The longest time-outs (hundreds of years) lie beyond the clock's range from now: such a
  // task is due at the clock's end, which it never reaches.
  auto now = std::chrono::steady_clock::now();
  auto room = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::time_point::max() - now);
  auto when = delay >= room ? std::chrono::steady_clock::time_point::max()
                            : now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
  state_->entries.push_back({when, task});
  if (!state_->started) {
    state_->started = true;
    thread_ = std::thread(run, state_);
    // Named here rather than by the thread itself, so that the name is there as soon as the
    // thread is: anyone listing the process's threads right after sees it.
    pthread_setname_np(thread_.native_handle(), "Vyl Timeout Sch");  // the name is cut to 15 characters
  }
  state_->wake.notify_all();
  return task;
}

void TimeoutScheduler::forget(const std::shared_ptr<Task>& task) {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->entries, [&](const Entry& e) { return e.task == task; });
}

void TimeoutScheduler::shutdown() {
  std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  state_->entries.clear();
  state_->wake.notify_all();
}

void TimeoutScheduler::join() {
  shutdown();
  std::thread thread;
  {
    std::lock_guard lock(state_->mutex);
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    thread = std::move(thread_);
  }
  thread.join();  // outside the lock, which the thread takes to see that it must stop
}

TimeoutScheduler::~TimeoutScheduler() {
  join();
  // Destroyed by its own task, the thread can only be let go; it touches nothing but the
  // shared state after its task returns.
  if (thread_.joinable()) thread_.detach();
}

void TimeoutScheduler::run(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mutex);
  while (!state->stopping) {
    if (state->entries.empty()) {
      state->wake.wait(lock);
      continue;
    }
    auto next = std::min_element(state->entries.begin(), state->entries.end(),
                                 [](const Entry& a, const Entry& b) { return a.when < b.when; });
    if (auto when = next->when; std::chrono::steady_clock::now() < when) {
      state->wake.wait_until(lock, when);  // a copy: scheduling may move the entries meanwhile
      continue;
    }
    std::shared_ptr<Task> task = next->task;
    state->entries.erase(next);
    lock.unlock();
    task->fire();
    lock.lock();
  }
}

}  // namespace vyl::core
