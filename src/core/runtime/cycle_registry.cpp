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

CycleTracked::CycleTracked(HeapKind kind) : HeapObject(kind) {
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
  std::vector<Ref<CycleTracked>> all;
  for (CycleLinks* v = sentinel_.next; v != &sentinel_; v = v->next) {
    all.emplace_back(static_cast<CycleTracked*>(v));
  }
  for (auto& v : all) v->clearReferences();
  for (auto& v : all) unlinkNode(static_cast<CycleLinks*>(v.get()));
  all.clear();
}

CycleRegistry::~CycleRegistry() { clearAll(); }

CycleRegistry* CycleRegistry::current() { return currentRegistry; }

CycleRegistry::Scope::Scope(CycleRegistry* r) : previous_(currentRegistry) { currentRegistry = r; }
CycleRegistry::Scope::~Scope() { currentRegistry = previous_; }

}  // namespace vyl::core::runtime
