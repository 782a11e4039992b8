// The member values a hash or a comparison of an object walks.
#pragma once

#include "core/runtime/ordered_key_map.h"
#include "core/runtime/value.h"

namespace vyl::core::runtime {

// The cached values to walk for an object's hash or a comparison, once it is forced. Only while
// its own deep force is under way are its members not all computed; hashing or comparing one of
// those computed so far may then compute more of them into the cache (a member that reads the
// object), which grows under the walk: such a walk goes over a copy of the values computed so
// far, made in `copy`.
inline const OrderedKeyMap<Value>& valuesToWalk(const OrderedKeyMap<Value>& cache, bool beingForced,
                                                OrderedKeyMap<Value>& copy) {
  if (!beingForced) [[likely]] return cache;
  copy = cache;
  return copy;
}

}  // namespace vyl::core::runtime
