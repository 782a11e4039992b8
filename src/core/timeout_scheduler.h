// `TimeoutScheduler`: the one daemon thread of an evaluator with a time-out, "Vyl Timeout Scheduler".
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vyl::core {

// Runs each scheduled task on its own thread once its delay has passed, unless the task was
// cancelled first. The thread starts with the first task and ends when the scheduler shuts
// down; tasks still waiting then never run. The thread is joined, never left running: by
// `join`, or at the latest when the scheduler is destroyed.
class TimeoutScheduler {
 public:
  class Task {
   public:
    explicit Task(std::function<void()> action) : action_(std::move(action)) {}
    // Marks the task cancelled unless it already fired; true when it had fired.
    bool cancelOrFired();
    // Runs the action unless cancelled, marking the task as fired.
    void fire();

   private:
    std::mutex mutex_;
    bool timedOut_ = false;
    bool cancelled_ = false;
    std::function<void()> action_;
  };

  TimeoutScheduler() = default;
  ~TimeoutScheduler();
  TimeoutScheduler(const TimeoutScheduler&) = delete;
  TimeoutScheduler& operator=(const TimeoutScheduler&) = delete;

  std::shared_ptr<Task> schedule(std::chrono::milliseconds delay, std::function<void()> action);
  // Drops a task that is done with (cancelled, or fired): a call that ends before its time-out
  // leaves nothing waiting, so a long time-out over many calls does not pile up their tasks.
  void forget(const std::shared_ptr<Task>& task);
  // Asks the thread to stop; it ends once a task it is running returns. Safe from any thread,
  // the scheduler's own included (a task may shut its scheduler down), and more than once.
  void shutdown();
  // Shuts down and waits for the thread to end; does nothing on the scheduler's own thread,
  // which cannot wait for itself (its task returns first, and the destructor joins).
  void join();

 private:
  struct Entry {
    std::chrono::steady_clock::time_point when;
    std::shared_ptr<Task> task;
  };
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Entry> entries;
    bool started = false;
    bool stopping = false;
  };
  static void run(std::shared_ptr<State> state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;  // started by the first `schedule`, under the state's lock
};

}  // namespace vyl::core
