// Value tracking: node instrumentation through wrappers, and the per-thread open trackers.
#include "core/runtime/vm_value_tracker.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/ast/expression_node_wrapper.h"
#include "core/ast/node_arena.h"

namespace vyl::core::runtime {

namespace {
thread_local std::vector<VmValueTracker*> openTrackers;

// Whether a node is one its parent still holds: replaced nodes keep their parent link but are
// gone. The children of a parent of many (a long list literal) are kept in a set, so that
// asking for each of them does not walk them all again.
class Attachment {
 public:
  bool isAttached(ast::VylNode* node) {
    ast::VylNode* parent = node->parent();
    if (!parent) return false;
    if (auto it = manyChildren_.find(parent); it != manyChildren_.end()) return it->second.contains(node);
    size_t count = 0;
    bool found = false;
    parent->forEachChild([&](ast::VylNode* child) {
      ++count;
      found = found || child == node;
    });
    if (count > kFewChildren) {
      std::unordered_set<const ast::VylNode*>& children = manyChildren_[parent];
      parent->forEachChild([&](ast::VylNode* child) { children.insert(child); });
    }
    return found;
  }

 private:
  static constexpr size_t kFewChildren = 16;
  std::unordered_map<const ast::VylNode*, std::unordered_set<const ast::VylNode*>> manyChildren_;
};
}  // namespace

// The probe of one wrapper: reports the wrapper's current delegate (a node that specialised
// itself under the wrapper is reported as the node it became).
class TrackingProbe final : public ast::InstrumentationProbe {
 public:
  void setWrapper(ast::VylNode* wrapper) { wrapper_ = wrapper; }
  void onReturnValue(ast::VmFrame&, const Value& result) override {
    if (openTrackers.empty() || result.isAbsent()) return;
    // A value of the evaluator's own (the signal by which the receiver side of `?.` reports a
    // null receiver) is how a node hands control back, not a value the expression produced: the
    // node is left out as if it had ended by an exception.
    if (result.isKind(HeapKind::Internal)) return;
    const ast::VylNode* delegate = nullptr;
    wrapper_->forEachChild([&](ast::VylNode* child) { delegate = child; });
    if (delegate) VmValueTracker::reportReturn(delegate, result);
  }

 private:
  ast::VylNode* wrapper_ = nullptr;
};

void TrackedValues::record(const ast::VylNode* node, Value value) {
  auto [it, inserted] = index_.try_emplace(node, entries_.size());
  if (inserted) entries_.push_back({node, {}});
  entries_[it->second].values.push_back(std::move(value));
}

const std::vector<Value>* TrackedValues::find(const ast::VylNode* node) const {
  auto it = index_.find(node);
  return it == index_.end() ? nullptr : &entries_[it->second].values;
}

VmValueTracker::VmValueTracker() { openTrackers.push_back(this); }

void VmValueTracker::close() {
  if (!open_) return;
  open_ = false;
  auto it = std::find(openTrackers.begin(), openTrackers.end(), this);
  if (it != openTrackers.end()) openTrackers.erase(it);
}

int32_t VmValueTracker::activeTrackerDepth() { return static_cast<int32_t>(openTrackers.size()); }

void VmValueTracker::reportReturn(const ast::VylNode* node, const Value& result) {
  for (VmValueTracker* tracker : openTrackers) tracker->values_.record(node, result);
}

VmValueTrackerFactory::VmValueTrackerFactory(ast::NodeArena& arena) : arena_(arena) {}
VmValueTrackerFactory::~VmValueTrackerFactory() = default;

std::unique_ptr<VmValueTracker> VmValueTrackerFactory::create() {
  instrumentNewNodes();
  return std::unique_ptr<VmValueTracker>(new VmValueTracker());
}

void VmValueTrackerFactory::instrumentNewNodes() {
  size_t end = arena_.nodeCount();  // wrappers made below are added after `end`
  ast::NodeArena::Scope scope(&arena_);
  // Wrapping a node below replaces it in its parent by the wrapper, after the node has been
  // asked about; the other children stay, so what was learnt of a parent's children holds.
  Attachment attachment;
  for (size_t i = instrumentedUpTo_; i < end; ++i) {
    auto* node = dynamic_cast<ast::ExpressionNode*>(arena_.nodeAt(i));
    // A node under one of our wrappers replaced the node that was wrapped: it is tracked already.
    if (!node || !node->isInstrumentable() || wrappers_.contains(node->parent()) || !attachment.isAttached(node)) continue;
    auto probe = std::make_unique<TrackingProbe>();
    ast::ExpressionNode* wrapper = ast::ExpressionNodeWrapper::instrument(node, probe.get());
    probe->setWrapper(wrapper);
    wrappers_.insert(wrapper);
    probes_.push_back(std::move(probe));
  }
  instrumentedUpTo_ = arena_.nodeCount();
}

}  // namespace vyl::core::runtime
