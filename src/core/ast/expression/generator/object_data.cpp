// Collecting generated members and the frames saved with them.
#include "core/ast/expression/generator/object_data.h"

#include <typeinfo>

#include "core/ast/expression/generator/generator_member_node.h"
#include "core/runtime/vm_collection.h"
#include "core/runtime/vm_object_like.h"

namespace vyl::core::ast::expression::generator {

void GeneratorFrames::put(const MemberKey& key, Ref<VmFrame> frame) {
  if (key.isInt() && others_.empty()) {
    int64_t k = key.asInt();
    if (dense_.empty()) denseStart_ = k;
    // Offsets from the start are taken modulo 2^64, here and in `find`: keys may be any Int, and
    // the run may wrap from 9223372036854775807 to -9223372036854775808 without ambiguity.
    if (static_cast<uint64_t>(k) - static_cast<uint64_t>(denseStart_) == dense_.size()) {
      dense_.push_back(std::move(frame));
      return;
    }
  }
  others_.put(key, std::move(frame));
}

VmFrame* GeneratorFrames::find(const MemberKey& key) const {
  if (key.isInt()) {
    uint64_t i = static_cast<uint64_t>(key.asInt()) - static_cast<uint64_t>(denseStart_);
    if (i < dense_.size()) return dense_[static_cast<size_t>(i)].get();
  }
  const Ref<VmFrame>* f = others_.find(key);
  return f ? f->get() : nullptr;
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
    if (!frames_) frames_ = runtime::makeRef<GeneratorFrames>();
    frames_->put(key, Ref<VmFrame>(&frame));
  }
}

void ObjectData::storeGeneratorFrames(runtime::VmObjectLike& object) {
  if (frames_) object.setExtraStorage(frames_);
}

VmFrame* ObjectData::getGeneratorFrame(const VmFrame& frame) {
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
