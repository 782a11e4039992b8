// Member maps.
#include "core/runtime/member_map.h"

#include <stdexcept>

namespace vyl::core::runtime {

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
  return map_.put(key, std::move(member));
}

void MemberMap::putAll(const MemberMap& other) {
  for (const Entry& e : other) put(e.key, e.value);
}

}  // namespace vyl::core::runtime
