// Collecting an object's members in member order, with a cheap lookup of the cached values.
#include "core/stdlib/member_walk.h"

#include <algorithm>
#include <memory>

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

// Reads `key` for `object` from its definition `nearest` (of `owner`), the one nearest the
// object, so that the read does not walk the chain again, and points `slot` at the cache entry
// the read made, or holds the value where it made none.
[[gnu::always_inline]] inline void readNearest(VmObject* object, VmObject* owner, const MemberKey& key,
                                               ast::member::ObjectMember* nearest,
                                               const OrderedKeyMap<Value>& cache, MemberSlot& slot) {
  Value value = VmUtils::doReadMember(object, owner, key, nearest, true, nullptr);
  // The read caches its own value last, after whatever it read on the way.
  const size_t size = cache.size();
  const int64_t index =
      size > 0 && cache.at(size - 1).key.isIdentical(key) ? static_cast<int64_t>(size - 1) : cache.indexOf(key);
  if (index >= 0) {
    slot.cacheIndex = static_cast<int32_t>(index);
  } else {
    slot.value = std::move(value);
  }
}

// Points `slot` at the cache entry of `key` where the cache is plain and holds one, else holds
// `value` (a listing's or mapping's value read through its own cache rules).
[[gnu::always_inline]] inline void placeValue(bool plain, const OrderedKeyMap<Value>& cache, const MemberKey& key,
                                              Value value, MemberSlot& slot) {
  const int64_t index = plain ? cache.indexOf(key) : -1;
  if (index >= 0) {
    slot.cacheIndex = static_cast<int32_t>(index);
  } else {
    slot.value = std::move(value);
  }
}

// The walk of `collectMembers` over a short chain's `levels` (index 0 the object itself): each
// key is looked up on the other levels.
void collectFromLevels(VmObject* object, VmObject* const* levels, int count, std::vector<MemberSlot>& out) {
  // Values are usually cached in member order (the first render or force put them there), so
  // the cache entry at the running position is tried before a lookup.
  bool plain = hasPlainCache(object);
  // Typed and dynamic objects compute a missing value from its definition directly.
  const bool direct = object->heapKind() == HeapKind::Typed || object->heapKind() == HeapKind::Dynamic;
  const OrderedKeyMap<Value>& cache = object->getCachedValues();
  // Whether the object defines members itself (it is then the first level): a listing or
  // mapping that does reads its own cache and computes a missing value from its definition
  // directly, as the others do.
  const bool ownMembers = count > 0 && levels[0] == object;
  size_t hint = 0;
  for (int i = count - 1; i >= 0; --i) {
    const MemberMap& members = *levels[i]->memberMap();
    // A level of local, hidden and external definitions only adds nothing (the class members
    // of a prototype); the levels below still look their keys up in it.
    if (members.showsNothing()) continue;
    const MemberMap::Entry* end = members.end();
    for (const MemberMap::Entry* at = members.begin(); at != end; ++at) {
      const MemberMap::Entry& entry = *at;
      // The definitions of a large listing's elements are one allocation each, far apart.
      if (end - at > 32) __builtin_prefetch(at[32].value.get());
      ast::member::ObjectMember* member = entry.value.get();
      // A local, hidden or external definition adds nothing, whatever the levels above define
      // (a listing's `default`): left out before any lookup.
      if (member->isLocalOrHiddenOrExternal()) continue;
      // The key's hash serves every level's lookup of it (identifiers, Ints and Booleans).
      const bool cheap = entry.key.hasCheapHash();
      const uint32_t hash = cheap ? entry.key.cheapHash() : 0;
      auto definitionAt = [&](int level) {
        const MemberMap& map = *levels[level]->memberMap();
        return cheap ? map.get(entry.key, hash) : map.get(entry.key);
      };
      bool definedAbove = false;
      for (int j = count - 1; j > i && !definedAbove; --j) definedAbove = definitionAt(j) != nullptr;
      if (definedAbove) continue;
      MemberSlot slot{&entry.key, member, member->getModifiers(), -1, Value()};
      // The levels give the definition nearest the object.
      auto nearestDefinition = [&](VmObject*& owner, ast::member::ObjectMember*& nearest)
                                   __attribute__((always_inline)) {
        owner = levels[i];
        nearest = member;
        for (int k = 0; k < i; ++k) {
          if (ast::member::ObjectMember* nearer = definitionAt(k)) {
            owner = levels[k];
            nearest = nearer;
            return;
          }
        }
      };
      if (plain && hint < cache.size() && cache.at(hint).key.isIdentical(entry.key)) {
        slot.cacheIndex = static_cast<int32_t>(hint);
      } else if (direct) {
        if (const int64_t index = cheap ? cache.indexOf(entry.key, hash) : cache.indexOf(entry.key); index >= 0) {
          slot.cacheIndex = static_cast<int32_t>(index);
        } else {
          VmObject* owner;
          ast::member::ObjectMember* nearest;
          nearestDefinition(owner, nearest);
          readNearest(object, owner, entry.key, nearest, cache, slot);
        }
      } else if (ownMembers) {
        // A listing or mapping with members of its own has no value from its parent to take:
        // its own cache answers (as its cache rules would), and a miss is computed from the
        // definition the levels found, which is the one a read by key would find on the chain.
        if (const Value* cached = cheap ? cache.find(entry.key, hash) : cache.find(entry.key)) {
          placeValue(plain, cache, entry.key, *cached, slot);
        } else {
          VmObject* owner;
          ast::member::ObjectMember* nearest;
          nearestDefinition(owner, nearest);
          if (plain) {
            readNearest(object, owner, entry.key, nearest, cache, slot);
          } else {
            slot.value = VmUtils::doReadMember(object, owner, entry.key, nearest, true, nullptr);
          }
        }
      } else {
        // Listings and mappings without members of their own read through their cache rules:
        // such a layer shares its parent's values, and a cast layer converts them.
        Value value = object->getCachedValue(entry.key);
        if (value.isAbsent()) value = VmUtils::readMember(object, entry.key);
        placeValue(plain, cache, entry.key, std::move(value), slot);
      }
      ++hint;
      out.push_back(std::move(slot));
    }
  }
}

// The walk of `collectMembers` over a long chain, from its member table. `ownMembers`: whether
// the object has members of its own (else it is a layer over its parent's values).
void collectFromTable(VmObject* object, const ChainMembers& table, bool ownMembers, std::vector<MemberSlot>& out) {
  bool plain = hasPlainCache(object);
  const bool direct = object->heapKind() == HeapKind::Typed || object->heapKind() == HeapKind::Dynamic;
  const OrderedKeyMap<Value>& cache = object->getCachedValues();
  size_t hint = 0;
  for (const auto& entry : table.definitions) {
    const ChainMembers::Definition& definition = entry.value;
    ast::member::ObjectMember* member = definition.first;
    if (member->isLocalOrHiddenOrExternal()) continue;
    // The key of the root-most definition: it lives as long as the chain, the table maybe not.
    const MemberKey& key = *definition.key;
    MemberSlot slot{&key, member, member->getModifiers(), -1, Value()};
    if (plain && hint < cache.size() && cache.at(hint).key.isIdentical(key)) {
      slot.cacheIndex = static_cast<int32_t>(hint);
    } else if (direct) {
      // The table gives the definition nearest the object.
      if (int64_t index = cache.indexOf(key); index >= 0) {
        slot.cacheIndex = static_cast<int32_t>(index);
      } else {
        readNearest(object, definition.nearestOwner, key, definition.nearest, cache, slot);
      }
    } else {
      // Listings and mappings read through their own cache rules; one with members of its own
      // reads from the definition the table found.
      Value value = object->getCachedValue(key);
      if (value.isAbsent()) {
        value = ownMembers ? VmUtils::doReadMember(object, definition.nearestOwner, key, definition.nearest,
                                                   true, nullptr)
                           : VmUtils::readMember(object, key);
      }
      placeValue(plain, cache, key, std::move(value), slot);
    }
    ++hint;
    out.push_back(std::move(slot));
  }
}

// Whether a table made for `object` may be kept: no object of its chain below `base` (the
// object whose table it started from, or null for the whole chain) is a module, since a
// module takes members after it exists (each declaration of the REPL).
bool mayKeepTable(VmObject* object, VmObject* base) {
  for (VmObject* o = object; o != base; o = o->getParent()) {
    if (o->isModuleObject()) return false;
  }
  return true;
}

// Whether `object` may hold a table: class prototypes take members after they exist, and those
// of the standard library are shared by every evaluator (and thread).
bool mayHoldTable(VmObject* object) { return !object->isPrototype(); }

// The fewest levels between two objects of one chain that keep tables made on the way.
constexpr size_t kCheckpointSpacing = 32;

// Adds the definitions of `levels` (index 0 the nearest the object) to `table`, root-most first.
// With `checkpoints`, levels on the way keep a copy of the table as it stands at them, each at
// least 32 levels and members after the last one and twice as many as that table has: a later walk
// of an object above the object (one rendered before or after it) then goes up no further than
// that, and the copies cost no more than the walk did.
void addLevels(ChainTable& table, VmObject* const* levels, int count, bool checkpoints) {
  size_t sinceCheckpoint = 0;
  for (int i = count - 1; i >= 0; --i) {
    VmObject* level = levels[i];
    const MemberMap& members = *level->getMembers();
    table.definitionCount += members.size();
    const uint32_t ordinal = table.levels++;
    uint32_t position = 0;
    for (const MemberMap::Entry& entry : members) {
      ast::member::ObjectMember* member = entry.value.get();
      const uint32_t at = position++;
      const int64_t index = table.definitions.indexOf(entry.key);
      if (index >= 0) {
        ChainMembers::Definition& known = table.definitions.begin()[index].value;
        known.nearestOwner = level;
        known.nearest = member;
        ChainTable::Nearest& nearest = table.nearest[static_cast<size_t>(index)];
        nearest.key = &entry.key;
        nearest.level = ordinal;
        nearest.position = at;
      } else {
        table.definitions.put(entry.key, ChainMembers::Definition{&entry.key, member, level, member});
        table.nearest.push_back(ChainTable::Nearest{&entry.key, ordinal, at, level});
      }
    }
    sinceCheckpoint += 1 + members.size();
    if (checkpoints && i > 0 && sinceCheckpoint >= std::max(kCheckpointSpacing, 2 * table.definitions.size()) &&
        mayHoldTable(level)) {
      level->keepChainMembers(std::make_shared<const ChainTable>(table));
      sinceCheckpoint = 0;
    }
  }
}

// Collects the chain of `object` up to the nearest object that keeps a member table (returned,
// or null), levels without members left out (they add nothing).
VmObject* gatherChain(VmObject* object, util::InlineStack<VmObject*, 16>& chain) {
  for (VmObject* o = object; o; o = o->parentObject()) {
    if (o->chainMembers()) return o;
    if (!o->memberMap()->isEmpty()) chain.push(o);
  }
  return nullptr;
}

// The member table of a long chain: the one `base` keeps, or one made from it (or from the whole
// chain) and the levels below it, kept where that pays.
std::shared_ptr<const ChainMembers> tableFor(VmObject* object, VmObject* base, VmObject* const* levels, int count) {
  if (base == object) return base->sharedChainMembers();
  if (count == 0) {
    // Objects without members of their own between the object and the table (cast layers)
    // change none of its definitions: the object shares it.
    if (mayHoldTable(object) && mayKeepTable(object, base)) object->keepChainMembers(base->sharedChainMembers());
    return base->sharedChainMembers();
  }
  auto table = std::make_shared<ChainTable>();
  if (base) *table = static_cast<const ChainTable&>(*base->chainMembers());
  const bool mayKeep = mayKeepTable(object, base);
  addLevels(*table, levels, count, mayKeep);
  // Where the chain is far deeper than the object has members, the table is kept: each object
  // of a chain that overrides a few members level after level would otherwise walk the whole
  // chain again, and rendering every object of it would take the square of its depth. A
  // chain that adds members as it goes has about as many as its depth, and its walk costs no
  // more than the object's own output, so nothing is kept there.
  if (mayKeep && mayHoldTable(object) && table->definitionCount > 2 * table->definitions.size()) {
    object->keepChainMembers(table);
  }
  return table;
}

}  // namespace

void collectMembers(VmObject* object, std::vector<MemberSlot>& out) {
  util::InlineStack<VmObject*, 16> chain;
  VmObject* base = gatherChain(object, chain);
  VmObject* const* levels = chain.data();
  const int count = static_cast<int>(chain.size());
  // On a short chain each key is looked up on the other levels.
  if (!base && count <= kShortChain) return collectFromLevels(object, levels, count, out);
  // A long one (a mapping amended thousands of times over) would make that quadratic in the
  // depth for every object of it, so there its members are gathered in one table first.
  const std::shared_ptr<const ChainMembers> table = tableFor(object, base, levels, count);
  collectFromTable(object, *table, !object->getMembers()->isEmpty(), out);
}

std::shared_ptr<const ChainTable> chainTableOf(VmObject* object) {
  util::InlineStack<VmObject*, 16> chain;
  VmObject* base = gatherChain(object, chain);
  const int count = static_cast<int>(chain.size());
  if (!base && count <= kShortChain) return nullptr;
  return std::static_pointer_cast<const ChainTable>(tableFor(object, base, chain.data(), count));
}

bool keepChainTableForReads(VmObject* object) {
  if (object->chainMembers()) return true;
  util::InlineStack<VmObject*, 16> chain;
  VmObject* base = gatherChain(object, chain);
  if ((!base && chain.size() == 0) || !mayHoldTable(object) || !mayKeepTable(object, base)) return false;
  std::shared_ptr<const ChainMembers> table = tableFor(object, base, chain.data(), static_cast<int>(chain.size()));
  if (!object->chainMembers()) object->keepChainMembers(std::move(table));
  return true;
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
