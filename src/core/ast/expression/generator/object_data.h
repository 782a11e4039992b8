// `ObjectData`: the members that one evaluation of a generator body collects, and
// `GeneratorFrames`, the `for` iteration frames that the built object keeps for them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ast/frame/vm_frame.h"
#include "core/ast/member/object_member.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/member_map.h"
#include "core/runtime/ordered_key_map.h"

namespace vyl::core::runtime {
class VmObjectLike;
}

namespace vyl::core::ast::expression::generator {

using member::ObjectMember;
using runtime::MemberKey;
using runtime::MemberMap;
using runtime::Ref;

class GeneratorMemberNode;

// The iteration frames saved with generated members, by member key: the extra storage of the
// dynamic object, listing or mapping that a generator body builds. Elements numbered on without
// a gap (the usual case: a `for` adding one element per iteration) are kept in a plain array,
// every other key in a map.
class GeneratorFrames final : public runtime::HeapObject {
 public:
  GeneratorFrames() : HeapObject(runtime::HeapKind::Internal) {}

  // Each key is put once (the members map has already refused a second one).
  void put(const MemberKey& key, Ref<VmFrame> frame);
  VmFrame* find(const MemberKey& key) const;
  size_t size() const { return dense_.size() + others_.size(); }

 private:
  int64_t denseStart_ = 0;
  std::vector<Ref<VmFrame>> dense_;  // the frames of the Int keys denseStart_, denseStart_ + 1, ...
  runtime::OrderedKeyMap<Ref<VmFrame>> others_;
};

// One evaluation of a generator body: the members in production order (the map becomes the
// new object's member map, without a copy), the saved frames, and the running element count
// that every element of the body, at any depth, takes its index from.
class ObjectData {
 public:
  // `literal`: the object literal whose evaluation this record serves.
  ObjectData(int32_t start, const VylNode& literal) : members_(MemberMap::create()), literal_(literal), length_(start) {}

  // Under the member's name.
  void addProperty(VmFrame& frame, const Ref<ObjectMember>& member, const GeneratorMemberNode& node);
  // Under the next element index; the count then grows by one.
  void addElement(VmFrame& frame, const Ref<ObjectMember>& member, const GeneratorMemberNode& node);
  // A key already produced by this body raises `node.duplicateDefinition`; when the node saves
  // frames, `frame` is kept under the key.
  void addMember(VmFrame& frame, const MemberKey& key, const Ref<ObjectMember>& member,
                 const GeneratorMemberNode& node);

  bool hasNoMembers() const { return members_->isEmpty(); }
  int32_t length() const { return length_; }
  const Ref<MemberMap>& members() const { return members_; }
  // Hands the saved frames to the object built from this record (nothing when none was saved).
  void storeGeneratorFrames(runtime::VmObjectLike& object);

  // The literal being evaluated. A body that amends a function's result runs, in a copy of its
  // literal, the very generators of the literal written in the source; errors that show where a
  // member was defined insert that frame under the root that runs this copy, found from here.
  const VylNode& literal() const { return literal_; }

  // The frame saved for the member that `frame` evaluates (its owner's extra storage under its
  // member key), or null when none was saved.
  static VmFrame* getGeneratorFrame(const VmFrame& frame);

 private:
  Ref<MemberMap> members_;
  Ref<GeneratorFrames> frames_;  // made when the first frame is saved
  const VylNode& literal_;
  int32_t length_;
};

}  // namespace vyl::core::ast::expression::generator
