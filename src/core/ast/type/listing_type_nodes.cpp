// Listing and mapping checks: the class test, checked views, the eager walk and the defaults.
#include "core/ast/type/listing_type_nodes.h"

#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/object_member.h"
#include "core/ast/member/vm_modifier.h"
#include "core/ast/node_arena.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/ast/type/trivial_type_nodes.h"
#include "core/runtime/base_module.h"
#include "core/runtime/member_map.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::type {

using Id = runtime::BaseModule::ClassId;
using runtime::MemberKey;
using runtime::Ref;
using runtime::VmListing;
using runtime::VmMapping;

const VylRootNode* enclosingRoot(const VylNode* node) {
  for (const VylNode* n = node; n; n = n->parent())
    if (auto* root = dynamic_cast<const VylRootNode*>(n)) return root;
  return nullptr;
}

namespace {

// The root node whose frame the checks of `node` run in. The element type of a listing or mapping
// type is run by that type's cast root, which checks the members read through its views (the
// element type stays the listing or mapping type's child in the tree, where the uses of type
// aliases around it are found); any other type node by the root that holds it.
const VylRootNode* checkingRoot(const VylNode* node) {
  const VylNode* below = nullptr;
  for (const VylNode* n = node; n; below = n, n = n->parent()) {
    if (auto* root = dynamic_cast<const VylRootNode*>(n)) return root;
    auto* holder = dynamic_cast<const ListingOrMappingTypeNode*>(n);
    if (holder && below && below == holder->valueTypeNode() && holder->madeValueTypeCastNode()) {
      return holder->madeValueTypeCastNode();
    }
  }
  return nullptr;
}

}  // namespace

member::ListingOrMappingTypeCastNode* ListingOrMappingTypeNode::getValueTypeCastNode() {
  if (!valueTypeCastNode_) {
    const VylRootNode* root = enclosingRoot(this);
    valueTypeCastNode_ = makeNode<member::ListingOrMappingTypeCastNode>(valueTypeNode_, root ? root->getName() : "");
    adopt(valueTypeNode_);  // the cast node holds the element type; it stays this node's child
  }
  return valueTypeCastNode_;
}

bool ListingOrMappingTypeNode::memberChecksReadFrame() {
  if (memberChecksReadFrame_ < 0) memberChecksReadFrame_ = containsConstraints(valueTypeNode_) ? 1 : 0;
  return memberChecksReadFrame_ != 0;
}

bool ListingOrMappingTypeNode::memberChecksReadModule() {
  if (memberChecksReadModule_ < 0) memberChecksReadModule_ = valueTypeNode_->isFinalType() ? 0 : 1;
  return memberChecksReadModule_ != 0;
}

bool ListingOrMappingTypeNode::keyChecksReadFrame() {
  if (keyChecksReadFrame_ < 0) {
    keyChecksReadFrame_ = keyTypeNode_ && (containsConstraints(keyTypeNode_) || !keyTypeNode_->isFinalType() ||
                                           containsTypeVariable(keyTypeNode_))
                              ? 1
                              : 0;
  }
  return keyChecksReadFrame_ != 0;
}

Value ListingOrMappingTypeNode::checkedView(VmFrame& frame, runtime::VmListingOrMapping* object) {
  Ref<runtime::VmObjectLike> owner(runtime::VmUtils::getOwnerOrNull(frame));
  Ref<ast::VmFrame> enclosing(object->getEnclosingFrame());
  // Members are read later, in frames of their own: a constraint of the element type that reads
  // a parameter or a `let` or `for` binding of this frame finds it only in this frame.
  Ref<ast::VmFrame> checkFrame;
  if (frame.slotCount() > 0 && memberChecksReadFrame()) checkFrame = Ref<ast::VmFrame>(&frame);
  if (keyTypeNode_) {
    return Value::of(VmMapping::createCastLayer(std::move(enclosing), Ref<runtime::VmObject>(object),
                                                Ref<runtime::MemberMap>(runtime::MemberMap::empty()),
                                                getValueTypeCastNode(), frame.receiver(), std::move(owner),
                                                std::move(checkFrame)));
  }
  auto* listing = static_cast<VmListing*>(object);
  return Value::of(VmListing::createCastLayer(std::move(enclosing), Ref<runtime::VmObject>(object),
                                              Ref<runtime::MemberMap>(runtime::MemberMap::empty()),
                                              listing->getLength(), getValueTypeCastNode(), frame.receiver(),
                                              std::move(owner), std::move(checkFrame)));
}

Value ListingOrMappingTypeNode::viewOf(VmFrame& frame, runtime::VmListingOrMapping* object) {
  if (!madeDefault_.isPresent() || madeDefault_.heap() != object || memberChecksReadFrame() || memberChecksReadModule()) {
    return checkedView(frame, object);
  }
  if (madeDefaultView_.isAbsent()) madeDefaultView_ = checkedView(frame, object);
  return madeDefaultView_;
}

bool ListingOrMappingTypeNode::isCheckedAlready(VmFrame& frame, const runtime::VmListingOrMapping& object) {
  if (!object.isValueTypeKnownSubtypeOf(valueTypeNode_, &frame)) return false;
  // A view made for one object or module does not check for another: the element type's
  // constraints read the receiver and owner of the check (`items: Listing<Int(this < max)>`
  // reads the `max` of the object being checked), and `module` in the element type of an open
  // module stands for the module each check runs for.
  if (valueTypeNode_->isNoopTypeCheck() || (!memberChecksReadFrame() && !memberChecksReadModule())) return true;
  return object.getTypeCheckReceiver().isIdentical(frame.receiver()) &&
         object.getTypeCheckOwner() == runtime::VmUtils::getOwnerOrNull(frame);
}

void ListingOrMappingTypeNode::doEagerCheck(VmFrame& frame, runtime::VmObject* object, bool skipKeyTypeChecks,
                                            bool skipValueTypeChecks) {
  if (skipKeyTypeChecks && skipValueTypeChecks) return;
  // Keys a check of an equivalent key type passed already need no second check; a key type
  // with constraints may read the frame it is checked in, a `module` type of an open module
  // stands for the module each check runs for, and a type variable of an alias for the argument
  // of each use, so their passes are not kept.
  const bool keepKeysChecked = !skipKeyTypeChecks && !keyChecksReadFrame();
  for (runtime::VmObject* owner = object; owner; owner = owner->getParent()) {
    if (keepKeysChecked && !skipKeyTypeChecks && owner->heapKind() == runtime::HeapKind::Mapping) {
      const TypeNode* checkedBy = static_cast<VmMapping*>(owner)->getKeysCheckedBy();
      if (checkedBy && keyTypeNode_->isEquivalentTo(checkedBy)) {
        if (skipValueTypeChecks) break;
        skipKeyTypeChecks = true;
      }
    }
    for (const auto& entry : *owner->getMembers()) {
      member::ObjectMember* m = entry.value.get();
      if (m->getName()) continue;  // properties (`default`, local ones) are no elements or entries
      const MemberKey& key = entry.key;
      if (!skipKeyTypeChecks) {
        try {
          keyTypeNode_->executeEagerly(frame, key.toValue());
        } catch (VmTypeMismatchException& e) {
          // Point the report at the offending entry, when it stands in source (an entry spread
          // from a `Map` has no place to show).
          if (m->getHeaderSection().isAvailable()) {
            e.putInsertedStackFrame(checkingRoot(this),
                                    runtime::VmUtils::createStackFrame(m->getHeaderSection(), m->getQualifiedName()));
          }
          throw;
        }
      }
      if (skipValueTypeChecks) continue;
      Value value = object->getCachedValue(key);
      // Read as any member read is, so that a checked view applies its pending casts to a
      // constant member too (an unchecked constant cached in the view would skip them).
      if (value.isAbsent()) value = runtime::VmUtils::doReadMember(object, owner, key, m, true, this);
      valueTypeNode_->executeEagerly(frame, value);
    }
  }
  if (keepKeysChecked) static_cast<VmMapping*>(object)->setKeysCheckedBy(keyTypeNode_);
}

Value ListingOrMappingTypeNode::createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                                                   const std::string& qualifiedName) {
  runtime::BaseModule* base = runtime::BaseModule::current();
  VmClass* clazz = base ? base->getClass(keyTypeNode_ ? Id::Mapping : Id::Listing) : nullptr;
  if (!clazz) throw exceptionBuilder().bug("Listing and mapping defaults need the base module.").build();
  Ref<runtime::MemberMap> members = runtime::MemberMap::create();
  if (typeid(*valueTypeNode_) != typeid(UnknownTypeNode)) {
    Value elementDefault = valueTypeNode_->createDefaultValue(frame, headerSection, qualifiedName);
    Ref<member::ObjectMember> m =
        member::ObjectMember::create(headerSection, headerSection, member::VmModifier::HIDDEN,
                                     runtime::Identifier::DEFAULT, qualifiedName + ".default");
    if (elementDefault.isPresent()) {
      // A function of one parameter (the index or key) that always yields the element default.
      auto* root = makeNode<SimpleRootNode>(FrameDescriptor(), headerSection, qualifiedName + ".default.<function>",
                                            makeNode<ConstantValueNode>(elementDefault));
      m->initConstantValue(Value::of(runtime::VmFunction::create(VmFrame::createEmpty(), Value(), 1, root)));
    } else {
      auto* body = makeNode<member::DefaultPropertyBodyNode>(headerSection, runtime::Identifier::DEFAULT, nullptr);
      m->initMemberNode(makeNode<member::UntypedObjectMemberNode>(FrameDescriptor(), m, body));
    }
    members->put(MemberKey(runtime::Identifier::DEFAULT), m);
  }
  Ref<runtime::VmObject> parent(clazz->prototype());
  madeDefault_ = keyTypeNode_ ? Value::of(VmMapping::create(VmFrame::createEmpty(), std::move(parent), std::move(members)))
                              : Value::of(VmListing::create(VmFrame::createEmpty(), std::move(parent), std::move(members), 0));
  madeDefaultView_ = Value();
  return madeDefault_;
}

// ---- Listing ----

Value ListingTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  auto* listing = value.dyn<VmListing>();
  if (!listing) throw typeMismatch(value, getVmClass());
  if (isCheckedAlready(frame, *listing)) return value;
  return viewOf(frame, listing);
}

Value ListingTypeNode::executeEagerly(VmFrame& frame, const Value& value) {
  auto* listing = value.dyn<VmListing>();
  if (!listing) throw typeMismatch(value, getVmClass());
  doEagerCheck(frame, listing, true, valueTypeNode_->isNoopTypeCheck());
  return value;
}

TypeNode::QuickAnswer ListingTypeNode::quickCheck(const Value& value) const {
  if (!value.isKind(runtime::HeapKind::Listing)) return QuickAnswer::Fail;
  return valueTypeNode_->isNoopTypeCheck() ? QuickAnswer::Pass : QuickAnswer::Unknown;
}

VmClass* ListingTypeNode::getVmClass() const { return runtime::baseClass(Id::Listing); }

bool ListingTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const ListingTypeNode*>(other);
  return o && valueTypeNode_->isEquivalentTo(o->valueTypeNode_);
}

bool ListingTypeNode::acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const {
  if (!consumer.accept(this)) return false;
  return !visitTypeArguments || valueTypeNode_->acceptTypeNode(true, consumer);
}

Value ListingTypeNode::getTypeArgumentMirrors() const { return getMirrors({valueTypeNode_}); }

TypeNode* ListingTypeNode::deepCopy() const {
  return makeNode<ListingTypeNode>(getSourceSection(), valueTypeNode_->deepCopy());
}

// ---- Mapping ----

Value MappingTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  auto* mapping = value.dyn<VmMapping>();
  if (!mapping) throw typeMismatch(value, getVmClass());
  doEagerCheck(frame, mapping, false, true);  // keys now, even when any key would do
  if (isCheckedAlready(frame, *mapping)) return value;
  return viewOf(frame, mapping);
}

Value MappingTypeNode::executeEagerly(VmFrame& frame, const Value& value) {
  auto* mapping = value.dyn<VmMapping>();
  if (!mapping) throw typeMismatch(value, getVmClass());
  doEagerCheck(frame, mapping, false, false);
  return value;
}

TypeNode::QuickAnswer MappingTypeNode::quickCheck(const Value& value) const {
  return value.isKind(runtime::HeapKind::Mapping) ? QuickAnswer::Unknown : QuickAnswer::Fail;
}

VmClass* MappingTypeNode::getVmClass() const { return runtime::baseClass(Id::Mapping); }

bool MappingTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const MappingTypeNode*>(other);
  return o && keyTypeNode_->isEquivalentTo(o->keyTypeNode_) && valueTypeNode_->isEquivalentTo(o->valueTypeNode_);
}

bool MappingTypeNode::acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const {
  if (!consumer.accept(this)) return false;
  if (!visitTypeArguments) return true;
  return keyTypeNode_->acceptTypeNode(true, consumer) && valueTypeNode_->acceptTypeNode(true, consumer);
}

Value MappingTypeNode::getTypeArgumentMirrors() const { return getMirrors({keyTypeNode_, valueTypeNode_}); }

TypeNode* MappingTypeNode::deepCopy() const {
  return makeNode<MappingTypeNode>(getSourceSection(), keyTypeNode_->deepCopy(), valueTypeNode_->deepCopy());
}

}  // namespace vyl::core::ast::type
