// Member maps.
#include "core/runtime/member_map.h"

#include <stdexcept>

namespace vyl::core::runtime {

// Fills member maps and keeps the cached answer of `showsNothing` valid: `put` resets the scanned
// prefix when it replaces a member, and `scanShowsNothing` resumes from that prefix.
MemberMap* MemberMap::empty() {
  static MemberMap* shared = [] {
    auto* m = new MemberMap(0);
    m->makeImmortal();
    return m;
  }();
  return shared;
}

bool MemberMap::put(const MemberKey& key, Ref<ast::member::ObjectMember> member) {
  if (this == empty()) throw std::logic_error("The shared empty member map cannot receive members.");
  if (member && member->isLocal()) mayHaveLocals_ = true;
  const bool added = map_.put(key, std::move(member));
  // A replaced member may show where the one before did not.
  if (!added) hiddenPrefix_.store(0, std::memory_order_relaxed);
  return added;
}

bool MemberMap::scanShowsNothing() const {
  const size_t size = map_.size();
  // After five hidden members were scanned, two new ones cost only a look at indexes 5 and 6.
  for (size_t i = hiddenPrefix_.load(std::memory_order_relaxed); i < size; ++i) {
    if (!map_.at(i).value->isLocalOrHiddenOrExternal()) {
      mayShow_.store(true, std::memory_order_relaxed);
      return false;
    }
  }
  hiddenPrefix_.store(static_cast<uint32_t>(size), std::memory_order_relaxed);
  return true;
}

void MemberMap::putAll(const MemberMap& other) {
  // Goes through `put`, so the local flag and the prefix stay right.
  for (const Entry& e : other) put(e.key, e.value);
}

}  // namespace vyl::core::runtime
