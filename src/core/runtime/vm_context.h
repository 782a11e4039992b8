// `VmContext`: what one evaluator owns while it evaluates, and the scope that makes it current.
#pragma once

#include <atomic>
#include <memory>

#include "core/ast/node_arena.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/cycle_registry.h"

namespace vyl::core::runtime {

class VmValueTrackerFactory;

// The per-evaluator context. Everything an evaluation makes belongs to exactly one context:
// nodes live in its arena and cycle-capable values enrol in its registry, so `close` frees it
// all. Nothing is shared between contexts, so nothing needs a lock.
class VmContext {
 public:
  VmContext();
  ~VmContext();
  VmContext(const VmContext&) = delete;
  VmContext& operator=(const VmContext&) = delete;

  ast::NodeArena& nodeArena() { return *nodeArena_; }
  CycleRegistry& cycleRegistry() { return cycleRegistry_; }

  // Whether failed constraints and facts explain themselves with power-assertion diagrams.
  bool getPowerAssertionsEnabled() const { return powerAssertionsEnabled_; }
  void setPowerAssertionsEnabled(bool enabled) { powerAssertionsEnabled_ = enabled; }
  // Makes the value trackers of power assertions over this context's nodes.
  VmValueTrackerFactory& valueTrackerFactory();

  // Asks the running evaluation to stop at its next call or loop check (from any thread).
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  void resetCancellation() { cancelled_.store(false, std::memory_order_relaxed); }

  // Breaks every cycle among the context's values and frees its nodes. The context may not
  // be entered again.
  void close();
  bool isClosed() const { return closed_; }

  // The context entered on this thread, or null.
  static VmContext* current();

  // Makes the context current on this thread for the scope's lifetime.
  class Enter {
   public:
    explicit Enter(VmContext& context);
    ~Enter();
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

   private:
    VmContext* previous_;
    CycleRegistry::Scope registry_;
    ast::NodeArena::Scope arena_;
    Cancellation::Scope cancellation_;
  };

 private:
  CycleRegistry cycleRegistry_;
  std::unique_ptr<ast::NodeArena> nodeArena_;
  std::atomic<bool> cancelled_{false};
  bool closed_ = false;
  bool powerAssertionsEnabled_ = false;
  std::unique_ptr<VmValueTrackerFactory> valueTrackerFactory_;
};

}  // namespace vyl::core::runtime
