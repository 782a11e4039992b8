// `Iterators`: the forward, reverse and shared empty iterators that collections hand out.
#pragma once

#include <memory>

#include "core/runtime/value.h"
#include "core/util/host_errors.h"
#include "core/util/rrb_tree.h"

namespace vyl::core::runtime {

using ValueVector = util::RrbTree<Value>::ImRrbt;

// One small iterator type over every collection. Misuse (`next` when exhausted, `remove`,
// `forEachRemaining`) is an internal error of the caller, reported as a host failure.
class ValueIterator {
 public:
  virtual ~ValueIterator() = default;
  virtual bool hasNext() = 0;
  virtual Value next() = 0;
  virtual void remove() { throw util::UnsupportedOperationError("remove"); }
  virtual void forEachRemaining() { throw util::UnsupportedOperationError("forEachRemaining"); }
};

struct Iterators {
  // Over a vector, first to last.
  class ForwardIterator final : public ValueIterator {
   public:
    explicit ForwardIterator(const ValueVector& vector) : cursor_(vector.listIterator(0)) {}
    bool hasNext() override { return cursor_.hasNext(); }
    Value next() override { return cursor_.next(); }

   private:
    util::RrbTree<Value>::ListIter cursor_;
  };

  // Over a vector, last to first; the size is read once, when it is made.
  class ReverseIterator final : public ValueIterator {
   public:
    explicit ReverseIterator(const ValueVector& vector) : cursor_(vector.listIterator(vector.size())) {}
    bool hasNext() override { return cursor_.hasPrevious(); }
    Value next() override { return cursor_.previous(); }

   private:
    util::RrbTree<Value>::ListIter cursor_;
  };

  // No elements; one shared instance (it has no state).
  class EmptyIterator final : public ValueIterator {
   public:
    bool hasNext() override { return false; }
    Value next() override { throw util::NoSuchElementError(""); }
    void remove() override { throw util::IllegalStateError(""); }
  };

  static ValueIterator& emptyIterator();
};

// The iterator a collection hands out: its own, or the shared empty one.
class IteratorRef {
 public:
  explicit IteratorRef(std::unique_ptr<ValueIterator> own) : own_(std::move(own)), it_(own_.get()) {}
  IteratorRef() : it_(&Iterators::emptyIterator()) {}
  ValueIterator* operator->() const { return it_; }
  ValueIterator& operator*() const { return *it_; }
  bool isSharedEmpty() const { return !own_; }

 private:
  std::unique_ptr<ValueIterator> own_;
  ValueIterator* it_;
};

}  // namespace vyl::core::runtime
