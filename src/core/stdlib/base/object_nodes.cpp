// The members of `Listing`, `Mapping`, `Dynamic` and `Typed`.
#include "core/stdlib/base/object_nodes.h"

#include <unordered_set>

#include "core/ast/member/object_member.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::stdlib::base::object_members {

using runtime::Identifier;
using runtime::MemberKey;
using runtime::VmDynamic;
using runtime::VmFunction;
using runtime::VmListing;
using runtime::VmMapping;
using runtime::VmObject;
using runtime::VmTyped;
using runtime::VmUtils;

namespace {

// The three sorts of object member. The walks below use it to pick out one sort or to treat them
// differently.
enum class Kind { Element, Entry, Property };
// When there is a member, its own answer decides and the shape of the key is not looked at. The
// key is used only for a null member: a property key means a property, an Int key an element, and
// what remains is an entry.
Kind kindOf(const MemberKey& key, ast::member::ObjectMember* member) {
  if (member) return member->isElement() ? Kind::Element : member->isEntry() ? Kind::Entry : Kind::Property;
  return key.isProperty() ? Kind::Property : key.isInt() ? Kind::Element : Kind::Entry;
}

// Forces every member, then visits those of one kind (root-most object first, each key once,
// with the receiver's value).
template <class Visit>
void forEachForced(VmObject* o, Kind kind, Visit visit) {
  // Members of another kind are passed over but still answer true, so that they do not end the
  // walk.
  o->forceAndIterateMemberValues([&](const MemberKey& key, ast::member::ObjectMember* member, const Value& value) {
    if (kindOf(key, member) == kind) visit(key, value);
    return true;
  });
}

// Copies the element values into a vector, so callers run their functions on the copies after the
// walk over the object has ended.
std::vector<Value> forcedElements(VmObject* o) {
  std::vector<Value> out;
  forEachForced(o, Kind::Element, [&](const MemberKey&, const Value& v) { out.push_back(v); });
  return out;
}

// Does no range check. Callers must make sure that the index lies between 0 and the length minus
// 1.
Value elementAt(VmListing* listing, int64_t index) {
  return VmUtils::readMember(listing, MemberKey::element(index));
}

// The identifier is looked up on the first call and kept in a static, so later calls cost no
// lookup.
const Identifier* defaultName() {
  static const Identifier* name = Identifier::get(std::string_view("default"));
  return name;
}

// Applies the object's `default` function to the key.
Value applyDefault(M1F& node, VmObject* o, const Value& key) {
  // `default` is read as an ordinary property of the object, and its value must be a function
  // before it can be applied.
  Value f = VmUtils::readMember(o, MemberKey(defaultName()));
  auto* function = f.dyn<VmFunction>();
  if (!function) throw node.exceptionBuilder().bug("The `default` of this object is not a function.").build();
  // `inner1()` is the function-calling child of the node, which is why the `getOrDefault`
  // functions take an `M1F` and not a plain `M1`.
  return node.inner1()->execute(function, key);
}

Value listOf(std::vector<Value> v) { return Value::of(runtime::VmList::create(std::span<const Value>(v))); }

using ValueSet = std::unordered_set<Value, runtime::ValueHasher, runtime::ValueEquals>;

// The listing of the given elements, over the `Listing` prototype (no `default` of the receiver).
Value newListing(const std::vector<Value>& elements) {
  // The builder gets the number of elements up front, and the elements then go in one by one in
  // the order of the vector.
  runtime::VmObjectBuilder builder(static_cast<int32_t>(elements.size()));
  for (const Value& e : elements) builder.addElement(e);
  return Value::of(builder.toListing());
}

}  // namespace

// ---- Listing: one element or the length

Value listingLength(P& node, const Value& r) { return Value::ofInt(receiverAs<VmListing>(node, r)->getLength()); }
Value listingIsEmpty(P& node, const Value& r) { return Value::ofBoolean(receiverAs<VmListing>(node, r)->isEmpty()); }
Value listingIsNotEmpty(P& node, const Value& r) {
  return Value::ofBoolean(!receiverAs<VmListing>(node, r)->isEmpty());
}
// An empty listing gives -1 and one of three elements gives 2. The length is widened to 64 bits
// before the subtraction.
Value listingLastIndex(P& node, const Value& r) {
  return Value::ofInt(int64_t{receiverAs<VmListing>(node, r)->getLength()} - 1);
}
Value listingFirst(P& node, const Value& r) {
  VmListing* l = receiverAs<VmListing>(node, r);
  // The test must come before the read, since `elementAt` does not check that element 0 exists.
  if (l->isEmpty()) throw node.exceptionBuilder().evalError("expectedNonEmptyListing").build();
  return elementAt(l, 0);
}
// Differs from `listingFirst` only for an empty listing, where it answers null instead of
// throwing.
Value listingFirstOrNull(P& node, const Value& r) {
  VmListing* l = receiverAs<VmListing>(node, r);
  return l->isEmpty() ? Value::null() : elementAt(l, 0);
}
Value listingLast(P& node, const Value& r) {
  VmListing* l = receiverAs<VmListing>(node, r);
  if (l->isEmpty()) throw node.exceptionBuilder().evalError("expectedNonEmptyListing").build();
  // The emptiness test above keeps this index from becoming -1.
  return elementAt(l, l->getLength() - 1);
}
Value listingLastOrNull(P& node, const Value& r) {
  VmListing* l = receiverAs<VmListing>(node, r);
  return l->isEmpty() ? Value::null() : elementAt(l, l->getLength() - 1);
}
Value listingSingle(P& node, const Value& r) {
  VmListing* l = receiverAs<VmListing>(node, r);
  // Both an empty listing and one with two or more elements end here. No element has been read by
  // then.
  if (l->getLength() != 1) throw node.exceptionBuilder().evalError("expectedSingleElementListing").build();
  return elementAt(l, 0);
}
// Null stands for no element as well as for too many; only a length of exactly 1 reads the
// element.
Value listingSingleOrNull(P& node, const Value& r) {
  VmListing* l = receiverAs<VmListing>(node, r);
  return l->getLength() != 1 ? Value::null() : elementAt(l, 0);
}
Value listingGetOrNull(M1& node, const Value& r, const Value& index) {
  auto* l = r.dyn<VmListing>();
  // The lines that follow use `l` and the index unchecked, so they rely on `fallback` not
  // returning. The other methods with this test do the same.
  if (!l || !index.isInt()) node.fallback(r, index);
  int64_t i = index.asInt();
  // With three elements, the index 2 reads the last one, while 3 and -1 both give null.
  return i < 0 || i >= l->getLength() ? Value::null() : elementAt(l, i);
}
Value listingGetOrDefault(M1F& node, const Value& r, const Value& index) {
  auto* l = r.dyn<VmListing>();
  if (!l || !index.isInt()) node.fallback(r, index);
  int64_t i = index.asInt();
  if (i >= 0 && i < l->getLength()) return elementAt(l, i);
  // An index outside the listing, a negative one included, is passed unchanged to the `default`
  // function.
  return applyDefault(node, l, index);
}

// ---- Listing: walks

namespace {
// Reads elements in order until `decide` answers true for one; answers whether one did.
template <class Decide>
bool lazyFind(VmListing* l, Decide decide) {
  // Each element is read just before it is decided on, so the elements after the deciding one are
  // not read by this loop.
  for (int64_t i = 0; i < l->getLength(); ++i) {
    if (decide(elementAt(l, i))) return true;
  }
  return false;
}
// The shared argument check of the listing methods that take a one-argument function. It unpacks
// receiver and function together, or falls back when either has the wrong type.
std::pair<VmListing*, VmFunction*> listingWithFunction(M1F& node, const Value& r, const Value& f) {
  auto* l = r.dyn<VmListing>();
  auto* function = f.dyn<VmFunction>();
  if (!l || !function) node.fallback(r, f);
  return {l, function};
}
}  // namespace

Value listingAny(M1F& node, const Value& r, const Value& p) {
  auto [l, f] = listingWithFunction(node, r, p);
  // An empty listing gives false, because the search ends without a hit.
  return Value::ofBoolean(lazyFind(l, [&](const Value& e) { return node.inner1()->executeBoolean(f, e); }));
}
Value listingEvery(M1F& node, const Value& r, const Value& p) {
  auto [l, f] = listingWithFunction(node, r, p);
  // Searches for an element that fails the test and negates the result. For 2, 5, 4 and a test for
  // even numbers, 5 is the hit, so the answer is false and 4 is not read. An empty listing gives
  // true.
  return Value::ofBoolean(!lazyFind(l, [&](const Value& e) { return !node.inner1()->executeBoolean(f, e); }));
}
Value listingContains(M1& node, const Value& r, const Value& element) {
  auto* l = r.dyn<VmListing>();
  if (!l) node.fallback(r, element);
  return Value::ofBoolean(lazyFind(l, [&](const Value& e) { return runtime::valueEquals(element, e); }));
}
Value listingJoin(M1& node, const Value& r, const Value& separator) {
  auto* l = r.dyn<VmListing>();
  if (!l || !separator.isString()) node.fallback(r, separator);
  // The joining is done by `VmList`, so the elements are forced and put in a temporary list first.
  Ref<runtime::VmList> list = runtime::VmList::create(std::span<const Value>(forcedElements(l)));
  return runtime::makeString(list->join(separator.asString()->view()));
}
Value listingDistinct(P& node, const Value& r) {
  VmListing* l = receiverAs<VmListing>(node, r);
  ValueSet seen;
  std::vector<Value> kept;
  for (Value& e : forcedElements(l)) {
    // `insert` takes a copy, so the element can still be moved into `kept` afterwards. Only the
    // first of several equal elements is kept, in the original order: 1, 2, 1 becomes 1, 2.
    if (seen.insert(e).second) kept.push_back(std::move(e));
  }
  return newListing(kept);
}
Value listingIsDistinctBy(M1F& node, const Value& r, const Value& s) {
  auto [l, f] = listingWithFunction(node, r, s);
  ValueSet seen;
  for (const Value& e : forcedElements(l)) {
    // The set holds the results of the function, not the elements. All elements are forced
    // beforehand, but the function is no longer called once a result repeats.
    if (!seen.insert(node.inner1()->execute(f, e)).second) return Value::ofBoolean(false);
  }
  return Value::ofBoolean(true);
}
Value listingDistinctBy(M1F& node, const Value& r, const Value& s) {
  auto [l, f] = listingWithFunction(node, r, s);
  ValueSet seen;
  std::vector<Value> kept;
  for (const Value& e : forcedElements(l)) {
    // Results are compared but elements are kept: of all elements with an equal result, only the
    // first gets into the new listing.
    if (seen.insert(node.inner1()->execute(f, e)).second) kept.push_back(e);
  }
  return newListing(kept);
}
Value listingFold(M2F2& node, const Value& r, const Value& initial, const Value& op) {
  auto* l = r.dyn<VmListing>();
  auto* f = op.dyn<VmFunction>();
  if (!l || !f) node.fallback(r, initial, op);
  Value acc = initial;
  // Folds from the first element to the last, with the accumulator as first argument. An empty
  // listing returns `initial` and never calls the function.
  for (const Value& e : forcedElements(l)) acc = node.inner1()->execute(f, acc, e);
  return acc;
}
Value listingFoldIndexed(M2F3& node, const Value& r, const Value& initial, const Value& op) {
  auto* l = r.dyn<VmListing>();
  auto* f = op.dyn<VmFunction>();
  if (!l || !f) node.fallback(r, initial, op);
  Value acc = initial;
  int64_t i = 0;
  // The function takes the index first, then the accumulator and the element. The index starts at
  // 0 and grows by one per element.
  for (const Value& e : forcedElements(l)) acc = node.inner1()->execute(f, Value::ofInt(i++), acc, e);
  return acc;
}
Value listingToList(M0& node, const Value& r) { return listOf(forcedElements(receiverAs<VmListing>(node, r))); }
Value listingToSet(M0& node, const Value& r) {
  runtime::VmSet::Builder out;
  // The vector is a temporary that nobody else reads, so its elements can be moved into the set.
  for (Value& e : forcedElements(receiverAs<VmListing>(node, r))) out.add(std::move(e));
  return Value::of(out.buildSet());
}

// ---- Mapping

namespace {
// The entry keys in visiting order (root-most object first, a key redefined by an amending
// object once, at its first place), without evaluating anything.
// The set is cached in the mapping, which outlives the caller's walk.
const runtime::ValueVector& entryKeys(VmMapping* m) { return m->getAllKeys()->elements(); }
// Looks up the declaration only and does not read the value. A member found under the key counts
// only if it is an entry.
bool hasEntry(VmMapping* m, const Value& key) {
  ast::member::ObjectMember* member = VmUtils::findMember(m, MemberKey::entry(key));
  return member && member->isEntry();
}
}  // namespace

// Size questions are answered from the key set, so properties such as `default` do not count and
// no entry value is read.
Value mappingIsEmpty(P& node, const Value& r) {
  return Value::ofBoolean(receiverAs<VmMapping>(node, r)->getAllKeys()->getLength() == 0);
}
Value mappingIsNotEmpty(P& node, const Value& r) {
  return Value::ofBoolean(receiverAs<VmMapping>(node, r)->getAllKeys()->getLength() != 0);
}
Value mappingLength(P& node, const Value& r) {
  return Value::ofInt(receiverAs<VmMapping>(node, r)->getAllKeys()->getLength());
}
// Returns the key set that the mapping caches; no new set is built here.
Value mappingKeys(P& node, const Value& r) { return Value::ofHeap(receiverAs<VmMapping>(node, r)->getAllKeys()); }
Value mappingContainsKey(M1& node, const Value& r, const Value& key) {
  auto* m = r.dyn<VmMapping>();
  if (!m) node.fallback(r, key);
  return Value::ofBoolean(hasEntry(m, key));
}
Value mappingContainsValue(M1& node, const Value& r, const Value& value) {
  auto* m = r.dyn<VmMapping>();
  if (!m) node.fallback(r, value);
  for (const Value& k : entryKeys(m)) {
    // Values are read one key at a time, so the entries after the first match are left unread by
    // this loop.
    if (runtime::valueEquals(value, VmUtils::readMember(m, MemberKey::entry(k)))) return Value::ofBoolean(true);
  }
  return Value::ofBoolean(false);
}
Value mappingGetOrNull(M1& node, const Value& r, const Value& key) {
  auto* m = r.dyn<VmMapping>();
  if (!m) node.fallback(r, key);
  // An entry whose value is null gives the same answer as a missing key. `mappingContainsKey`
  // tells the two apart.
  return hasEntry(m, key) ? VmUtils::readMember(m, MemberKey::entry(key)) : Value::null();
}
Value mappingGetOrDefault(M1F& node, const Value& r, const Value& key) {
  auto* m = r.dyn<VmMapping>();
  if (!m) node.fallback(r, key);
  // An existing entry wins even when its value is null; only a key without an entry goes to the
  // `default` function.
  if (hasEntry(m, key)) return VmUtils::readMember(m, MemberKey::entry(key));
  return applyDefault(node, m, key);
}
Value mappingEvery(M1F2& node, const Value& r, const Value& p) {
  auto* m = r.dyn<VmMapping>();
  auto* f = p.dyn<VmFunction>();
  if (!m || !f) node.fallback(r, p);
  for (const Value& k : entryKeys(m)) {
    // The function gets key and value. The first pair that fails settles the answer, and a mapping
    // without entries gives true.
    if (!node.inner1()->executeBoolean(f, k, VmUtils::readMember(m, MemberKey::entry(k)))) return Value::ofBoolean(false);
  }
  return Value::ofBoolean(true);
}
Value mappingAny(M1F2& node, const Value& r, const Value& p) {
  auto* m = r.dyn<VmMapping>();
  auto* f = p.dyn<VmFunction>();
  if (!m || !f) node.fallback(r, p);
  for (const Value& k : entryKeys(m)) {
    // The mirror of `mappingEvery`: the first pair that passes settles the answer, and a mapping
    // without entries gives false.
    if (node.inner1()->executeBoolean(f, k, VmUtils::readMember(m, MemberKey::entry(k)))) return Value::ofBoolean(true);
  }
  return Value::ofBoolean(false);
}
Value mappingFold(M2F3& node, const Value& r, const Value& initial, const Value& op) {
  auto* m = r.dyn<VmMapping>();
  auto* f = op.dyn<VmFunction>();
  if (!m || !f) node.fallback(r, initial, op);
  std::vector<std::pair<Value, Value>> entries;
  // Keys and values are collected first, so every value is forced before the function runs for the
  // first time.
  forEachForced(m, Kind::Entry, [&](const MemberKey& k, const Value& v) { entries.emplace_back(k.value(), v); });
  Value acc = initial;
  // The argument order is accumulator, key, value, and the pairs come in the order of the walk.
  for (auto& [k, v] : entries) acc = node.inner1()->execute(f, acc, k, v);
  return acc;
}
Value mappingToMap(M0& node, const Value& r) {
  runtime::VmMap::Builder out;
  // Only entries are copied, so the properties of the mapping, `default` among them, do not show
  // up in the map.
  forEachForced(receiverAs<VmMapping>(node, r), Kind::Entry,
                [&](const MemberKey& k, const Value& v) { out.add(k.value(), v); });
  return Value::of(out.build());
}

// ---- Dynamic and Typed

namespace {
// A name that no identifier has yet is the name of no member: reads and tests by such a name
// answer without making it an identifier, which would live as long as the process (a
// long-running server would grow with every new name it is asked for).
const Identifier* existingName(const Value& name) { return Identifier::find(name.asString()->view()); }

// Property names become String keys, while entries keep their own key. Elements are left out
// whatever `withEntries` says.
Value objectToMap(VmObject* o, bool withEntries) {
  runtime::VmMap::Builder out;
  o->forceAndIterateMemberValues([&](const MemberKey& key, ast::member::ObjectMember* member, const Value& value) {
    // The classes and type aliases that a module declares are not among its properties.
    if (member && (member->isClass() || member->isTypeAlias())) return true;
    Kind kind = kindOf(key, member);
    if (kind == Kind::Property) {
      out.add(Value::ofString(Ref<runtime::VmString>(key.identifier()->nameString())), value);
    } else if (kind == Kind::Entry && withEntries) {
      out.add(key.value(), value);
    }
    // Elements, and entries that are not wanted, also come here, so the walk goes on past them.
    return true;
  });
  return Value::of(out.build());
}

// The common body of the four property getters of Dynamic and Typed. `O` is the receiver class
// that is accepted, and `orNull` chooses between null and an error for a missing property.
template <class O>
Value getProperty(M1& node, const Value& r, const Value& name, bool orNull) {
  auto* o = r.dyn<O>();
  if (!o || !name.isString()) node.fallback(r, name);
  // Without an identifier no member can have this name, so the lookup is skipped and the name is
  // treated as not found.
  if (const Identifier* id = existingName(name)) {
    Value v = VmUtils::readMemberOrNull(o, MemberKey(id));
    // Absent is not the same as null: a property that holds null is returned here and does not
    // count as missing.
    if (!v.isAbsent()) return v;
  }
  // This answer comes before `Identifier::get`, so asking for an unknown name through the null
  // variant creates no identifier.
  if (orNull) return Value::null();
  const Identifier* id = Identifier::get(name.asString()->view());  // for the message
  throw node.exceptionBuilder().cannotFindProperty(o, id, true, false).build();
}
}  // namespace

Value dynamicLength(M0& node, const Value& r) { return Value::ofInt(receiverAs<VmDynamic>(node, r)->getLength()); }
Value dynamicToMap(M0& node, const Value& r) { return objectToMap(receiverAs<VmDynamic>(node, r), true); }
// Takes the elements only; properties and entries are forced by the walk but not put in the list.
Value dynamicToList(M0& node, const Value& r) { return listOf(forcedElements(receiverAs<VmDynamic>(node, r))); }
Value dynamicHasProperty(M1& node, const Value& r, const Value& name) {
  auto* o = r.dyn<VmDynamic>();
  if (!o || !name.isString()) node.fallback(r, name);
  const Identifier* id = existingName(name);
  if (!id) return Value::ofBoolean(false);
  MemberKey key(id);
  // A cached value or a declared member is enough, and the value itself is not evaluated for the
  // test.
  return Value::ofBoolean(o->findCachedValue(key) != nullptr || VmUtils::findMember(o, key) != nullptr);
}
Value dynamicGetProperty(M1& node, const Value& r, const Value& name) {
  return getProperty<VmDynamic>(node, r, name, false);
}
Value dynamicGetPropertyOrNull(M1& node, const Value& r, const Value& name) {
  return getProperty<VmDynamic>(node, r, name, true);
}

Value typedHasProperty(M1& node, const Value& r, const Value& name) {
  auto* o = r.dyn<VmTyped>();
  if (!o || !name.isString()) node.fallback(r, name);
  // The question goes to the class and not to the object, so no property value is read. Without a
  // class the answer is false.
  runtime::VmClass* clazz = o->getVmClass();
  const Identifier* id = existingName(name);
  return Value::ofBoolean(clazz && (id ? clazz->hasProperty(id) : !clazz->isInitialized()));
}
Value typedGetProperty(M1& node, const Value& r, const Value& name) { return getProperty<VmTyped>(node, r, name, false); }
Value typedGetPropertyOrNull(M1& node, const Value& r, const Value& name) {
  return getProperty<VmTyped>(node, r, name, true);
}
// Passes false for entries, so the map of a Typed object has property names as its only keys.
Value typedToMap(M0& node, const Value& r) { return objectToMap(receiverAs<VmTyped>(node, r), false); }

}  // namespace vyl::core::stdlib::base::object_members
