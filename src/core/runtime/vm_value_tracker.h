// `VmValueTracker`: the values that expression nodes return while a failed expression is
// evaluated again, for power-assertion diagrams.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/runtime/value.h"

namespace vyl::core::ast {
class NodeArena;
class VylNode;
}  // namespace vyl::core::ast

namespace vyl::core::runtime {

class TrackingProbe;

// The values each node returned, in the order returned; nodes in the order of their first
// value (so diagrams come out the same on every run). Nodes are compared by identity.
class TrackedValues {
 public:
  struct Entry {
    const ast::VylNode* node;
    std::vector<Value> values;
  };

  void record(const ast::VylNode* node, Value value);
  const std::vector<Entry>& entries() const { return entries_; }
  // The values of `node`, or null when it returned none.
  const std::vector<Value>* find(const ast::VylNode* node) const;
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<const ast::VylNode*, size_t> index_;
};

// Open from construction to `close` (or destruction). While open, every instrumentable
// expression node of the context that returns a value records it here. Trackers nest; each
// records what runs while it is open. A tracker belongs to the thread that made it.
class VmValueTracker {
 public:
  VmValueTracker(const VmValueTracker&) = delete;
  VmValueTracker& operator=(const VmValueTracker&) = delete;
  ~VmValueTracker() { close(); }

  const TrackedValues& values() const { return values_; }
  // Stops recording; the values stay readable. Closing twice is harmless.
  void close();

  // Open trackers on this thread (the local context's active-tracker depth).
  static int32_t activeTrackerDepth();
  static bool hasActiveTracker() { return activeTrackerDepth() > 0; }

  // Called by the probes of instrumented nodes.
  static void reportReturn(const ast::VylNode* node, const Value& result);

 private:
  friend class VmValueTrackerFactory;
  VmValueTracker();

  TrackedValues values_;
  bool open_ = true;
};

// One per evaluation context: it instruments the context's nodes (each node once, the first
// time a tracker is made after the node was) and makes the trackers.
class VmValueTrackerFactory {
 public:
  explicit VmValueTrackerFactory(ast::NodeArena& arena);
  ~VmValueTrackerFactory();
  VmValueTrackerFactory(const VmValueTrackerFactory&) = delete;
  VmValueTrackerFactory& operator=(const VmValueTrackerFactory&) = delete;

  std::unique_ptr<VmValueTracker> create();

 private:
  void instrumentNewNodes();

  ast::NodeArena& arena_;
  size_t instrumentedUpTo_ = 0;  // arena nodes below this index have been looked at
  std::deque<std::unique_ptr<TrackingProbe>> probes_;
  std::unordered_set<const ast::VylNode*> wrappers_;
};

}  // namespace vyl::core::runtime
