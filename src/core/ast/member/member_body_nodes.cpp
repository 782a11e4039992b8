// Untyped, shared, default and delegating member bodies.
#include "core/ast/member/member_body_nodes.h"

#include "core/ast/expression_node_wrapper.h"

#include "core/ast/member/typed_property_nodes.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::member {

using runtime::VmObjectLike;
using runtime::VmUtils;

// The base is built first, so the section is read from `member` before the reference is moved into
// `member_`.
RegularMemberNode::RegularMemberNode(FrameDescriptor descriptor, runtime::Ref<Member> member, ExpressionNode* bodyNode)
    : MemberNode(member->getSourceSection(), bodyNode), member_(std::move(member)) {
  frameDescriptor() = std::move(descriptor);
}

SharedMemberNode::SharedMemberNode(FrameDescriptor descriptor, SourceSection section, SourceSection headerSection,
                                   std::string qualifiedName, ExpressionNode* bodyNode)
    : MemberNode(std::move(section), bodyNode),
      headerSection_(std::move(headerSection)),
      qualifiedName_(std::move(qualifiedName)) {
  frameDescriptor() = std::move(descriptor);
}

// Only one wrapper layer is looked through: a default body under two nested wrappers answers
// false. A null `body` also answers false, since both casts give null.
bool DefaultPropertyBodyNode::isDefaultBody(ExpressionNode* body) {
  if (auto* wrapper = dynamic_cast<ExpressionNodeWrapper*>(body)) body = wrapper->getDelegateNode();
  return dynamic_cast<DefaultPropertyBodyNode*>(body) != nullptr;
}

// The declared type's default wins. With no type node, or a type whose default is absent, the read
// ends in the undefined-value error, which also receives the object being read.
Value DefaultPropertyBodyNode::executeGeneric(VmFrame& frame) {
  if (typeNode_) {
    Value defaultValue = typeNode_->getDefaultValue(frame);
    if (defaultValue.isPresent()) return defaultValue;
  }
  throw exceptionBuilder().undefinedPropertyValue(propertyName_, frame.receiver()).build();
}

namespace {

// Fetches the object that both object-delegating bodies read from. Extra storage holding anything
// else is an internal error, raised at `node`, the delegating body.
VmObjectLike* objectInExtraStorage(const ExpressionNode& node, VmObjectLike* owner) {
  runtime::HeapObject* stored = owner->getExtraStorage();
  Value v = Value::ofHeap(stored);
  if (auto* o = runtime::asObjectLike(v)) return o;
  throw node.exceptionBuilder().bug("Extra storage does not hold an object.").build();
}

}  // namespace

Value DelegateToExtraStorageObjNode::executeGeneric(VmFrame& frame) {
  VmObjectLike* owner = VmUtils::getOwner(frame);
  return VmUtils::readMember(objectInExtraStorage(*this, owner), VmUtils::getMemberKey(frame));
}

Value DelegateToExtraStorageObjOrParentNode::executeGeneric(VmFrame& frame) {
  VmObjectLike* owner = VmUtils::getOwner(frame);
  runtime::MemberKey key = VmUtils::getMemberKey(frame);
  // The `OrNull` read reports a missing member as an absent value, which lets the lookup go on to
  // the parent.
  Value v = VmUtils::readMemberOrNull(objectInExtraStorage(*this, owner), key);
  if (v.isPresent()) return v;
  // The search goes on at the parent, not at the owner, whose member of this key is the one being
  // computed here.
  return VmUtils::readMember(owner->getParent(), key);
}

Value DelegateToExtraStorageMapOrParentNode::executeGeneric(VmFrame& frame) {
  VmObjectLike* owner = VmUtils::getOwner(frame);
  runtime::MemberKey key = VmUtils::getMemberKey(frame);
  auto* map = Value::ofHeap(owner->getExtraStorage()).dyn<runtime::VmMap>();
  if (!map) throw exceptionBuilder().bug("Extra storage does not hold a Map.").build();
  // A property is found under its name's text; any other key under itself.
  Value lookupKey = key.isProperty() ? Value::ofHeap(key.identifier()->nameString()) : key.value();
  // Property `foo` and an entry keyed by the string "foo" both look up the text "foo", so they
  // find the same map entry.
  Value v = map->getOrNull(lookupKey);
  if (v.isPresent()) return v;
  // The parent is asked with the original key, not `lookupKey`, so a property is still read as a
  // property there.
  return VmUtils::readMember(owner->getParent(), key);
}

}  // namespace vyl::core::ast::member
