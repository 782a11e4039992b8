// Collecting an object's members in member order, with a cheap lookup of the cached values.
#include "core/stdlib/member_walk.h"

#include <unordered_map>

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

constexpr int kShortChain = 8;

// For each key of a chain's levels (index 0 the object itself, the last the root): the nearest
// level that defines it and the root-most one. Filled only for long chains.
class DefinitionLevels {
 public:
  struct Levels {
    int nearest;
    int rootMost;
  };

  void fill(VmObject* const* levels, int count) {
    for (int k = 0; k < count; ++k) {
      const MemberMap& members = *levels[k]->getMembers();
      for (const MemberMap::Entry& entry : members) {
        auto [at, fresh] = map_.try_emplace(&entry.key, Levels{k, k});
        if (!fresh) at->second.rootMost = k;
      }
    }
  }
  const Levels* find(const MemberKey& key) const {
    auto at = map_.find(&key);
    return at == map_.end() ? nullptr : &at->second;
  }

 private:
  struct Hash {
    size_t operator()(const MemberKey* key) const { return key->hash(); }
  };
  struct Equal {
    bool operator()(const MemberKey* a, const MemberKey* b) const { return *a == *b; }
  };
  std::unordered_map<const MemberKey*, Levels, Hash, Equal> map_;
};

struct Definition {
  VmObject* owner;
  ast::member::ObjectMember* member;
};

// The definition of `key` nearest the object, given its definition `member` at `level`.
[[gnu::always_inline]] inline Definition nearestDefinition(VmObject* const* levels, int level, const MemberKey& key,
                                                           bool cheap, uint32_t hash,
                                                           const DefinitionLevels::Levels* known,
                                                           ast::member::ObjectMember* member) {
  auto definitionAt = [&](int k) {
    const MemberMap& map = *levels[k]->getMembers();
    return cheap ? map.get(key, hash) : map.get(key);
  };
  if (known) {
    return known->nearest < level ? Definition{levels[known->nearest], definitionAt(known->nearest)}
                                  : Definition{levels[level], member};
  }
  for (int k = 0; k < level; ++k) {
    if (ast::member::ObjectMember* nearer = definitionAt(k)) return {levels[k], nearer};
  }
  return {levels[level], member};
}

// The walk of `collectMembers` over the chain's `levels` (index 0 the object itself). `Deep`:
// the levels of each key are taken from `deep` rather than looked up on each level.
template <bool Deep>
void collectFromLevels(VmObject* object, VmObject* const* levels, int count, const DefinitionLevels* deep,
                       std::vector<MemberSlot>& out) {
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
      const DefinitionLevels::Levels* known = nullptr;
      if constexpr (Deep) known = deep->find(entry.key);
      bool definedAbove = false;
      if (known) {
        definedAbove = known->rootMost > i;
      } else {
        for (int j = count - 1; j > i && !definedAbove; --j) definedAbove = definitionAt(j) != nullptr;
      }
      if (definedAbove || member->isLocalOrHiddenOrExternal()) continue;
      MemberSlot slot{&entry.key, member, member->getModifiers(), -1, Value()};
      if (plain && hint < cache.size() && cache.at(hint).key.isIdentical(entry.key)) {
        slot.cacheIndex = static_cast<int32_t>(hint);
      } else if (direct) {
        int64_t index = cache.indexOf(entry.key);
        if (index < 0) {
          // The value comes from the definition nearest the object; the levels found it
          // already, so the read does not walk the chain again.
          Definition nearest = nearestDefinition(levels, i, entry.key, cheap, hash, known, member);
          Value value = VmUtils::doReadMember(object, nearest.owner, entry.key, nearest.member, true, nullptr);
          // The read caches its own value last, after whatever it read on the way.
          const size_t size = cache.size();
          index = size > 0 && cache.at(size - 1).key.isIdentical(entry.key) ? static_cast<int64_t>(size - 1)
                                                                             : cache.indexOf(entry.key);
          if (index < 0) slot.value = std::move(value);
        }
        if (index >= 0) slot.cacheIndex = static_cast<int32_t>(index);
      } else {
        // Listings and mappings read through their own cache rules (a layer without members
        // shares its parent's values; a cast layer converts them). On a long chain an object
        // with members of its own (levels[0]) reads from the definition the levels found.
        Value value = object->getCachedValue(entry.key);
        if (value.isAbsent()) {
          if (known && levels[0] == object) {
            Definition nearest = nearestDefinition(levels, i, entry.key, cheap, hash, known, member);
            value = VmUtils::doReadMember(object, nearest.owner, entry.key, nearest.member, true, nullptr);
          } else {
            value = VmUtils::readMember(object, entry.key);
          }
        }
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

}  // namespace

void collectMembers(VmObject* object, std::vector<MemberSlot>& out) {
  util::InlineStack<VmObject*, 16> chain;
  for (VmObject* o = object; o; o = o->getParent()) {
    if (!o->getMembers()->isEmpty()) chain.push(o);  // levels without members add nothing
  }
  VmObject* const* levels = chain.data();
  const int count = static_cast<int>(chain.size());
  // On a short chain each key is looked up on the other levels. A long one (a mapping amended
  // thousands of times over) would make that quadratic in the depth for every object of it,
  // so there the nearest and the root-most level of each key are found in one pass first.
  if (count <= kShortChain) return collectFromLevels<false>(object, levels, count, nullptr, out);
  DefinitionLevels deep;
  deep.fill(levels, count);
  collectFromLevels<true>(object, levels, count, &deep, out);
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
