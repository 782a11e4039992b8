// `TimeoutScheduler`: the one daemon thread of an evaluator with a time-out, "Vyl Timeout Scheduler".
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vyl::core {

// Runs each scheduled task on its own thread once its delay has passed, unless the task was
// cancelled first. The thread starts with the first task and ends when the scheduler shuts
// down; tasks still waiting then never run.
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
  ~TimeoutScheduler() { shutdown(); }
  TimeoutScheduler(const TimeoutScheduler&) = delete;
  TimeoutScheduler& operator=(const TimeoutScheduler&) = delete;

  std::shared_ptr<Task> schedule(std::chrono::milliseconds delay, std::function<void()> action);
  // Stops the thread; safe from any thread but the scheduler's own, and more than once.
  void shutdown();

 private:
  struct Entry {
    std::chrono::steady_clock::time_point when;
    std::shared_ptr<Task> task;
  };
  // Shared with the detached thread, which may outlive the scheduler by a moment.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Entry> entries;
    bool started = false;
    bool stopping = false;
  };
  static void run(std::shared_ptr<State> state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vyl::core
