// Objects assembled from native values.
#include "core/runtime/vm_object_builder.h"

#include "core/ast/member/member_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_collection.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::runtime {

namespace {
// Yields the class's prototype, which the `to...` methods pass on as the parent of the new object.
// Before the base module's classes are loaded there is no class to ask, and the call ends in an
// internal error.
Ref<VmObject> prototypeOf(BaseModule::ClassId id) {
  VmClass* c = baseClass(id);
  if (!c) throw VmExceptionBuilder().bug("The base module's classes are not loaded.").build();
  return Ref<VmObject>(c->prototype());
}
}  // namespace

VmObjectBuilder& VmObjectBuilder::addElement(Value value) {
  // The sum is formed in 64 bits, so a full count cannot overflow before it is checked, and a
  // refusal comes before the map or the count changes. With two elements present, 3 is checked,
  // the new one goes under index 2 and the count becomes 3.
  checkCollectionSize(static_cast<int64_t>(elementCount_) + 1);  // the element count is 32-bit
  members_->put(MemberKey::element(elementCount_), VmUtils::createSyntheticObjectElement("", std::move(value)));
  ++elementCount_;
  return *this;
}

// Entries leave `elementCount_` alone, so they do not shift the index of the next element.
VmObjectBuilder& VmObjectBuilder::addEntry(Value key, Value value) {
  members_->put(MemberKey::entry(key), VmUtils::createSyntheticObjectEntry("", std::move(value)));
  return *this;
}

VmObjectBuilder& VmObjectBuilder::addEntry(Value key, ast::member::MemberNode* sharedNode) {
  // The entries take the shared body's name, which their frames show (the member a glob
  // expression stands in): an error located at one of them names it too.
  Ref<ast::member::ObjectMember> m = ast::member::ObjectMember::create(
      sharedNode->getSourceSection(), sharedNode->getHeaderSection(), ast::member::VmModifier::ENTRY, nullptr,
      sharedNode->getName());
  // Each entry gets its own `ObjectMember`, while the node that computes the value is the same for
  // every call given `sharedNode`.
  m->initMemberNode(sharedNode);
  members_->put(MemberKey::entry(key), std::move(m));
  return *this;
}

VmObjectBuilder& VmObjectBuilder::addProperty(const Identifier* name, Value value) {
  members_->put(MemberKey(name), VmUtils::createSyntheticObjectProperty(name, "", std::move(value)));
  return *this;
}

Ref<VmDynamic> VmObjectBuilder::toDynamic() {
  // The builder keeps its reference to the map, so a member added after this call would also show
  // up in the object made here.
  return VmDynamic::create(VmUtils::createEmptyMaterializedFrame(), prototypeOf(BaseModule::ClassId::Dynamic),
                           members_, elementCount_);
}

Ref<VmListing> VmObjectBuilder::toListing() {
  return VmListing::create(VmUtils::createEmptyMaterializedFrame(), prototypeOf(BaseModule::ClassId::Listing),
                           members_, elementCount_);
}

Ref<VmMapping> VmObjectBuilder::toMapping() {
  // No element count is passed on here, unlike for a listing or a dynamic object.
  return VmMapping::create(VmUtils::createEmptyMaterializedFrame(), prototypeOf(BaseModule::ClassId::Mapping),
                           members_);
}

Ref<VmTyped> VmObjectBuilder::toTyped(VmClass* clazz) {
  // The class must not be null: its prototype becomes the parent and is taken to be a typed
  // object.
  return VmTyped::create(VmUtils::createEmptyMaterializedFrame(), Ref<VmTyped>(clazz->prototype()),
                         Ref<VmClass>(clazz), members_);
}

}  // namespace vyl::core::runtime
