// Collecting an object's members in member order, with a cheap lookup of the cached values.
#include "core/stdlib/member_walk.h"

#include "core/ast/member/object_member.h"
#include "core/runtime/member_map.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_utils.h"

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
  constexpr int kInline = 16;
  VmObject* inlineLevels[kInline];
  std::vector<VmObject*> moreLevels;
  VmObject** levels = inlineLevels;
  int count = 0;
  for (VmObject* o = object; o; o = o->getParent()) {
    if (o->getMembers()->isEmpty()) continue;  // levels without members add nothing
    if (count == kInline) moreLevels.assign(inlineLevels, inlineLevels + kInline);
    if (count >= kInline) {
      moreLevels.push_back(o);
    } else {
      inlineLevels[count] = o;
    }
    ++count;
  }
  if (count > kInline) levels = moreLevels.data();

  // Values are usually cached in member order (the first render or force put them there), so
  // the cache entry at the running position is tried before a lookup.
  bool plain = hasPlainCache(object);
  const OrderedKeyMap<Value>& cache = object->getCachedValues();
  size_t hint = 0;
  for (int i = count - 1; i >= 0; --i) {
    for (const MemberMap::Entry& entry : *levels[i]->getMembers()) {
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

void prefetchMember(VmObject* object, const MemberSlot& slot) {
  if (slot.cacheIndex < 0) return;
  const Value& v = object->getCachedValues().at(static_cast<size_t>(slot.cacheIndex)).value;
  if (runtime::HeapObject* h = v.heap()) __builtin_prefetch(h);
}

Value memberValue(VmObject* object, const MemberSlot& slot) {
  return slot.cacheIndex >= 0 ? object->getCachedValues().at(static_cast<size_t>(slot.cacheIndex)).value : slot.value;
}

}  // namespace vyl::core::stdlib
