// The `for` generator: walking each kind of iterable, the iteration frames, and restoring a
// generated member's loop bindings.
#include "core/ast/expression/generator/generator_for_node.h"

#include "core/ast/expression/generator/generator_member_nodes.h"
#include "core/ast/frame/frame_slot_nodes.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::generator {

using runtime::HeapKind;

namespace {
// How many iterations of a loop over a sequence run before it checks that the body's elements
// fit for the rest: few enough that their members take little memory.
constexpr int64_t kRoomCheckedAfter = 1 << 16;
}  // namespace

void copySlotMissing(const VylNode& node, int32_t slot) {
  throw node.exceptionBuilder().bug("A loop binding copied to or from a frame without its slot " +
                                    std::to_string(slot) + ".").build();
}

void copySlots(const VylNode& node, const VmFrame& source, VmFrame& target, const std::vector<int32_t>& slots) {
  for (int32_t slot : slots) {
    auto s = static_cast<uint32_t>(slot);
    if (s >= source.slotCount() || s >= target.slotCount()) [[unlikely]] copySlotMissing(node, slot);
    target.slot(s) = source.slot(s);
  }
}

namespace {

// `unknown`, or no type at all: the value is stored unchanged.
bool isUntyped(const type::TypeNode* t) { return dynamic_cast<const type::UnknownTypeNode*>(t) != nullptr; }

// The slots that a reused iteration frame empties: all but the copied outer bindings and the
// loop variables written before anything can read them. An untyped variable is stored without
// running any code, so the key's slot is written first; the value's slot is written before it
// is read when nothing runs ahead of it (no key, or an untyped one) and it runs no check itself
// (a constraint could name a variable whose slot it has not written yet, and reads null there).
std::vector<int32_t> slotsToEmpty(const FrameDescriptor& descriptor, const std::vector<int32_t>& copied,
                                  int32_t keySlot, int32_t valueSlot, bool keyUntyped, bool valueUntyped) {
  std::vector<bool> keep(static_cast<size_t>(descriptor.slotCount()));
  auto keepSlot = [&](int32_t slot) {
    if (slot >= 0 && slot < descriptor.slotCount()) keep[static_cast<size_t>(slot)] = true;
  };
  for (int32_t slot : copied) keepSlot(slot);
  if (keyUntyped) keepSlot(keySlot);
  if (valueUntyped && (keySlot < 0 || keyUntyped)) keepSlot(valueSlot);
  std::vector<int32_t> others;
  for (int32_t i = 0; i < descriptor.slotCount(); ++i)
    if (!keep[static_cast<size_t>(i)]) others.push_back(i);
  return others;
}

std::vector<int32_t> joinSlots(const std::vector<int32_t>& first, const std::vector<int32_t>& second) {
  std::vector<int32_t> joined;
  joined.reserve(first.size() + second.size());
  joined.insert(joined.end(), first.begin(), first.end());
  joined.insert(joined.end(), second.begin(), second.end());
  return joined;
}

}  // namespace

GeneratorForNode::GeneratorForNode(SourceSection section, FrameDescriptor generatorDescriptor,
                                   ExpressionNode* iterableNode, type::UnresolvedTypeNode* unresolvedKeyTypeNode,
                                   type::UnresolvedTypeNode* unresolvedValueTypeNode,
                                   std::vector<GeneratorMemberNode*> childNodes, type::TypeNode* keyTypeNode,
                                   type::TypeNode* valueTypeNode, int32_t keySlot, int32_t valueSlot,
                                   const std::vector<int32_t>& forGeneratorSlots,
                                   const std::vector<int32_t>& bindingSlots)
    : GeneratorMemberNode(std::move(section), false),
      generatorDescriptor_(std::move(generatorDescriptor)),
      iterableNode_(adopt(iterableNode)),
      unresolvedKeyTypeNode_(adopt(unresolvedKeyTypeNode)),
      unresolvedValueTypeNode_(adopt(unresolvedValueTypeNode)),
      childNodes_(std::move(childNodes)),
      keyTypeNode_(adopt(keyTypeNode)),
      valueTypeNode_(adopt(valueTypeNode)),
      slotsToCopy_(joinSlots(bindingSlots, forGeneratorSlots)),
      slotsToClear_(slotsToEmpty(generatorDescriptor_, slotsToCopy_, keySlot, valueSlot, isUntyped(keyTypeNode),
                                 isUntyped(valueTypeNode))),
      keySlot_(keySlot),
      valueSlot_(valueSlot),
      keyUntyped_(isUntyped(keyTypeNode)),
      valueUntyped_(isUntyped(valueTypeNode)) {
  for (GeneratorMemberNode* c : childNodes_) {
    adopt(c);
    if (dynamic_cast<GeneratorElementNode*>(c)) ++elementsPerIteration_;
  }
}

void GeneratorForNode::initialize(VmFrame& frame) {
  // The key is finished before the value's type is resolved; a failed resolution stays
  // unresolved and is tried again on the next execution.
  if (unresolvedKeyTypeNode_) {
    type::TypeNode* t = adopt(unresolvedKeyTypeNode_->execute(frame));
    t->initWriteSlotNode(keySlot_);
    generatorDescriptor_.setSlotKind(keySlot_, t->getFrameSlotKind());
    keyTypeNode_ = t;
    unresolvedKeyTypeNode_ = nullptr;
    keyUntyped_ = isUntyped(t);
  }
  if (unresolvedValueTypeNode_) {
    type::TypeNode* t = adopt(unresolvedValueTypeNode_->execute(frame));
    t->initWriteSlotNode(valueSlot_);
    generatorDescriptor_.setSlotKind(valueSlot_, t->getFrameSlotKind());
    valueTypeNode_ = t;
    unresolvedValueTypeNode_ = nullptr;
    valueUntyped_ = isUntyped(t);
  }
}

// The iterations of one execution: each gets a frame of its own, made from the outer frame's
// arguments. A frame that nothing kept (an object or function made in it) is cleared and used
// again, so a loop allocates one frame in all unless its body makes such values: the members it
// generates keep their bindings apart from the frame. While the iterations run, the loop is the
// record's current one, which those members take their bindings from.
class GeneratorForNode::Iteration {
 public:
  Iteration(GeneratorForNode& node, VmFrame& frame, const Value& parent, ObjectData& data)
      : node_(node),
        frame_(frame),
        parent_(parent),
        data_(data),
        loop_(node, frame, node.slotsToCopy_, node.generatorDescriptor_, node.keySlot_, node.valueSlot_),
        enclosingLoop_(data.currentLoop()) {
    data.setCurrentLoop(&loop_);
  }
  ~Iteration() { data_.setCurrentLoop(enclosingLoop_); }
  Iteration(const Iteration&) = delete;
  Iteration& operator=(const Iteration&) = delete;

  const ObjectData& data() const { return data_; }

  void run(const Value& key, const Value& value) {
    // An iteration may call no function (an element that only records its member), so a loop
    // over a long sequence checks for a time-out or a closed evaluator itself.
    runtime::Cancellation::checkEvery(steps_++);
    VmFrame& f = iterationFrame();
    if (node_.keyTypeNode_) bind(f, node_.keyTypeNode_, node_.keyUntyped_, node_.keySlot_, key);
    if (node_.valueTypeNode_) bind(f, node_.valueTypeNode_, node_.valueUntyped_, node_.valueSlot_, value);
    for (GeneratorMemberNode* child : node_.childNodes_) child->execute(f, parent_, data_);
  }

 private:
  // A frame in the state of a new one, with the outer bindings copied in. Nothing that runs in
  // an iteration frame writes the slots of the outer bindings (a `let` or a loop in the body
  // takes slots after them, and the frame that the loop runs in does not change while it
  // runs), so a reused frame still holds them; of the other slots it empties those that could
  // be read before this iteration writes them.
  VmFrame& iterationFrame() {
    if (current_ && current_->refCount() == 1) {
      for (int32_t slot : node_.slotsToClear_) current_->slot(static_cast<uint32_t>(slot)) = Value::null();
      for (uint32_t i = 0; i < current_->auxiliarySlotCount(); ++i) current_->auxiliarySlot(i) = Value::null();
      return *current_;
    }
    current_ = VmFrame::create(node_.generatorDescriptor_, frame_.arguments(), frame_.argumentCount());
    copySlots(node_, frame_, *current_, node_.slotsToCopy_);
    return *current_;
  }

  // A variable without a type takes the value as it is, as its type node would store it.
  static void bind(VmFrame& f, type::TypeNode* typeNode, bool untyped, int32_t slot, const Value& value) {
    if (untyped && static_cast<uint32_t>(slot) < f.slotCount()) [[likely]] {
      f.slot(static_cast<uint32_t>(slot)) = value;
    } else {
      typeNode->executeAndSet(f, value);
    }
  }

  GeneratorForNode& node_;
  VmFrame& frame_;
  const Value& parent_;
  ObjectData& data_;
  LoopBindings loop_;
  LoopBindings* enclosingLoop_;
  Ref<VmFrame> current_;
  int64_t steps_ = 0;
};

void GeneratorForNode::execute(VmFrame& frame, const Value& parent, ObjectData& data) {
  initialize(frame);
  Value iterable = iterableNode_->executeGeneric(frame);
  Iteration iteration(*this, frame, parent, data);
  executeWithIterable(iteration, iterable);
}

void GeneratorForNode::executeWithIterable(Iteration& iteration, const Value& iterable) {
  switch (kindOf(iterable)) {
    case HeapKind::Listing:
    case HeapKind::Mapping:
    case HeapKind::Dynamic:
      walkObject(iteration, iterable.as<runtime::VmObject>());
      return;
    case HeapKind::List: {
      int64_t index = 0;
      iterable.as<runtime::VmList>()->elements().forEach(
          [&](const Value& element) { iteration.run(Value::ofInt(index++), element); });
      return;
    }
    case HeapKind::Map: {
      runtime::VmMap::EntryIterator it = iterable.as<runtime::VmMap>()->iterator();
      while (it.hasNext()) {
        auto [key, value] = it.next();
        iteration.run(key, value);
      }
      return;
    }
    case HeapKind::Set: {
      int64_t index = 0;
      iterable.as<runtime::VmSet>()->elements().forEach(
          [&](const Value& element) { iteration.run(Value::ofInt(index++), element); });
      return;
    }
    case HeapKind::IntSeq: {
      // The sequence's own iterator stops on the last grid value without stepping past it.
      const runtime::VmIntSeq* seq = iterable.as<runtime::VmIntSeq>();
      runtime::VmIntSeq::SeqIterator it = seq->iterator();
      int64_t index = 0;
      for (; index < kRoomCheckedAfter && it.hasNext(); ++index)
        iteration.run(Value::ofInt(index), Value::ofInt(it.nextLong()));
      // A sequence is not held in memory, so it can ask for more iterations than an object
      // counts elements (IntSeq(0, 3000000000)), and walking them would fill memory long before
      // the count ran over. After a first stretch of the walk (whose own errors come first, as
      // they would), the elements that the body adds at every iteration must fit for the rest.
      if (elementsPerIteration_ > 0 && it.hasNext()) {
        const unsigned __int128 rest = seq->getLengthExact() - static_cast<unsigned __int128>(index);
        runtime::checkCollectionSize(static_cast<unsigned __int128>(iteration.data().length()) +
                                     elementsPerIteration_ * rest);
      }
      for (; it.hasNext(); ++index) iteration.run(Value::ofInt(index), Value::ofInt(it.nextLong()));
      return;
    }
    case HeapKind::Bytes: {
      std::span<const uint8_t> bytes = iterable.as<runtime::VmBytes>()->bytes();
      for (size_t i = 0; i < bytes.size(); ++i)
        iteration.run(Value::ofInt(static_cast<int64_t>(i)), Value::ofInt(bytes[i]));
      return;
    }
    default:
      cannotIterate(iterable);
  }
}

void GeneratorForNode::walkObject(Iteration& iteration, runtime::VmObject* object) {
  // Forcing first: a failing member fails the loop before its first iteration.
  object->forceAndIterateMemberValues([&](const MemberKey& key, ObjectMember* member, const Value& value) {
    if (member->getName()) {
      iteration.run(Value::ofString(Ref<runtime::VmString>(key.identifier()->nameString())), value);
    } else {
      iteration.run(key.value(), value);
    }
    return true;
  });
}

void GeneratorForNode::cannotIterate(const Value& iterable) const {
  runtime::VmExceptionBuilder b = exceptionBuilder();
  b.evalError("cannotIterateOverThisValue", {Value::ofHeap(runtime::VmUtils::getClass(iterable))})
      .withLocation(iterableNode_)
      .withProgramValue("Value", iterable);
  throw b.build();
}

// ---- restoring ----

RestoreForBindingsNode::RestoreForBindingsNode(ExpressionNode* child, const std::vector<int32_t>& bindingSlots,
                                               const std::vector<int32_t>& forGeneratorSlots)
    : ExpressionNode(child->getSourceSection()),
      child_(adopt(child)),
      slotsToCopy_(joinSlots(bindingSlots, forGeneratorSlots)) {}

Value RestoreForBindingsNode::executeGeneric(VmFrame& frame) {
  if (!slotsToCopy_.empty()) {
    const SavedBindings* saved = ObjectData::getGeneratorFrame(frame);
    if (!saved) [[unlikely]]
      throw exceptionBuilder().bug("A member generated by `for` has no saved iteration frame.").build();
    saved->restore(*this, frame, slotsToCopy_);
  }
  return child_->executeGeneric(frame);
}

}  // namespace vyl::core::ast::expression::generator
