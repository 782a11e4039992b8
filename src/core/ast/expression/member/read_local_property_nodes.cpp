// Local, ambiguous-locality and super reads.
#include "core/ast/expression/member/read_local_property_nodes.h"

#include "core/ast/expression/member/read_property_node.h"
#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/ast/member/object_member.h"
#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::member {

using ast::member::ObjectMember;
using runtime::MemberKey;
using runtime::VmObject;
using runtime::VmObjectLike;
using runtime::VmUtils;

namespace {

// The owner of the frame, with function owners replaced by the owner they were made in, so that
// `super` inside a lambda means the parents of the object around it.
VmObjectLike* superOwner(const VylNode& node, VmFrame& frame) {
  VmObjectLike* owner = VmUtils::getOwnerOrNull(frame);
  while (owner && owner->heapKind() == runtime::HeapKind::Function) owner = owner->getEnclosingOwner();
  if (!owner) throw node.exceptionBuilder().bug("A `super` read without an owner object.").build();
  return owner;
}

Value emptyDynamic(const VylNode& node) {
  runtime::BaseModule* base = runtime::BaseModule::current();
  if (!base) throw node.exceptionBuilder().bug("The base module is not loaded.").build();
  return Value::ofHeap(base->getEmptyDynamic());
}

// Whether the receiver's cache may hold the value of `member` as `owner` defines it. The cache
// holds one value per definition, but one literal evaluated several times (a function that
// amends its argument, applied to its own result) puts the same definition on several levels
// of one chain, each with a frame of its own: only the level nearest the receiver may cache.
bool cachesForReceiver(VmObjectLike* receiver, VmObjectLike* owner, const MemberKey& name, ObjectMember* member) {
  for (VmObjectLike* o = receiver; o; o = o->getParent()) {
    if (o == owner) return true;
    if (o->getMember(name) == member) return false;
  }
  return true;
}

}  // namespace

ObjectMember* ReadLocalPropertyNode::getProperty(VmFrame& declaring, VmObjectLike* owner) {
  if (property_) return property_;
  ObjectMember* member = owner->getMember(MemberKey(name_));
  if (!member) {
    // The object the read runs for has no such local: a `when` branch that its condition did
    // not pick, or an annotation of a class member, which sees the class's names but runs in an
    // annotation object, with no instance of the class. The name is not there, as for any name
    // a body does not declare.
    VmObjectLike* receiver = runtime::asObjectLike(declaring.receiver());
    if (receiver) {
      runtime::VmExceptionBuilder b = exceptionBuilder();
      b.cannotFindProperty(receiver, name_, true, true);
      throw b.build();
    }
    throw exceptionBuilder().bug("Couldn't find local variable `" + name_->toString() + "`.").build();
  }
  if (needsConst_ && !member->isConst())
    throw exceptionBuilder().evalError("propertyMustBeConst", {name_}).build();
  if (!perOwner_) property_ = member;
  return member;
}

Value ReadLocalPropertyNode::executeGeneric(VmFrame& frame) {
  VmFrame* declaring = VmUtils::getFrame(&frame, levelsUp_);
  VmObjectLike* owner = runtime::asObjectLike(declaring->owner());
  if (!owner) throw exceptionBuilder().bug("A local read found no owner in its frame.").build();
  ObjectMember* member = getProperty(*declaring, owner);
  if (member->hasConstantValue()) return member->getConstantValue();
  VmObjectLike* receiver = runtime::asObjectLike(declaring->receiver());
  if (!receiver) throw exceptionBuilder().bug("A local read found no receiver object in its frame.").build();
  MemberKey cacheKey = MemberKey::localValue(member);
  const bool cache = receiver == owner || cachesForReceiver(receiver, owner, MemberKey(name_), member);
  if (cache) {
    Value cached = receiver->getCachedValue(cacheKey);
    if (cached.isPresent()) return cached;
  }
  Value args[3] = {declaring->receiver(), declaring->owner(), MemberKey(member->getName()).toValue()};
  Value result = callRootMoving(member->getCallTarget(), args, 3, this);
  if (cache) receiver->setCachedValue(cacheKey, result);
  return result;
}

ReadPropertyNode* ReadAmbiguousLocalityPropertyNode::getReadPropertyNode() {
  if (!readPropertyNode_) {
    ExpressionNode* receiver = levelsUp_ == 0
                                   ? static_cast<ExpressionNode*>(makeNode<primary::GetReceiverNode>())
                                   : makeNode<primary::GetEnclosingReceiverNode>(SourceSection::unavailable(), levelsUp_);
    readPropertyNode_ = adopt(makeNode<ReadPropertyNode>(ownSourceSection(), name_, MemberLookupMode::IMPLICIT_LEXICAL,
                                                         needsConst_, receiver));
  }
  return readPropertyNode_;
}

ReadLocalPropertyNode* ReadAmbiguousLocalityPropertyNode::getReadLocalPropertyNode() {
  if (!readLocalPropertyNode_) {
    readLocalPropertyNode_ = adopt(makeNode<ReadLocalPropertyNode>(
        ownSourceSection(), runtime::Identifier::property(name_->name(), true), levelsUp_, needsConst_, perOwner_));
  }
  return readLocalPropertyNode_;
}

ExpressionNode* ReadAmbiguousLocalityPropertyNode::getUnderlying(VmFrame& frame) {
  // The object whose body declares the name decides, not the receiver: an object that amends it
  // declares neither form itself, and the choice, made once, must not depend on which object
  // happens to be read first.
  VmObjectLike* owner = runtime::asObjectLike(VmUtils::getFrame(&frame, levelsUp_)->owner());
  if (owner && owner->hasMember(MemberKey(name_))) return getReadPropertyNode();
  return getReadLocalPropertyNode();
}

Value ReadAmbiguousLocalityPropertyNode::executeGeneric(VmFrame& frame) {
  ExpressionNode* underlying = getUnderlying(frame);
  if (parent() && !perOwner_) replace(underlying);
  return underlying->executeGeneric(frame);
}

Value ReadSuperPropertyNode::executeGeneric(VmFrame& frame) {
  VmObjectLike* owner = superOwner(*this, frame);
  MemberKey key(propertyName_);
  // A name's hash serves every level; each level's filter rejects most of them without a probe.
  const uint32_t hash = key.cheapHash();
  for (VmObject* o = owner->getParent(); o; o = o->parentObject()) {
    ObjectMember* member = o->memberMap()->get(key, hash);
    if (!member) continue;
    if (needsConst_ && !member->isConst())
      throw exceptionBuilder().evalError("propertyMustBeConst", {propertyName_}).build();
    if (member->hasConstantValue()) return member->getConstantValue();
    Value args[4] = {frame.receiver(), o->self(), key.toValue(), VmUtils::noTypeCheckMarker()};
    return callRootMoving(member->getCallTarget(), args, 4, this);
  }
  return emptyDynamic(*this);
}

ReadSuperEntryNode::ReadSuperEntryNode(SourceSection section, ExpressionNode* keyNode)
    : ExpressionNode(std::move(section)),
      keyNode_(adopt(keyNode)),
      applyLambdaNode_(adopt(makeNode<lambda::ApplyVmFunction1Node>())) {}

Value ReadSuperEntryNode::executeGeneric(VmFrame& frame) {
  Value keyValue = keyNode_->executeGeneric(frame);
  MemberKey key(keyValue);
  VmObjectLike* owner = superOwner(*this, frame);
  for (VmObject* o = owner->getParent(); o; o = o->getParent()) {
    ObjectMember* member = o->getMember(key);
    if (!member) continue;
    if (member->hasConstantValue()) return member->getConstantValue();
    Value args[4] = {frame.receiver(), o->self(), key.toValue(), VmUtils::noTypeCheckMarker()};
    return callRootMoving(member->getCallTarget(), args, 4, this);
  }
  // No parent defines the key: the receiver's `default` function computes it. A receiver that
  // has no `default` (a typed object) or whose `default` is not a function cannot give a value.
  VmObjectLike* receiver = runtime::asObjectLike(frame.receiver());
  Value defaultFunction =
      receiver ? VmUtils::readMemberOrNull(receiver, MemberKey(runtime::Identifier::DEFAULT), true, this) : Value();
  auto* function = defaultFunction.dyn<runtime::VmFunction>();
  if (!function) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    if (receiver && defaultFunction.isAbsent()) {
      b.cannotFindProperty(receiver, runtime::Identifier::DEFAULT, true, false);
    } else {
      b.typeMismatch(defaultFunction.isAbsent() ? Value::null() : defaultFunction,
                     runtime::baseClass(runtime::BaseModule::ClassId::Function1));
    }
    throw b.build();
  }
  return applyLambdaNode_->execute(function, keyValue);
}

}  // namespace vyl::core::ast::expression::member
