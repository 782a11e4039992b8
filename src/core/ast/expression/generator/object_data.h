// `ObjectData`: the members that one evaluation of a generator body collects, and
// `GeneratorFrames`, the `for` loop bindings that the built object keeps for them.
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

// The bindings from outside a loop (parameters, `let`s, the enclosing loops' variables), in the
// slots of a frame that nothing writes once made, as one execution of the loop saw them, with
// the slots of the loop's own variables: shared by every member that the execution generates.
class OuterBindings final : public runtime::HeapObject {
 public:
  OuterBindings(Ref<VmFrame> frame, int32_t keySlot, int32_t valueSlot)
      : HeapObject(runtime::HeapKind::Internal), frame_(std::move(frame)), keySlot_(keySlot), valueSlot_(valueSlot) {}
  const VmFrame& frame() const { return *frame_; }
  int32_t keySlot() const { return keySlot_; }  // -1: no key variable
  int32_t valueSlot() const { return valueSlot_; }

 private:
  Ref<VmFrame> frame_;
  int32_t keySlot_;
  int32_t valueSlot_;
};

// The loop bindings that a member generated in a `for` body keeps for its value, read when the
// member is evaluated: the outer bindings of its loop's execution, shared, and its iteration's
// key and value. A member thus costs a few words here, however many bindings are in scope.
struct SavedBindings {
  Ref<OuterBindings> outer;
  Value key;    // absent without a key variable
  Value value;  // absent when the value variable is `_`

  // Copies `slots` into the same slots of `target`: the loop's own from this record, the others
  // from the shared frame. A slot that a frame lacks is an internal error of `node`.
  void restore(const VylNode& node, VmFrame& target, const std::vector<int32_t>& slots) const;
};

// The execution of a `for` whose body is running, as the members it generates see it: what they
// keep of their bindings is taken from here.
class LoopBindings {
 public:
  // `frame`: the frame that the loop runs in; `slots`: those of its bindings from outside the
  // loop; `descriptor`: that of its iteration frames, whose slots hold them.
  LoopBindings(const VylNode& node, const VmFrame& frame, const std::vector<int32_t>& slots,
               const FrameDescriptor& descriptor, int32_t keySlot, int32_t valueSlot)
      : node_(node), frame_(frame), slots_(slots), descriptor_(descriptor), keySlot_(keySlot), valueSlot_(valueSlot) {}

  // The bindings of the current iteration, whose frame is `iterationFrame`.
  SavedBindings save(const VmFrame& iterationFrame);

 private:
  const Value& ownSlot(const VmFrame& iterationFrame, int32_t slot) const;

  const VylNode& node_;
  const VmFrame& frame_;
  const std::vector<int32_t>& slots_;
  const FrameDescriptor& descriptor_;
  int32_t keySlot_;
  int32_t valueSlot_;
  Ref<OuterBindings> outer_;  // made for the first member that keeps its bindings
};

// The saved bindings of generated members, by member key: the extra storage of the dynamic
// object, listing or mapping that a generator body builds. Elements numbered on without a gap
// (the usual case: a `for` adding one element per iteration) are kept in runs of 4,096: only
// the first grows, and moves, as it fills, so the bindings of a long object are never copied
// whole and no more than one run's room stays unused; every other key is kept in a map.
class GeneratorFrames final : public runtime::HeapObject {
 public:
  GeneratorFrames() : HeapObject(runtime::HeapKind::Internal) {}

  // Each key is put once (the members map has already refused a second one).
  void put(const MemberKey& key, SavedBindings bindings);
  const SavedBindings* find(const MemberKey& key) const;
  size_t size() const { return denseSize_ + others_.size(); }

 private:
  static constexpr size_t kRunShift = 12;
  static constexpr size_t kRunLength = size_t{1} << kRunShift;

  int64_t denseStart_ = 0;
  size_t denseSize_ = 0;
  // The bindings of the Int keys denseStart_, denseStart_ + 1, ..., kRunLength to a run; the
  // first run grows as it fills, the later ones are reserved whole.
  std::vector<std::vector<SavedBindings>> dense_;
  runtime::OrderedKeyMap<SavedBindings> others_;
};

// One evaluation of a generator body: the members in production order (the map becomes the
// new object's member map, without a copy), the saved loop bindings, and the running element
// count that every element of the body, at any depth, takes its index from.
class ObjectData {
 public:
  // `literal`: the object literal whose evaluation this record serves.
  ObjectData(int32_t start, const VylNode& literal) : members_(MemberMap::create()), literal_(literal), length_(start) {}

  // Under the member's name.
  void addProperty(VmFrame& frame, const Ref<ObjectMember>& member, const GeneratorMemberNode& node);
  // Under the next element index; the count then grows by one.
  void addElement(VmFrame& frame, const Ref<ObjectMember>& member, const GeneratorMemberNode& node);
  // A key already produced by this body raises `node.duplicateDefinition`; when the node saves
  // frames, the bindings of the running loop's iteration (whose frame `frame` is) are kept under
  // the key.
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

  // The loop whose body is running, or null; a `for` sets it for its iterations and puts the
  // one around it back when done.
  LoopBindings* currentLoop() const { return currentLoop_; }
  void setCurrentLoop(LoopBindings* loop) { currentLoop_ = loop; }

  // The bindings saved for the member that `frame` evaluates (its owner's extra storage under
  // its member key), or null when none were saved.
  static const SavedBindings* getGeneratorFrame(const VmFrame& frame);

 private:
  Ref<MemberMap> members_;
  Ref<GeneratorFrames> frames_;  // made when the first frame is saved
  const VylNode& literal_;
  LoopBindings* currentLoop_ = nullptr;
  int32_t length_;
};

}  // namespace vyl::core::ast::expression::generator
