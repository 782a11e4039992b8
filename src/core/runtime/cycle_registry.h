// The registry of heap values that can form reference cycles, cleared when a context closes.
#pragma once

#include <cstddef>

#include "core/runtime/heap_object.h"

namespace vyl::core::runtime {

class CycleRegistry;

// The links of a circular doubly linked list; the registry's sentinel is one too, so a value
// leaves the list with two stores and no pointer to its registry.
struct CycleLinks {
  CycleLinks* prev = nullptr;
  CycleLinks* next = nullptr;
};

// Objects, frames and function values can reach themselves (a member's cached value can hold
// its owner; an object holds the frame that holds the object). Reference counts alone never
// free such a cycle, so every such value enrols, while it lives, in the registry of the
// context that made it; closing the context makes each one drop its references.
//
// A mixin beside `HeapObject` (not below it), so that a class can be both a language value
// (`VmValue`, itself a `HeapObject`) and cycle-tracked: `class X : public HeapObject, public
// CycleTracked`, with `cycleHeapObject()` answering `*this`.
class CycleTracked : private CycleLinks {
 public:
  // Enrols in the current registry, if there is one.
  CycleTracked() noexcept { enrol(); }
  virtual ~CycleTracked() { leave(); }
  CycleTracked(const CycleTracked&) = delete;
  CycleTracked& operator=(const CycleTracked&) = delete;

  // Drops every reference this value holds to other heap values. Called at close; the value
  // must stay destructible (and harmless to read) afterwards.
  virtual void clearReferences() = 0;
  // The heap object that this value is; the registry holds it while it clears.
  virtual HeapObject& cycleHeapObject() = 0;

 protected:
  // For a value that enrols later, once something else can hold it (a call's frame, which
  // can be part of a cycle only after an object or function made in it took it).
  struct Unenrolled {};
  explicit CycleTracked(Unenrolled) noexcept {}
  bool enrolled() const noexcept { return prev != nullptr; }
  // Inline, as every call's frame that outlives its call enrols.
  inline void enrol() noexcept;

 private:
  friend class CycleRegistry;
  // Leaves the registry's list, if still in it (clearing takes values out first).
  void leave() {
    if (!prev) return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
  }
};

namespace detail {
extern constinit thread_local CycleRegistry* currentRegistry;
}  // namespace detail

class CycleRegistry {
 public:
  CycleRegistry();
  ~CycleRegistry();
  CycleRegistry(const CycleRegistry&) = delete;
  CycleRegistry& operator=(const CycleRegistry&) = delete;

  // Breaks every cycle among the enrolled values; values no longer referenced from outside
  // are freed, and the rest leave the registry.
  void clearAll();
  // The number of enrolled values (walks the list: for tests and statistics).
  size_t size() const;

  // The registry that values made on this thread enrol in (none outside an evaluation).
  static CycleRegistry* current() { return detail::currentRegistry; }

  class Scope {
   public:
    explicit Scope(CycleRegistry* r);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CycleRegistry* previous_;
  };

 private:
  friend class CycleTracked;
  CycleLinks sentinel_;
};

inline void CycleTracked::enrol() noexcept {
  if (CycleRegistry* r = CycleRegistry::current()) {
    CycleLinks* s = &r->sentinel_;
    next = s->next;
    prev = s;
    s->next->prev = this;
    s->next = this;
  }
}

}  // namespace vyl::core::runtime
