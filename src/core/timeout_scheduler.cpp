// The time-out thread of an evaluator.
#include "core/timeout_scheduler.h"

#include <pthread.h>

#include <algorithm>
#include <thread>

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
  state_->entries.push_back({std::chrono::steady_clock::now() + delay, task});
  if (!state_->started) {
    state_->started = true;
    // A daemon: never joined, so a task that shuts the scheduler down cannot deadlock.
    std::thread(run, state_).detach();
  }
  state_->wake.notify_all();
  return task;
}

void TimeoutScheduler::shutdown() {
  std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  state_->entries.clear();
  state_->wake.notify_all();
}

void TimeoutScheduler::run(std::shared_ptr<State> state) {
  pthread_setname_np(pthread_self(), "Vyl Timeout Sch");  // the name is cut to 15 characters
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
