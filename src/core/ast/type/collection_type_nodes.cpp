// Collection, list, set, map, pair and varargs checks.
#include "core/ast/type/collection_type_nodes.h"

#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"
#include "core/stdlib/reflect/mirror_factories.h"

namespace vyl::core::ast::type {

using Id = runtime::BaseModule::ClassId;
using runtime::baseClass;
using runtime::Ref;
using runtime::VmList;
using runtime::VmMap;
using runtime::VmPair;
using runtime::VmSet;

namespace {

// The list with each element lazily checked: the given list when no check changed an element,
// else a new list in which exactly the changed ones are replaced.
Value checkListLazily(VmFrame& frame, const Value& value, VmList* list, TypeNode* elementTypeNode) {
  // Stays null until some element's check returns a different object, so a list that needs no
  // change is handed back without building a new one.
  Ref<VmList> result;
  int64_t index = 0;
  // The walk is over the original list even after `result` exists, so `index` and `element` keep
  // matching while replacements collect elsewhere.
  list->elements().forEach([&](const Value& element) {
    Value checked = elementTypeNode->executeLazily(frame, element);
    // The first replacement starts from `list`, later ones from `result`, so that they add up. For
    // [a, b, c] where the checks turn b into b2 and c into c2, the steps give [a, b2, c] and then
    // [a, b2, c2]; starting from `list` each time would lose b2.
    if (!checked.isIdentical(element)) result = (result ? result.get() : list)->replace(index, std::move(checked));
    ++index;
  });
  // Returning the given value itself matters to an enclosing check: it compares with
  // `isIdentical`, so an unchanged inner list does not make the outer list, map or pair rebuild.
  return result ? Value::of(std::move(result)) : value;
}

// The quick answer of a check of every element in order, as the lazy and the eager check make
// it: `Pass` when each element passes at a glance (the checks then leave the collection as it
// is), else the answer for the first element that does not, whose check decides first.
TypeNode::QuickAnswer quickCheckElements(const runtime::VmCollection* collection, const TypeNode* elementTypeNode) {
  if (elementTypeNode->isNoopTypeCheck()) return TypeNode::QuickAnswer::Pass;
  for (const Value& element : collection->elements()) {
    TypeNode::QuickAnswer answer = elementTypeNode->quickCheck(element);
    // `Unknown` ends the walk just as `Fail` does. Answers of Pass, Unknown, Fail give Unknown,
    // because the full check of the second element might throw before the third is reached.
    if (answer != TypeNode::QuickAnswer::Pass) return answer;
  }
  // Also the answer for an empty collection, whatever the element type is.
  return TypeNode::QuickAnswer::Pass;
}

// What the element checks return is dropped; a failing element shows itself by the exception that
// its check throws, which also ends the walk.
void checkElementsEagerly(VmFrame& frame, const runtime::VmCollection* collection, TypeNode* elementTypeNode) {
  collection->elements().forEach([&](const Value& element) { elementTypeNode->executeEagerly(frame, element); });
}

// Walks a type in preorder, the node itself before its arguments. A false result means that the
// consumer stopped the walk, and each level passes it up at once.
bool visitArguments(const TypeNode* self, bool visitTypeArguments, TypeNodeConsumer& consumer,
                    std::initializer_list<const TypeNode*> arguments) {
  if (!consumer.accept(self)) return false;
  // True here means "go on", although the arguments were skipped: the consumer has accepted the
  // node itself.
  if (!visitTypeArguments) return true;
  // Arguments are walked with `true`, so nested ones are reached as well: `Map<K, List<E>>` offers
  // the map node, then the walk of K, then the list node, then the walk of E.
  for (const TypeNode* argument : arguments)
    if (!argument->acceptTypeNode(true, consumer)) return false;
  return true;
}

}  // namespace

bool ElementTypeArgumentNode::acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const {
  return visitArguments(this, visitTypeArguments, consumer, {elementTypeNode_});
}
Value ElementTypeArgumentNode::getTypeArgumentMirrors() const { return getMirrors({elementTypeNode_}); }

// ---- Collection ----

Value CollectionTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  if (auto* list = value.dyn<VmList>()) return checkListLazily(frame, value, list, elementTypeNode_);
  if (auto* set = value.dyn<VmSet>()) {
    // An element's lazy check may return a replacement that has to be put back. A set is not
    // rebuilt here, so its elements get the complete check at once.
    checkElementsEagerly(frame, set, elementTypeNode_);
    return value;
  }
  throw typeMismatch(value, getVmClass());
}

// Lists and sets are treated alike here, since nothing is put back and both can be walked as a
// plain collection.
Value CollectionTypeNode::executeEagerly(VmFrame& frame, const Value& value) {
  if (auto* list = value.dyn<VmList>()) {
    checkElementsEagerly(frame, list, elementTypeNode_);
  } else if (auto* set = value.dyn<VmSet>()) {
    checkElementsEagerly(frame, set, elementTypeNode_);
  } else {
    throw typeMismatch(value, getVmClass());
  }
  return value;
}

TypeNode::QuickAnswer CollectionTypeNode::quickCheck(const Value& value) const {
  if (!value.isKind(runtime::HeapKind::List) && !value.isKind(runtime::HeapKind::Set)) return QuickAnswer::Fail;
  // The two pointer types are unrelated to each other, so one branch is cast to the shared base to
  // give the conditional a type; the other then converts implicitly.
  const runtime::VmCollection* collection = value.isKind(runtime::HeapKind::List)
                                                 ? static_cast<const runtime::VmCollection*>(value.as<VmList>())
                                                 : value.as<VmSet>();
  return quickCheckElements(collection, elementTypeNode_);
}

// The default is an empty list, not an empty set. With no elements it conforms to any element
// type.
Value CollectionTypeNode::createDefaultValue(VmFrame&, const SourceSection&, const std::string&) {
  return Value::ofHeap(VmList::empty());
}
VmClass* CollectionTypeNode::getVmClass() const { return baseClass(Id::Collection); }
// The element type is copied too, because the constructor adopts the node it receives and the
// original already belongs to this node.
TypeNode* CollectionTypeNode::deepCopy() const {
  return makeNode<CollectionTypeNode>(getSourceSection(), elementTypeNode_->deepCopy());
}

// ---- List ----

Value ListTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  auto* list = value.dyn<VmList>();
  if (!list) throw typeMismatch(value, getVmClass());
  // Comes after the class test: an element type that checks nothing saves the walk, but a value
  // that is not a list is still rejected.
  if (elementTypeNode_->isNoopTypeCheck()) return value;
  return checkListLazily(frame, value, list, elementTypeNode_);
}

Value ListTypeNode::executeEagerly(VmFrame& frame, const Value& value) {
  auto* list = value.dyn<VmList>();
  if (!list) throw typeMismatch(value, getVmClass());
  if (!elementTypeNode_->isNoopTypeCheck()) checkElementsEagerly(frame, list, elementTypeNode_);
  return value;
}

TypeNode::QuickAnswer ListTypeNode::quickCheck(const Value& value) const {
  if (!value.isKind(runtime::HeapKind::List)) return QuickAnswer::Fail;
  return quickCheckElements(value.as<VmList>(), elementTypeNode_);
}

Value ListTypeNode::createDefaultValue(VmFrame&, const SourceSection&, const std::string&) {
  return Value::ofHeap(VmList::empty());
}
VmClass* ListTypeNode::getVmClass() const { return baseClass(Id::List); }
// The node class has to match as well as the element type, so a `List` and a `Set` of the same
// element type are not equivalent.
bool ListTypeNode::doIsEquivalentTo(const TypeNode* other) const { return hasEquivalentElementType<ListTypeNode>(other); }
TypeNode* ListTypeNode::deepCopy() const {
  return makeNode<ListTypeNode>(getSourceSection(), elementTypeNode_->deepCopy());
}

// ---- Set ----

Value SetTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  // The plain `execute` of a set type leads here too, so both entry points run the same eager
  // element checks and return the given set.
  auto* set = value.dyn<VmSet>();
  if (!set) throw typeMismatch(value, getVmClass());
  if (!elementTypeNode_->isNoopTypeCheck()) checkElementsEagerly(frame, set, elementTypeNode_);
  return value;
}

TypeNode::QuickAnswer SetTypeNode::quickCheck(const Value& value) const {
  if (!value.isKind(runtime::HeapKind::Set)) return QuickAnswer::Fail;
  return quickCheckElements(value.as<VmSet>(), elementTypeNode_);
}

Value SetTypeNode::createDefaultValue(VmFrame&, const SourceSection&, const std::string&) {
  return Value::ofHeap(VmSet::empty());
}
VmClass* SetTypeNode::getVmClass() const { return baseClass(Id::Set); }
bool SetTypeNode::doIsEquivalentTo(const TypeNode* other) const { return hasEquivalentElementType<SetTypeNode>(other); }
TypeNode* SetTypeNode::deepCopy() const { return makeNode<SetTypeNode>(getSourceSection(), elementTypeNode_->deepCopy()); }

// ---- Map ----

Value MapTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  auto* map = value.dyn<VmMap>();
  if (!map) throw typeMismatch(value, getVmClass());
  // Both sides must be no-ops to skip the walk; if just one is, each entry still goes through both
  // checks.
  if (keyTypeNode_->isNoopTypeCheck() && valueTypeNode_->isNoopTypeCheck()) return value;
  Ref<VmMap> result;
  map->forEach([&](const Value& key, const Value& entryValue) {
    // The key goes first, so a bad key is reported before a bad value of the same entry. Its
    // result is dropped because entries are put back under their original keys.
    keyTypeNode_->executeEagerly(frame, key);
    Value checked = valueTypeNode_->executeLazily(frame, entryValue);
    // Only changed values are written. For entries k1 to x and k2 to y where just y becomes y2, a
    // single `put` of k2 on the original map gives the result.
    if (!checked.isIdentical(entryValue)) result = (result ? result.get() : map)->put(key, std::move(checked));
  });
  return result ? Value::of(std::move(result)) : value;
}

Value MapTypeNode::executeEagerly(VmFrame& frame, const Value& value) {
  auto* map = value.dyn<VmMap>();
  if (!map) throw typeMismatch(value, getVmClass());
  if (keyTypeNode_->isNoopTypeCheck() && valueTypeNode_->isNoopTypeCheck()) return value;
  // Same order as the lazy check, key before value, but the value's result is dropped too, so no
  // map is built.
  map->forEach([&](const Value& key, const Value& entryValue) {
    keyTypeNode_->executeEagerly(frame, key);
    valueTypeNode_->executeEagerly(frame, entryValue);
  });
  return value;
}

TypeNode::QuickAnswer MapTypeNode::quickCheck(const Value& value) const {
  if (!value.isKind(runtime::HeapKind::Map)) return QuickAnswer::Fail;
  if (keyTypeNode_->isNoopTypeCheck() && valueTypeNode_->isNoopTypeCheck()) return QuickAnswer::Pass;
  // The checks' own order: each entry's key, then its value.
  for (auto entries = value.as<VmMap>()->iterator(); entries.hasNext();) {
    auto [key, entryValue] = entries.next();
    QuickAnswer answer = keyTypeNode_->quickCheck(key);
    // The value is asked only after its key passes. A key answering Unknown decides the entry even
    // if the value would answer Fail, since the key's full check could throw first.
    if (answer == QuickAnswer::Pass) answer = valueTypeNode_->quickCheck(entryValue);
    if (answer != QuickAnswer::Pass) return answer;
  }
  // Reached when every entry passed, and at once for an empty map.
  return QuickAnswer::Pass;
}

Value MapTypeNode::createDefaultValue(VmFrame&, const SourceSection&, const std::string&) {
  return Value::ofHeap(VmMap::empty());
}
VmClass* MapTypeNode::getVmClass() const { return baseClass(Id::Map); }
// Arguments are compared by position, so `Map<A, B>` and `Map<B, A>` differ unless A and B are
// equivalent. A null `other` gives false, as the cast of null is null.
bool MapTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const MapTypeNode*>(other);
  return o && keyTypeNode_->isEquivalentTo(o->keyTypeNode_) && valueTypeNode_->isEquivalentTo(o->valueTypeNode_);
}
bool MapTypeNode::acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const {
  return visitArguments(this, visitTypeArguments, consumer, {keyTypeNode_, valueTypeNode_});
}
Value MapTypeNode::getTypeArgumentMirrors() const { return getMirrors({keyTypeNode_, valueTypeNode_}); }
TypeNode* MapTypeNode::deepCopy() const {
  return makeNode<MapTypeNode>(getSourceSection(), keyTypeNode_->deepCopy(), valueTypeNode_->deepCopy());
}

// ---- Pair ----

Value PairTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  auto* pair = value.dyn<VmPair>();
  if (!pair) throw typeMismatch(value, getVmClass());
  Value first = firstTypeNode_->executeLazily(frame, pair->getFirst());
  // Both components are checked before anything is built, so a failure in either one throws
  // without a new pair having been made.
  Value second = secondTypeNode_->executeLazily(frame, pair->getSecond());
  // One changed component is enough for a new pair: if only the second was replaced, the new pair
  // holds the original first object and the replaced second.
  if (first.isIdentical(pair->getFirst()) && second.isIdentical(pair->getSecond())) return value;
  return Value::of(VmPair::create(std::move(first), std::move(second)));
}

Value PairTypeNode::executeEagerly(VmFrame& frame, const Value& value) {
  auto* pair = value.dyn<VmPair>();
  if (!pair) throw typeMismatch(value, getVmClass());
  firstTypeNode_->executeEagerly(frame, pair->getFirst());
  secondTypeNode_->executeEagerly(frame, pair->getSecond());
  return value;
}

TypeNode::QuickAnswer PairTypeNode::quickCheck(const Value& value) const {
  if (!value.isKind(runtime::HeapKind::Pair)) return QuickAnswer::Fail;
  auto* pair = value.as<VmPair>();
  QuickAnswer answer = firstTypeNode_->quickCheck(pair->getFirst());
  // If the first component answers Unknown or Fail, that is the answer for the pair and the second
  // is not asked, as the full checks also begin with the first.
  return answer == QuickAnswer::Pass ? secondTypeNode_->quickCheck(pair->getSecond()) : answer;
}

VmClass* PairTypeNode::getVmClass() const { return baseClass(Id::Pair); }
bool PairTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const PairTypeNode*>(other);
  return o && firstTypeNode_->isEquivalentTo(o->firstTypeNode_) && secondTypeNode_->isEquivalentTo(o->secondTypeNode_);
}
bool PairTypeNode::acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const {
  return visitArguments(this, visitTypeArguments, consumer, {firstTypeNode_, secondTypeNode_});
}
Value PairTypeNode::getTypeArgumentMirrors() const { return getMirrors({firstTypeNode_, secondTypeNode_}); }
TypeNode* PairTypeNode::deepCopy() const {
  return makeNode<PairTypeNode>(getSourceSection(), firstTypeNode_->deepCopy(), secondTypeNode_->deepCopy());
}

// ---- VarArgs ----

Value VarArgsTypeNode::executeLazily(VmFrame&, const Value&) {
  // Thrown without looking at the value, so no argument can conform to this type.
  throw exceptionBuilder().evalError("internalStdLibClass", {"VarArgs"}).build();
}

Value VarArgsTypeNode::createDefaultValue(VmFrame&, const SourceSection& headerSection, const std::string&) {
  // The error is placed at the header section that the caller passes in.
  throw runtime::VmExceptionBuilder().evalError("internalStdLibClass", {"VarArgs"}).withSourceSection(headerSection).build();
}

Value VarArgsTypeNode::getMirror() const {
  // The element mirror is passed explicitly, because this class's `getTypeArgumentMirrors` falls
  // back to the general `TypeNode` answer instead of the one for element types.
  return Value::of(stdlib::reflect::MirrorFactories::declaredType(Value::ofHeap(baseClass(Id::VarArgs)->getMirror()),
                                                                  getMirrors({elementTypeNode_})));
}

bool VarArgsTypeNode::doIsEquivalentTo(const TypeNode* other) const { return hasEquivalentElementType<VarArgsTypeNode>(other); }

TypeNode* VarArgsTypeNode::deepCopy() const {
  return makeNode<VarArgsTypeNode>(getSourceSection(), elementTypeNode_->deepCopy());
}

}  // namespace vyl::core::ast::type
