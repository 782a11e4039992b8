// Deleting heap objects without nesting their destructors without bound.
#include "core/runtime/heap_object.h"

#include <vector>

namespace vyl::core::runtime {

namespace {
// Enough that ordinary values (an object holding a list holding strings) are freed at once,
// little enough that the nested destructors fit in the stack's reserve.
constexpr uint32_t kMaxNestedDeletions = 64;
constinit thread_local uint32_t deletionDepth = 0;
// The objects that wait for the outermost deletion; made by the first one that waits and
// freed once they are all deleted, so that no thread keeps one.
constinit thread_local std::vector<HeapObject*>* waiting = nullptr;
}  // namespace

void HeapObject::destroy(HeapObject* object) {
  if (deletionDepth >= kMaxNestedDeletions) {
    if (!waiting) waiting = new std::vector<HeapObject*>();
    waiting->push_back(object);
    return;
  }
  ++deletionDepth;
  delete object;
  if (deletionDepth == 1 && waiting) {
    // The outermost deletion: the objects that waited are freed one at a time, each with the
    // full depth again for what it holds (which may queue more).
    while (!waiting->empty()) {
      HeapObject* next = waiting->back();
      waiting->pop_back();
      delete next;
    }
    delete waiting;
    waiting = nullptr;
  }
  --deletionDepth;
}

}  // namespace vyl::core::runtime
