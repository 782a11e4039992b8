// The shared empty iterator.
#include "core/runtime/iterators.h"

namespace vyl::core::runtime {

ValueIterator& Iterators::emptyIterator() {
  static EmptyIterator* shared = new EmptyIterator();
  return *shared;
}

}  // namespace vyl::core::runtime
