// Enrolment in and clearing of the cycle registry.
#include "core/runtime/cycle_registry.h"

#include <vector>

namespace vyl::core::runtime {

namespace {
thread_local CycleRegistry* currentRegistry = nullptr;

void unlinkNode(CycleLinks* v) {
  if (!v->prev) return;
  v->prev->next = v->next;
  v->next->prev = v->prev;
  v->prev = v->next = nullptr;
}
}  // namespace

CycleTracked::CycleTracked() {
  if (CycleRegistry* r = CycleRegistry::current()) {
    CycleLinks* s = &r->sentinel_;
    next = s->next;
    prev = s;
    s->next->prev = this;
    s->next = this;
  }
}

CycleTracked::~CycleTracked() { unlinkNode(this); }

CycleRegistry::CycleRegistry() { sentinel_.prev = sentinel_.next = &sentinel_; }

size_t CycleRegistry::size() const {
  size_t n = 0;
  for (const CycleLinks* v = sentinel_.next; v != &sentinel_; v = v->next) ++n;
  return n;
}

void CycleRegistry::clearAll() {
  // Hold every value first, so none is freed while the others are being cleared.
  std::vector<CycleTracked*> all;
  std::vector<Ref<HeapObject>> held;
  for (CycleLinks* v = sentinel_.next; v != &sentinel_; v = v->next) {
    auto* t = static_cast<CycleTracked*>(v);
    all.push_back(t);
    held.emplace_back(&t->cycleHeapObject());
  }
  for (CycleTracked* v : all) v->clearReferences();
  for (CycleTracked* v : all) unlinkNode(static_cast<CycleLinks*>(v));
  held.clear();
}

CycleRegistry::~CycleRegistry() { clearAll(); }

CycleRegistry* CycleRegistry::current() { return currentRegistry; }

CycleRegistry::Scope::Scope(CycleRegistry* r) : previous_(currentRegistry) { currentRegistry = r; }
CycleRegistry::Scope::~Scope() { currentRegistry = previous_; }

}  // namespace vyl::core::runtime
