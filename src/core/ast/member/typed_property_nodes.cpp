// Property type checks and typed property bodies.
#include "core/ast/member/typed_property_nodes.h"

#include "core/ast/member/class_member.h"
#include "core/ast/node_arena.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_object_like.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::ast::member {

using runtime::VmUtils;

namespace {

// Whether `value` passes the declared type unchanged, known without running the check: most
// property values do, and they then need no call (and no frame) for it.
inline bool passesAtOnce(const PropertyTypeNode* check, const Value& value) {
  return check->typeNode()->quickCheck(value) == type::TypeNode::QuickAnswer::Pass;
}

}  // namespace

PropertyTypeNode::PropertyTypeNode(FrameDescriptor descriptor, std::string qualifiedPropertyName,
                                   type::TypeNode* typeNode)
    : VylRootNode(typeNode->getSourceSection(), std::move(descriptor)),
      qualifiedPropertyName_(std::move(qualifiedPropertyName)),
      typeNode_(adopt(typeNode)) {}

Value PropertyTypeNode::executeImpl(VmFrame& frame) {
  if (frame.argumentCount() < 3) throw exceptionBuilder().bug("Property type check called without a value.").build();
  return typeNode_->execute(frame, frame.argument(2));
}

Value PropertyTypeNode::getDefaultValue(VmFrame& frame) {
  if (defaultValueInitialized_) return defaultValue_;
  defaultValue_ = typeNode_->createDefaultValue(frame, typeNode_->getSourceSection(), qualifiedPropertyName_);
  // A type that contains the `module` type of an open module gets its default anew each time.
  if (typeNode_->isFinalType()) defaultValueInitialized_ = true;
  return defaultValue_;
}

Value PropertyTypeNode::getMirror(PropertyTypeNode* node) {
  if (node) return node->typeNode_->getMirror();
  return makeNode<type::UnknownTypeNode>()->getMirror();
}

Value TypedPropertyNode::executeImpl(VmFrame& frame) {
  Value value = bodyNode_->executeGeneric(frame);
  if (!VmUtils::shouldRunTypeCheck(frame) || passesAtOnce(typeNode_, value)) return value;
  Value args[3] = {frame.receiver(), frame.owner(), std::move(value)};
  return callRootMoving(typeNode_, args, 3, this);
}

bool TypedPropertyNode::readsOnlyTheReceiver() const {
  auto* external = dynamic_cast<const stdlib::ExternalPropertyNode*>(bodyNode_);
  return external && external->readsOnlyTheReceiver();
}

Value TypedPropertyNode::readWithoutFrame(const Value& receiver, const Value& owner, const VylNode* callSite) {
  // The steps of `callRootMoving` and of `executeImpl` on a frame of [receiver, owner, key]: a
  // key read checks the type, and the body reads nothing of the frame but the receiver.
  try {
    runtime::StackGuard::check();
    runtime::Cancellation::check();
    return executeAsBody([&] {
      Value value = static_cast<stdlib::ExternalPropertyNode*>(bodyNode_)->executeOnReceiver(receiver);
      if (passesAtOnce(typeNode_, value)) return value;
      Value args[3] = {receiver, owner, std::move(value)};
      return callRootMoving(typeNode_, args, 3, this);
    });
  } catch (runtime::VmException& e) {
    e.passCallNode(callSite);
    throw;
  }
}

ClassProperty* TypeCheckedPropertyNode::propertyOf(runtime::VmClass* clazz, bool cacheable) {
  for (int i = 0; i < cacheSize_; ++i)
    if (cache_[i].clazz.get() == clazz) return cache_[i].property;
  ClassProperty* property = clazz->getProperty(member_->getName());
  if (cacheable && cacheSize_ < 3) cache_[cacheSize_++] = CacheEntry{runtime::Ref<runtime::VmClass>(clazz), property};
  return property;
}

Value TypeCheckedPropertyNode::executeImpl(VmFrame& frame) {
  const Value& ownerValue = frame.owner();
  if (ownerValue.isKind(runtime::HeapKind::Dynamic)) return bodyNode_->executeGeneric(frame);
  runtime::VmObjectLike* owner = VmUtils::getOwner(frame);
  Value value = bodyNode_->executeGeneric(frame);
  if (!VmUtils::shouldRunTypeCheck(frame)) return value;
  runtime::VmClass* clazz = owner->getVmClass();
  // An owner whose class does not declare the property is left unchecked: object bodies only
  // define properties that the owner's class declares, so this is a class still being built.
  ClassProperty* property = clazz ? propertyOf(clazz, ownerValue.isKind(runtime::HeapKind::Typed)) : nullptr;
  if (!property || !property->hasTypeNode() || passesAtOnce(property->typeNode(), value)) return value;
  Value args[3] = {frame.receiver(), Value::ofHeap(property->getOwner()), std::move(value)};
  return callRootMoving(property->getTypeCheckCallTarget(), args, 3, this);
}

type::TypeNode* LocalTypedPropertyNode::resolve(VmFrame& frame) {
  if (!typeNode_) {
    typeNode_ = adopt(unresolvedTypeNode_->execute(frame));
    unresolvedTypeNode_ = nullptr;
  }
  return typeNode_;
}

Value LocalTypedPropertyNode::executeImpl(VmFrame& frame) {
  type::TypeNode* typeNode = resolve(frame);
  Value value = bodyNode_->executeGeneric(frame);
  return typeNode->execute(frame, value);
}

Value LocalTypedPropertyNode::getDefaultValue(VmFrame& frame) {
  if (defaultValueInitialized_) return defaultValue_;
  // Asked from inside the property (the parent of a `new` there): the annotation resolves in
  // that frame if the body has not resolved it yet.
  type::TypeNode* typeNode = resolve(frame);
  defaultValue_ = typeNode->createDefaultValue(frame, member_->getHeaderSection(), member_->getQualifiedName());
  // As for class properties: a default that depends on where it is made (the `module` type of an
  // open module, a `Mixin` checking against constraints) is made anew each time.
  if (typeNode->isFinalType()) defaultValueInitialized_ = true;
  return defaultValue_;
}

}  // namespace vyl::core::ast::member
