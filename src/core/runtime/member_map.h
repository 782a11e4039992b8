// `MemberMap`: the reference-counted, insertion-ordered map of member definitions that
// objects share.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/ast/member/object_member.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/ordered_key_map.h"

namespace vyl::core::runtime {

// The own members of an object. Every object that one literal creates shares the literal's
// map, so it is never copied per object; a map is filled by its maker and then only read,
// except for the maps of module objects and class prototypes, which receive their members
// after the object exists (`put` on a map that objects already share is then intended).
class MemberMap final : public HeapObject {
 public:
  using Entry = OrderedKeyMap<Ref<ast::member::ObjectMember>>::Entry;

  static Ref<MemberMap> create(size_t capacity = 0) { return Ref<MemberMap>(new MemberMap(capacity)); }
  // The one shared empty map (immortal, never written): the members of cast layers and of
  // objects that define nothing of their own.
  static MemberMap* empty();

  size_t size() const { return map_.size(); }
  bool isEmpty() const { return map_.empty(); }
  ast::member::ObjectMember* get(const MemberKey& key) const {
    const Ref<ast::member::ObjectMember>* m = map_.find(key);
    return m ? m->get() : nullptr;
  }
  // The same with the key's `cheapHash` computed once by the caller; only for keys that have one.
  ast::member::ObjectMember* get(const MemberKey& key, uint32_t cheapHash) const {
    const Ref<ast::member::ObjectMember>* m = map_.find(key, cheapHash);
    return m ? m->get() : nullptr;
  }
  bool contains(const MemberKey& key) const { return map_.contains(key); }
  // Puts a member; a key already present keeps its position and gets the new member. True
  // when the key was new (one probe serves as the duplicate test).
  bool put(const MemberKey& key, Ref<ast::member::ObjectMember> member);
  // Puts every entry of `other`, in its order.
  void putAll(const MemberMap& other);

  const Entry* begin() const { return map_.begin(); }
  const Entry* end() const { return map_.end(); }
  // False when no `local` member was ever put: a walk for the locals (done for each REPL input
  // over a module that may hold thousands of members) can then be skipped.
  bool mayHaveLocals() const { return mayHaveLocals_; }
  // True when every member is local, hidden or external (the class members of the prototypes
  // of `Dynamic`, `Listing` and `Mapping`): a walk for the members an object shows passes over
  // such a map without looking at each. Found out by the first walk that asks, which for most
  // maps stops at their first member; a member put since is looked at by the next walk.
  bool showsNothing() const {
    if (mayShow_.load(std::memory_order_relaxed)) [[likely]]
      return false;
    return scanShowsNothing();
  }

 private:
  explicit MemberMap(size_t capacity) : HeapObject(HeapKind::Internal), map_(capacity) {}
  OrderedKeyMap<Ref<ast::member::ObjectMember>> map_;
  bool scanShowsNothing() const;

  bool mayHaveLocals_ = false;
  // What `showsNothing` has found: the leading members known to be local, hidden or external,
  // and whether a member that shows has been met. Atomic because the prototypes of the
  // standard library are read by every evaluator's thread; both only ever settle one way
  // (a replaced member starts the count again).
  mutable std::atomic<uint32_t> hiddenPrefix_{0};
  mutable std::atomic<bool> mayShow_{false};
};

}  // namespace vyl::core::runtime
