// The arena that owns every evaluator node of one evaluation context.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vyl::core::ast {

class VylNode;

// Nodes are made by the AST builder and, lazily, by nodes that specialise themselves; they
// live until their context closes. Owning them all here lets child links be plain pointers
// and lets a node be replaced while it is executing. Nodes are bump-allocated in chunks, which
// also keeps a tree's nodes close together in memory.
class NodeArena {
 public:
  NodeArena() = default;
  ~NodeArena();
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  template <class T, class... Args>
  T* make(Args&&... args) {
    void* mem = allocate(sizeof(T), alignof(T));
    T* node = new (mem) T(std::forward<Args>(args)...);
    owned_.push_back(node);
    return node;
  }

  size_t nodeCount() const { return owned_.size(); }
  // The nodes in the order they were made (instrumentation walks them).
  VylNode* nodeAt(size_t index) const { return owned_[index]; }

  // The arena that nodes made on this thread go to (the current context's).
  static NodeArena& current();

  class Scope {
   public:
    explicit Scope(NodeArena* arena);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    NodeArena* previous_;
  };

 private:
  void* allocate(size_t size, size_t align);

  static constexpr size_t kChunkSize = 64 * 1024;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* cursor_ = nullptr;
  std::byte* end_ = nullptr;
  std::vector<VylNode*> owned_;
};

// Makes a node in the current arena.
template <class T, class... Args>
T* makeNode(Args&&... args) {
  return NodeArena::current().make<T>(std::forward<Args>(args)...);
}

}  // namespace vyl::core::ast
