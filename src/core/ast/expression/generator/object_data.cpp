// Collecting generated members and the loop bindings saved with them.
#include "core/ast/expression/generator/object_data.h"

#include <typeinfo>

#include "core/ast/expression/generator/generator_for_node.h"
#include "core/ast/expression/generator/generator_member_node.h"
#include "core/runtime/vm_collection.h"
#include "core/runtime/vm_object_like.h"

namespace vyl::core::ast::expression::generator {

void SavedBindings::restore(const VylNode& node, VmFrame& target, const std::vector<int32_t>& slots) const {
  const VmFrame& source = outer->frame();
  const int32_t keySlot = outer->keySlot();
  const int32_t valueSlot = outer->valueSlot();
  for (int32_t slot : slots) {
    auto s = static_cast<uint32_t>(slot);
    if (s >= target.slotCount()) [[unlikely]] copySlotMissing(node, slot);
    if (slot == keySlot) {
      target.slot(s) = key;
    } else if (slot == valueSlot) {
      target.slot(s) = value;
    } else {
      if (s >= source.slotCount()) [[unlikely]] copySlotMissing(node, slot);
      target.slot(s) = source.slot(s);
    }
  }
}

const Value& LoopBindings::ownSlot(const VmFrame& iterationFrame, int32_t slot) const {
  if (static_cast<uint32_t>(slot) >= iterationFrame.slotCount()) [[unlikely]] copySlotMissing(node_, slot);
  return iterationFrame.slot(static_cast<uint32_t>(slot));
}

SavedBindings LoopBindings::save(const VmFrame& iterationFrame) {
  // The outer bindings are copied once for all iterations: the frame that the loop runs in does
  // not change while the loop runs, and the iterations copy from it the same values each time.
  if (!outer_) {
    Ref<VmFrame> copy = VmFrame::create(descriptor_, nullptr, 0);
    copySlots(node_, frame_, *copy, slots_);
    outer_ = runtime::makeRef<OuterBindings>(std::move(copy), keySlot_, valueSlot_);
  }
  SavedBindings b;
  b.outer = outer_;
  if (keySlot_ >= 0) b.key = ownSlot(iterationFrame, keySlot_);
  if (valueSlot_ >= 0) b.value = ownSlot(iterationFrame, valueSlot_);
  return b;
}

void GeneratorFrames::put(const MemberKey& key, SavedBindings bindings) {
  if (key.isInt() && others_.empty()) {
    int64_t k = key.asInt();
    if (denseSize_ == 0) denseStart_ = k;
    // Offsets from the start are taken modulo 2^64, here and in `find`: keys may be any Int, and
    // the run may wrap from 9223372036854775807 to -9223372036854775808 without ambiguity.
    if (static_cast<uint64_t>(k) - static_cast<uint64_t>(denseStart_) == denseSize_) {
      if (dense_.empty() || dense_.back().size() == kRunLength) {
        dense_.emplace_back();
        if (dense_.size() > 1) dense_.back().reserve(kRunLength);
      }
      dense_.back().push_back(std::move(bindings));
      ++denseSize_;
      return;
    }
  }
  others_.put(key, std::move(bindings));
}

const SavedBindings* GeneratorFrames::find(const MemberKey& key) const {
  if (key.isInt()) {
    uint64_t i = static_cast<uint64_t>(key.asInt()) - static_cast<uint64_t>(denseStart_);
    if (i < denseSize_) return &dense_[static_cast<size_t>(i >> kRunShift)][static_cast<size_t>(i & (kRunLength - 1))];
  }
  return others_.find(key);
}

void ObjectData::addProperty(VmFrame& frame, const Ref<ObjectMember>& member, const GeneratorMemberNode& node) {
  addMember(frame, MemberKey(member->getName()), member, node);
}

void ObjectData::addElement(VmFrame& frame, const Ref<ObjectMember>& member, const GeneratorMemberNode& node) {
  runtime::checkCollectionSize(static_cast<int64_t>(length_) + 1);  // the element count is 32-bit
  addMember(frame, MemberKey::element(length_), member, node);
  ++length_;
}

void ObjectData::addMember(VmFrame& frame, const MemberKey& key, const Ref<ObjectMember>& member,
                           const GeneratorMemberNode& node) {
  // The insert is the duplicate test; a failed record is dropped with its map.
  if (!members_->put(key, member)) [[unlikely]]
    throw node.duplicateDefinition(key, *member, *this);
  if (node.isFrameStored()) {
    // Only the members of a `for` body save their bindings, and a `for` sets its loop for them.
    if (!currentLoop_) [[unlikely]]
      throw node.exceptionBuilder().bug("A member that keeps loop bindings was generated outside a loop.").build();
    if (!frames_) frames_ = runtime::makeRef<GeneratorFrames>();
    frames_->put(key, currentLoop_->save(frame));
  }
}

void ObjectData::storeGeneratorFrames(runtime::VmObjectLike& object) {
  if (frames_) object.setExtraStorage(frames_);
}

const SavedBindings* ObjectData::getGeneratorFrame(const VmFrame& frame) {
  if (frame.argumentCount() < 3) return nullptr;
  runtime::VmObjectLike* owner = runtime::asObjectLike(frame.argument(1));
  if (!owner) return nullptr;
  // `GeneratorFrames` is final: its exact type says as much as a cast would, at a fraction of
  // the cost on every read of a member that a `for` made.
  runtime::HeapObject* storage = owner->getExtraStorage();
  if (!storage || typeid(*storage) != typeid(GeneratorFrames)) return nullptr;
  return static_cast<GeneratorFrames*>(storage)->find(MemberKey(frame.argument(2)));
}

}  // namespace vyl::core::ast::expression::generator
