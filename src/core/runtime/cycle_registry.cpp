// Enrolment in and clearing of the cycle registry.
#include "core/runtime/cycle_registry.h"

#include <vector>

namespace vyl::core::runtime {

namespace detail {
constinit thread_local CycleRegistry* currentRegistry = nullptr;
}  // namespace detail
using detail::currentRegistry;

CycleRegistry::CycleRegistry() { sentinel_.prev = sentinel_.next = &sentinel_; }

size_t CycleRegistry::size() const {
  size_t n = 0;
  for (const CycleLinks* v = sentinel_.next; v != &sentinel_; v = v->next) ++n;
  return n;
}

void CycleRegistry::clearAll() {
  // The list is taken whole and its links dropped on the way, so each value is visited by the
  // list walk once (large runs enrol millions, and the walk is a chain of cache misses); values
  // made while clearing enrol in the emptied registry. Every value is held first, so none is
  // freed while the others are being cleared.
  std::vector<CycleTracked*> all;
  std::vector<Ref<HeapObject>> held;
  CycleLinks* v = sentinel_.next;
  sentinel_.prev = sentinel_.next = &sentinel_;
  while (v != &sentinel_) {
    CycleLinks* next = v->next;
    v->prev = v->next = nullptr;
    auto* t = static_cast<CycleTracked*>(v);
    all.push_back(t);
    held.emplace_back(&t->cycleHeapObject());
    v = next;
  }
  const size_t n = all.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + 8 < n) __builtin_prefetch(all[i + 8]);
    all[i]->clearReferences();
  }
  held.clear();
}

CycleRegistry::~CycleRegistry() { clearAll(); }

CycleRegistry::Scope::Scope(CycleRegistry* r) : previous_(currentRegistry) { currentRegistry = r; }
CycleRegistry::Scope::~Scope() { currentRegistry = previous_; }

}  // namespace vyl::core::runtime
