// Collecting an object's members in member order, with a cheap lookup of the cached values.
#include "core/stdlib/member_walk.h"

#include "core/ast/member/object_member.h"
#include "core/runtime/member_map.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_utils.h"
#include "core/util/inline_stack.h"

namespace vyl::core::stdlib {

using namespace vyl::core::runtime;

namespace {

// Whether the object's cache answers reads directly (no type cast applied on the way).
bool hasPlainCache(VmObject* object) {
  switch (object->heapKind()) {
    case HeapKind::Dynamic:
    case HeapKind::Typed:
      return true;
    case HeapKind::Listing:
    case HeapKind::Mapping:
      return !static_cast<VmListingOrMapping*>(object)->isCastLayer();
    default:
      return false;
  }
}

}  // namespace

void collectMembers(VmObject* object, std::vector<MemberSlot>& out) {
  util::InlineStack<VmObject*, 16> chain;
  for (VmObject* o = object; o; o = o->getParent()) {
    if (!o->getMembers()->isEmpty()) chain.push(o);  // levels without members add nothing
  }
  VmObject* const* levels = chain.data();
  const int count = static_cast<int>(chain.size());

  // Values are usually cached in member order (the first render or force put them there), so
  // the cache entry at the running position is tried before a lookup.
  bool plain = hasPlainCache(object);
  // Typed and dynamic objects compute a missing value from its definition directly.
  const bool direct = object->heapKind() == HeapKind::Typed || object->heapKind() == HeapKind::Dynamic;
  const OrderedKeyMap<Value>& cache = object->getCachedValues();
  size_t hint = 0;
  for (int i = count - 1; i >= 0; --i) {
    const MemberMap& members = *levels[i]->getMembers();
    const MemberMap::Entry* end = members.end();
    for (const MemberMap::Entry* at = members.begin(); at != end; ++at) {
      const MemberMap::Entry& entry = *at;
      // The definitions of a large listing's elements are one allocation each, far apart.
      if (end - at > 32) __builtin_prefetch(at[32].value.get());
      ast::member::ObjectMember* member = entry.value.get();
      if (member->isLocal()) continue;
      // The key's hash serves every level's lookup of it (identifiers, Ints and Booleans).
      const bool cheap = entry.key.hasCheapHash();
      const uint32_t hash = cheap ? entry.key.cheapHash() : 0;
      auto definitionAt = [&](int level) {
        const MemberMap& map = *levels[level]->getMembers();
        return cheap ? map.get(entry.key, hash) : map.get(entry.key);
      };
      bool definedAbove = false;
      for (int j = count - 1; j > i && !definedAbove; --j) definedAbove = definitionAt(j) != nullptr;
      if (definedAbove || member->isLocalOrHiddenOrExternal()) continue;
      MemberSlot slot{&entry.key, &member->getSourceSection(), member->getModifiers(), -1, Value()};
      if (plain && hint < cache.size() && cache.at(hint).key.isIdentical(entry.key)) {
        slot.cacheIndex = static_cast<int32_t>(hint);
      } else if (direct) {
        int64_t index = cache.indexOf(entry.key);
        if (index < 0) {
          // The value comes from the definition nearest the object; the levels found it
          // already, so the read does not walk the chain again.
          VmObject* owner = levels[i];
          for (int k = 0; k < i; ++k) {
            if (ast::member::ObjectMember* nearer = definitionAt(k)) {
              owner = levels[k];
              member = nearer;
              break;
            }
          }
          Value value = VmUtils::doReadMember(object, owner, entry.key, member, true, nullptr);
          // The read caches its own value last, after whatever it read on the way.
          const size_t size = cache.size();
          index = size > 0 && cache.at(size - 1).key.isIdentical(entry.key) ? static_cast<int64_t>(size - 1)
                                                                             : cache.indexOf(entry.key);
          if (index < 0) slot.value = std::move(value);
        }
        if (index >= 0) slot.cacheIndex = static_cast<int32_t>(index);
      } else {
        // Listings and mappings read through their own cache rules (a layer without members
        // shares its parent's values; a cast layer converts them).
        Value value = object->getCachedValue(entry.key);
        if (value.isAbsent()) value = VmUtils::readMember(object, entry.key);
        int64_t index = plain ? cache.indexOf(entry.key) : -1;
        if (index >= 0) {
          slot.cacheIndex = static_cast<int32_t>(index);
        } else {
          slot.value = std::move(value);
        }
      }
      ++hint;
      out.push_back(std::move(slot));
    }
  }
}

namespace {

const Value* cachedSlotValue(VmObject* object, const MemberSlot& slot) {
  if (slot.cacheIndex < 0) return &slot.value;
  return &object->getCachedValues().at(static_cast<size_t>(slot.cacheIndex)).value;
}

bool isObjectKind(HeapKind kind) {
  return kind == HeapKind::Typed || kind == HeapKind::Dynamic || kind == HeapKind::Listing || kind == HeapKind::Mapping;
}

}  // namespace

void prefetchMember(VmObject* object, const MemberSlot& slot) {
  runtime::HeapObject* h = cachedSlotValue(object, slot)->heap();
  if (!h) return;
  // An object's member map and value cache lie past its first cache line.
  __builtin_prefetch(h);
  __builtin_prefetch(reinterpret_cast<const char*>(h) + 64);
}

void prefetchMemberContents(VmObject* object, const MemberSlot& slot) {
  runtime::HeapObject* h = cachedSlotValue(object, slot)->heap();
  if (!h || !isObjectKind(h->heapKind())) return;
  const OrderedKeyMap<Value>& cache = static_cast<VmObject*>(h)->getCachedValues();
  if (cache.empty()) return;
  const char* first = reinterpret_cast<const char*>(cache.begin());
  const char* last = reinterpret_cast<const char*>(cache.end());
  for (int line = 0; line < 4 && first + line * 64 < last; ++line) __builtin_prefetch(first + line * 64);
}

Value memberValue(VmObject* object, const MemberSlot& slot) {
  return slot.cacheIndex >= 0 ? object->getCachedValues().at(static_cast<size_t>(slot.cacheIndex)).value : slot.value;
}

}  // namespace vyl::core::stdlib
