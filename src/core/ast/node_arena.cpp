// Chunked allocation and destruction of nodes.
#include "core/ast/node_arena.h"

#include <cstdint>
#include <stdexcept>

#include "core/ast/vyl_node.h"

namespace vyl::core::ast {

namespace {
// Hands out node memory by moving a cursor through chunks, and tracks per thread which arena
// `makeNode` uses, so a `Scope` must be active first.
thread_local NodeArena* currentArena = nullptr;
}

NodeArena::~NodeArena() {
  // Placement new made the nodes, so their destructors are called by hand, newest first, while the
  // chunks still exist.
  for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->~VylNode();
}

void* NodeArena::allocate(size_t size, size_t align) {
  auto p = reinterpret_cast<uintptr_t>(cursor_);
  // Rounds up to a multiple of `align`, a power of two: 13 with `align` 8 becomes 20 & ~7 = 16.
  uintptr_t aligned = (p + align - 1) & ~(uintptr_t(align) - 1);
  if (!cursor_ || aligned + size > reinterpret_cast<uintptr_t>(end_)) {
    // An oversized node gets a larger chunk; the extra `align` leaves room for the rounding.
    size_t chunk = size + align > kChunkSize ? size + align : kChunkSize;
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunk));  // nodes initialise their own bytes
    cursor_ = chunks_.back().get();
    end_ = cursor_ + chunk;
    p = reinterpret_cast<uintptr_t>(cursor_);
    aligned = (p + align - 1) & ~(uintptr_t(align) - 1);
  }
  cursor_ = reinterpret_cast<std::byte*>(aligned + size);
  return reinterpret_cast<void*>(aligned);
}

NodeArena& NodeArena::current() {
  if (!currentArena) throw std::logic_error("No node arena is active on this thread.");
  return *currentArena;
}

NodeArena::Scope::Scope(NodeArena* arena) : previous_(currentArena) { currentArena = arena; }
// Restoring the earlier arena lets scopes nest.
NodeArena::Scope::~Scope() { currentArena = previous_; }

}  // namespace vyl::core::ast
