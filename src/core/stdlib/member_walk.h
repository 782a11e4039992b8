// The member order of rendering: each visible member of an object once, with its value.
#pragma once

#include <memory>
#include <vector>

#include "core/ast/member/vm_modifier.h"
#include "core/runtime/value.h"
#include "core/runtime/vm_object.h"

namespace vyl::core::runtime {
class MemberKey;
class VmObject;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::member {
class ObjectMember;
}  // namespace vyl::core::ast::member

namespace vyl::core::stdlib {

// One member as the walk needs it. The value stays in the object's cache (read by position
// when it is visited, so a large listing's elements are touched once) unless the object's
// cache applies type casts on reading; then the slot holds it.
struct MemberSlot {
  const runtime::MemberKey* key;          // owned by the defining object's member map
  const ast::member::ObjectMember* member;  // its definition: source section and qualified name
  int32_t modifiers;
  int32_t cacheIndex;  // the value's position in the object's cache, or -1
  runtime::Value value;

  bool isElement() const { return modifiers & ast::member::VmModifier::ELEMENT; }
  bool isEntry() const { return modifiers & ast::member::VmModifier::ENTRY; }
  bool isClassOrTypeAlias() const {
    return modifiers & (ast::member::VmModifier::CLASS | ast::member::VmModifier::TYPE_ALIAS);
  }
};

// Hints the processor to load the value of a collected member that will be visited soon.
void prefetchMember(runtime::VmObject* object, const MemberSlot& slot);
// When that value is an object whose header `prefetchMember` has loaded: hints its value cache.
void prefetchMemberContents(runtime::VmObject* object, const MemberSlot& slot);

// The value of a collected member of `object`.
runtime::Value memberValue(runtime::VmObject* object, const MemberSlot& slot);

// Appends the members of `object` in member order to `out`: the parent chain first, root-most
// object first, each object's own members in definition order; a key defined on several levels
// once, at its first (root-most) definition, with the object's own value for it; local
// members, and keys whose first definition is hidden or external, left out. Every value is
// computed now (a shallow force), so a failing member fails before anything of the object is
// written. Nothing is allocated once `out` has room.
void collectMembers(runtime::VmObject* object, std::vector<MemberSlot>& out);

// The member table of a long chain as the walk makes it: beside each definition, where its
// nearest definition stands (the level, counted from the root, and the place in that level's
// members), which gives the order in which a force meets the keys walking from the object, and
// the object of its first definition.
struct ChainTable : runtime::ChainMembers {
  struct Nearest {
    const runtime::MemberKey* key;  // as the nearest definition's member map holds it
    uint32_t level;
    uint32_t position;
    runtime::VmObject* firstOwner;
  };
  std::vector<Nearest> nearest;  // one for each of `definitions`, in their order
  uint32_t levels = 0;
};

// The member table of `object`'s chain when the chain is long (one it keeps, or made now and
// kept where that pays), else null: a short chain is walked directly.
std::shared_ptr<const ChainTable> chainTableOf(runtime::VmObject* object);

// Makes the member table of `object`'s chain (from the nearest table kept above it) and keeps
// it in `object`, so that reads by key answer from it instead of walking the chain; false
// where no table may be kept there (a module below it, or a class prototype).
bool keepChainTableForReads(runtime::VmObject* object);

}  // namespace vyl::core::stdlib
