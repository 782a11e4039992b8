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
      bool definedAbove = false;
      for (int j = count - 1; j > i && !definedAbove; --j) definedAbove = levels[j]->getMembers()->contains(entry.key);
      if (definedAbove || member->isLocalOrHiddenOrExternal()) continue;
      MemberSlot slot{&entry.key, &member->getSourceSection(), member->getModifiers(), -1, Value()};
      if (plain && hint < cache.size() && cache.at(hint).key.isIdentical(entry.key)) {
        slot.cacheIndex = static_cast<int32_t>(hint);
      } else {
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
