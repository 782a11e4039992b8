// Listing and mapping types (checked views, the eager walk, keys, defaults) and the collection,
// list, set, map, pair and varargs types.
#include "core/ast/type/collection_type_nodes.h"
#include "core/ast/type/listing_type_nodes.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_pair.h"
#include "type_fixture.h"

namespace vyl::core::typetest {
namespace {

using Id = BaseModule::ClassId;

// Builds listings and mappings directly from constant members, so the tests can put wrong values
// into them and then look at what a check returns, when it fails and what ends up in the caches.
// Views are told apart from the checked objects by comparing heap pointers.
class CollectionTypeTest : public TypeTest {
 protected:
  // A listing (or, with keys, a mapping) of constant members over `parent`.
  Ref<VmListing> listing(std::vector<Value> elements) {
    Ref<MemberMap> members = MemberMap::create();
    // Elements are keyed by their position from 0, and the length passed below has to agree with
    // the number of members put in.
    for (size_t i = 0; i < elements.size(); ++i)
      members->put(MemberKey::element(static_cast<int64_t>(i)), member(elements[i], VmModifier::ELEMENT));
    return VmListing::create(VmFrame::createEmpty(), Ref<VmObject>(listingClass->prototype()), members,
                             static_cast<int32_t>(elements.size()));
  }
  // Without a parent the mapping hangs directly on the class's prototype. The header becomes the
  // source section of the entries, so that a key mismatch has a place to point at.
  Ref<VmMapping> mapping(std::vector<std::pair<Value, Value>> entries, VmObject* parent = nullptr,
                         SourceSection header = SourceSection()) {
    Ref<MemberMap> members = MemberMap::create();
    for (auto& [k, v] : entries) members->put(MemberKey::entry(k), member(v, VmModifier::ENTRY, header));
    return VmMapping::create(VmFrame::createEmpty(), Ref<VmObject>(parent ? parent : mappingClass->prototype()),
                             members);
  }
  // The value is set as a constant, so the member has no body to evaluate. Such members must still
  // go through the checks of a view.
  Ref<ObjectMember> member(Value v, int32_t modifiers, SourceSection header = SourceSection()) {
    Ref<ObjectMember> m = ObjectMember::create(header, header, modifiers, nullptr, "test#x[]");
    m->initConstantValue(std::move(v));
    return m;
  }
  ListingTypeNode* listingOf(TypeNode* element) { return makeNode<ListingTypeNode>(at("Foo"), element); }
  // Reads the way the program itself would, so a view's pending element check is applied on the
  // way.
  Value read(const Value& object, const MemberKey& key) {
    return VmUtils::readMember(static_cast<VmObjectLike*>(object.heap()), key);
  }
};

TEST_F(CollectionTypeTest, ALazyListingCheckHandsOnAViewThatChecksElementsWhenRead) {
  Ref<VmFrame> f = frame();
  Ref<VmListing> mixed = listing({Value::ofInt(1), str("two")});
  ListingTypeNode* ofInt = listingOf(makeNode<IntTypeNode>(at("Int")));
  // The second element is of the wrong type, yet this succeeds: the lazy check looks at the kind
  // of object and leaves the elements for later. The view has the same length and the given
  // listing as its parent.
  Value view = ofInt->execute(*f, Value::ofHeap(mixed.get()));
  ASSERT_TRUE(view.isKind(HeapKind::Listing));
  EXPECT_NE(view.heap(), mixed.get());
  EXPECT_EQ(view.as<VmListing>()->getLength(), 2);
  EXPECT_EQ(view.as<VmListing>()->getParent(), mixed.get());
  EXPECT_EQ(read(view, MemberKey::element(0)).asInt(), 1);
  // The error comes with the first read of the wrong element, while the element before it reads
  // normally.
  VmException bad = errorOf([&] { read(view, MemberKey::element(1)); });
  EXPECT_EQ(messageOf(bad), "Expected value of type `Int`, but got type `String`.\nValue: \"two\"");
  // The checked listing itself keeps the unchecked value.
  EXPECT_EQ(read(Value::ofHeap(mixed.get()), MemberKey::element(1)).asString()->view(), u"two");
  // The complete check fails at once.
  EXPECT_THROW(ofInt->executeEagerly(*f, Value::ofHeap(mixed.get())), VmTypeMismatchException);
  // A value that is no listing at all is refused at once, even by the lazy check.
  EXPECT_EQ(messageOf(*mismatchOf([&] { ofInt->execute(*f, Value::ofInt(1)); })),
            "Expected value of type `Listing`, but got type `Int`.\nValue: 1");
}

// The complete check of a view reads its members as any read does, so the view's pending
// cast applies to constant members too and no unchecked value is left in its cache.
TEST_F(CollectionTypeTest, TheCompleteCheckOfAViewLeavesNoUncheckedMember) {
  Ref<VmFrame> f = frame();
  Ref<VmListing> strings = listing({str("a")});
  // The view now holds a String behind a pending Int check. Nothing has failed so far, because
  // nothing has been read.
  Value view = listingOf(makeNode<IntTypeNode>())->execute(*f, Value::ofHeap(strings.get()));
  ListingTypeNode* anyElements = listingOf(makeNode<StringTypeNode>());
  // The element would satisfy the String type asked for here, but reading it runs the view's own
  // Int check first, so the mismatch names Int.
  VmException viaView = errorOf([&] { anyElements->executeEagerly(*f, view); });
  EXPECT_EQ(messageOf(viaView), "Expected value of type `Int`, but got type `String`.\nValue: \"a\"");
  // Reading again still throws, so the failed pass has not left the raw string behind as a cached
  // value.
  EXPECT_THROW(read(view, MemberKey::element(0)), VmException);
}

TEST_F(CollectionTypeTest, ViewsAreNotStackedForTheSameOrAnEquivalentElementType) {
  Ref<VmFrame> f = frame();
  Ref<VmListing> strings = listing({str("a")});
  ListingTypeNode* ofString = listingOf(makeNode<StringTypeNode>());
  Value view = ofString->execute(*f, Value::ofHeap(strings.get()));
  // The view was made by this very node, and on the next line by another node with an equivalent
  // element type. In both cases it comes back unchanged, so repeated checks do not grow the chain
  // of parents.
  EXPECT_EQ(ofString->execute(*f, view).heap(), view.heap());
  EXPECT_EQ(listingOf(makeNode<StringTypeNode>())->execute(*f, view).heap(), view.heap());
  // A different element type does need a second view on top of the first, and a read then has to
  // pass both checks.
  Value again = listingOf(makeNode<IntTypeNode>())->execute(*f, view);
  EXPECT_NE(again.heap(), view.heap());
  EXPECT_THROW(read(again, MemberKey::element(0)), VmException);  // the inner cast passes, the outer fails
  // No element type to check, no view.
  for (TypeNode* t : {static_cast<TypeNode*>(makeNode<AnyTypeNode>()), static_cast<TypeNode*>(makeNode<UnknownTypeNode>())}) {
    ListingTypeNode* ofAny = listingOf(t);
    // The listing itself comes back, and the quick check can already say Pass, since no element
    // could fail.
    EXPECT_EQ(ofAny->execute(*f, Value::ofHeap(strings.get())).heap(), strings.get());
    EXPECT_EQ(ofAny->quickCheck(Value::ofHeap(strings.get())), TypeNode::QuickAnswer::Pass);
  }
}

TEST_F(CollectionTypeTest, MappingKeysAreCheckedAtOnceAlongTheParentChain) {
  Ref<VmFrame> f = frame();
  auto* type = makeNode<MappingTypeNode>(at("Foo"), makeNode<StringTypeNode>(at("String")), makeNode<IntTypeNode>());
  auto* root = makeNode<ast::SimpleRootNode>(SourceSection(), "test#m", nullptr);
  // The type needs a root above it, because the key mismatch below records an inserted stack frame
  // under that root.
  root->adopt(type);
  // The key is right and the value is wrong. The lazy check passes, since it tests keys at once
  // but leaves values until they are read.
  Ref<VmMapping> good = mapping({{str("a"), str("not checked yet")}});
  Value view = type->execute(*f, Value::ofHeap(good.get()));
  EXPECT_NE(view.heap(), good.get());
  EXPECT_THROW(read(view, MemberKey::entry(str("a"))), VmException);
  // A bad key in the mapping that this one amends fails the lazy check, pointing at the entry.
  Ref<VmMapping> badParent = mapping({{Value::ofInt(1), Value::ofInt(1)}}, nullptr, at("Bar"));
  // The child's own key is fine and the wrong one sits in its parent, so the check has to walk up
  // the chain to find it.
  Ref<VmMapping> child = mapping({{str("b"), Value::ofInt(2)}}, badParent.get());
  auto keyMismatch = mismatchOf([&] { type->execute(*f, Value::ofHeap(child.get())); });
  EXPECT_EQ(messageOf(*keyMismatch), "Expected value of type `String`, but got type `Int`.\nValue: 1");
  // The frame is keyed by the root node that encloses the type, which is how the error can point
  // at the offending entry.
  ASSERT_EQ(keyMismatch->insertedStackFrames().count(root), 1u);
  // `Mapping<String, Any>`: the lazy check returns the mapping itself; the eager one computes
  // and caches every value.
  auto* anyValues = makeNode<MappingTypeNode>(at("Foo"), makeNode<StringTypeNode>(), makeNode<AnyTypeNode>());
  Ref<VmMapping> plain = mapping({{str("k"), Value::ofInt(3)}});
  EXPECT_EQ(anyValues->execute(*f, Value::ofHeap(plain.get())).heap(), plain.get());
  // Nothing is cached after the lazy check. The eager one below has to fill the cache, which tells
  // the two apart even though both accept the mapping.
  EXPECT_TRUE(plain->getCachedValue(MemberKey::entry(str("k"))).isAbsent());
  anyValues->executeEagerly(*f, Value::ofHeap(plain.get()));
  EXPECT_EQ(plain->getCachedValue(MemberKey::entry(str("k"))).asInt(), 3);
}

TEST_F(CollectionTypeTest, DefaultListingsAndMappingsCarryAHiddenDefault) {
  Ref<VmFrame> f = frame();
  // The empty listing sits directly on the class's prototype, and its `default` member is named
  // after the property it was made for: test#foo gives test#foo.default.
  Value ints = listingOf(makeNode<IntTypeNode>())->createDefaultValue(*f, at("Foo"), "test#foo");
  ASSERT_TRUE(ints.isKind(HeapKind::Listing));
  EXPECT_EQ(ints.as<VmListing>()->getLength(), 0);
  EXPECT_EQ(ints.as<VmListing>()->getParent(), listingClass->prototype());
  ObjectMember* defaultMember = ints.as<VmListing>()->getMember(MemberKey(Identifier::DEFAULT));
  ASSERT_NE(defaultMember, nullptr);
  EXPECT_TRUE(defaultMember->isHidden());
  EXPECT_EQ(defaultMember->getQualifiedName(), "test#foo.default");
  // Int has no default value of its own. Making the listing succeeds all the same, and the error
  // comes when `default` is read.
  VmException undefined = errorOf([&] { read(ints, MemberKey(Identifier::DEFAULT)); });
  EXPECT_EQ(undefined.message(), "undefinedPropertyValue");
  // A mapping of listings: `default` is a function giving one and the same empty listing.
  auto* nested = makeNode<MappingTypeNode>(at("Foo"), makeNode<StringTypeNode>(), listingOf(makeNode<IntTypeNode>()));
  Value mappings = nested->createDefaultValue(*f, at("Foo"), "test#bar");
  Value fn = read(mappings, MemberKey(Identifier::DEFAULT));
  ASSERT_TRUE(fn.isKind(HeapKind::Function));
  // Two different keys give the same heap object, so the inner listing is made once and shared by
  // the entries. It carries a hidden `default` of its own in turn.
  Value first = fn.as<VmFunction>()->apply(str("a"));
  EXPECT_EQ(fn.as<VmFunction>()->apply(str("b")).heap(), first.heap());
  ASSERT_TRUE(first.isKind(HeapKind::Listing));
  EXPECT_NE(first.as<VmListing>()->getMember(MemberKey(Identifier::DEFAULT)), nullptr);
  // An unknown element type gives no `default` member at all.
  Value unknown = listingOf(makeNode<UnknownTypeNode>())->createDefaultValue(*f, at("Foo"), "test#baz");
  EXPECT_EQ(unknown.as<VmListing>()->getMember(MemberKey(Identifier::DEFAULT)), nullptr);
}

// A property left undefined has the type's one default on every object: its view is made once,
// unless the element checks read the frame they run in.
TEST_F(CollectionTypeTest, TheViewOfTheTypesOwnDefaultIsMadeOnce) {
  Ref<VmFrame> f = frame();
  // A second frame with another receiver, to show that the remembered view does not depend on the
  // frame in which it was made.
  Ref<VmFrame> other = frame(baseModule.get());
  ListingTypeNode* ofInt = listingOf(makeNode<IntTypeNode>());
  Value ints = ofInt->createDefaultValue(*f, at("Foo"), "test#foo");
  Value view = ofInt->execute(*f, ints);
  EXPECT_NE(view.heap(), ints.heap());
  EXPECT_EQ(view.as<VmListing>()->getParent(), ints.heap());
  // An Int check reads nothing from the frame, so the view made under the first frame can be
  // handed out under this one.
  EXPECT_EQ(ofInt->execute(*other, ints).heap(), view.heap());
  // Any other listing gets a view of its own each time, and so does a later default.
  Ref<VmListing> plain = listing({Value::ofInt(1)});
  // This listing did not come from createDefaultValue, so the node remembers no view for it and
  // two checks give two objects.
  EXPECT_NE(ofInt->execute(*f, Value::ofHeap(plain.get())).heap(), ofInt->execute(*f, Value::ofHeap(plain.get())).heap());
  // A later default takes the place of the first one in the node's memory: its view is then the
  // one reused.
  Value later = ofInt->createDefaultValue(*f, at("Foo"), "test#foo");
  Value laterView = ofInt->execute(*f, later);
  EXPECT_EQ(laterView.as<VmListing>()->getParent(), later.heap());
  EXPECT_EQ(ofInt->execute(*f, later).heap(), laterView.heap());
  // This has to come after the later default was made and checked. The node remembers one default
  // at a time, so the first one now gets a new view.
  EXPECT_NE(ofInt->execute(*f, ints).heap(), view.heap());
  // Element checks that run constraints may read the frame: a view for each check.
  auto* positive = makeNode<ConstrainedTypeNode>(
      at("String(length > 3)"), makeNode<StringTypeNode>(at("String", 2)),
      std::vector<TypeConstraintNode*>{makeNode<TypeConstraintNode>(
          at("length > 3"), makeNode<LambdaNode>([](VmFrame&) { return Value::ofBoolean(true); }))});
  ListingTypeNode* constrained = listingOf(positive);
  Value strings = constrained->createDefaultValue(*f, at("Foo"), "test#bar");
  // Both calls use the same default and the same frame, so the two views differ solely because the
  // element type is constrained.
  EXPECT_NE(constrained->execute(*f, strings).heap(), constrained->execute(*f, strings).heap());
  // A mapping's default as a listing's, its (no) keys checked each time.
  auto* type = makeNode<MappingTypeNode>(at("Foo"), makeNode<StringTypeNode>(), makeNode<IntTypeNode>());
  Value entries = type->createDefaultValue(*f, at("Foo"), "test#baz");
  Value mappingView = type->execute(*f, entries);
  EXPECT_EQ(mappingView.as<VmMapping>()->getParent(), entries.heap());
  // The view of a mapping's default is shared between frames as well, since neither String nor Int
  // needs the frame.
  EXPECT_EQ(type->execute(*other, entries).heap(), mappingView.heap());
}

TEST_F(CollectionTypeTest, ListsAreRebuiltAroundCheckedViewsOnly) {
  Ref<VmFrame> f = frame();
  auto* ofInt = makeNode<ListTypeNode>(at("Foo"), makeNode<IntTypeNode>(at("Int")));
  Value empty = Value::ofHeap(VmList::empty());
  // An empty list holds nothing to check or wrap, so the very same object is returned.
  EXPECT_EQ(ofInt->execute(*f, empty).heap(), empty.heap());
  // Two elements are wrong, the string and the Boolean. The mismatch names the string, the first
  // in order.
  Value mixed = Value::of(VmList::create(std::vector<Value>{Value::ofInt(1), str("a"), Value::ofBoolean(true)}));
  EXPECT_EQ(messageOf(*mismatchOf([&] { ofInt->execute(*f, mixed); })),
            "Expected value of type `Int`, but got type `String`.\nValue: \"a\"");
  // Null, a set and a listing are each refused for their own kind, with List as the expected
  // class, before elements come into it.
  for (const Value& notAList : {Value::null(), Value::ofHeap(VmSet::empty()), Value::ofHeap(BaseModule::current()->getEmptyListing())}) {
    auto m = mismatchOf([&] { ofInt->execute(*f, notAList); });
    EXPECT_EQ(dynamic_cast<const VmTypeMismatchException::Simple&>(*m).expectedClass(), baseClass(Id::List));
  }
  ListingTypeNode* listingOfInt = listingOf(makeNode<IntTypeNode>());
  auto* ofListings = makeNode<ListTypeNode>(at("Foo"), listingOfInt);
  Ref<VmListing> a = listing({Value::ofInt(1)});
  // Checked by the same node that the list type holds, so the list check later finds this element
  // already in its final form.
  Value alreadyChecked = listingOfInt->execute(*f, Value::ofHeap(listing({Value::ofInt(2)}).get()));
  Value list = Value::of(VmList::create(std::vector<Value>{Value::ofHeap(a.get()), alreadyChecked}));
  Value rebuilt = ofListings->execute(*f, list);
  // One element that has to be wrapped is enough to make a new list. The others are carried over,
  // and the given list is left alone because other code may hold it.
  ASSERT_NE(rebuilt.heap(), list.heap());
  EXPECT_NE(rebuilt.as<VmList>()->get(0).heap(), a.get());            // wrapped
  EXPECT_EQ(rebuilt.as<VmList>()->get(1).heap(), alreadyChecked.heap());  // kept
  EXPECT_EQ(list.as<VmList>()->get(0).heap(), a.get());                // the given list is unchanged
  EXPECT_EQ(ofListings->executeEagerly(*f, list).heap(), list.heap());  // an eager check rebuilds nothing
}

// A list, set, map or pair whose members all pass at a glance passes at a glance itself, and the
// first member that does not (in the order the checks take them) decides the answer; a pass is
// what both checks return unchanged, a fail what they raise.
TEST_F(CollectionTypeTest, TheQuickAnswerOfACollectionIsThatOfItsMembersInOrder) {
  Ref<VmFrame> f = frame();
  using QA = TypeNode::QuickAnswer;
  auto list = [](std::vector<Value> elements) { return Value::of(VmList::create(std::move(elements))); };
  auto set = [](std::vector<Value> elements) {
    // The set is built from a list's elements.
    return Value::of(VmSet::create(VmList::create(std::move(elements))->elements()));
  };
  // A plain listing with no view around it, so a lazy check against a listing type would have to
  // wrap it. That is what makes its quick answer Unknown, although its element is an Int.
  Value aListing = Value::ofHeap(listing({Value::ofInt(1)}).get());
  auto* listOfInt = makeNode<ListTypeNode>(at("Foo"), makeNode<IntTypeNode>(at("Int")));
  auto* listOfListings = makeNode<ListTypeNode>(at("Foo"), listingOf(makeNode<IntTypeNode>()));
  auto* setOfString = makeNode<SetTypeNode>(at("Foo"), makeNode<StringTypeNode>(at("String")));
  auto* collectionOfInt = makeNode<CollectionTypeNode>(at("Foo"), makeNode<IntTypeNode>(at("Int")));
  auto* mapOfStringToInt =
      makeNode<MapTypeNode>(at("Foo"), makeNode<StringTypeNode>(at("String")), makeNode<IntTypeNode>(at("Int")));
  auto* pairOfIntAndListing = makeNode<PairTypeNode>(at("Foo"), makeNode<IntTypeNode>(at("Int")),
                                                     listingOf(makeNode<IntTypeNode>()));
  auto map = [](std::vector<std::pair<Value, Value>> entries) {
    Ref<VmMap> m = Ref<VmMap>(VmMap::empty());
    // put() returns a map, which has to be assigned back. The shared empty map from which the loop
    // starts stays as it was.
    for (auto& [k, v] : entries) m = m->put(k, v);
    return Value::of(std::move(m));
  };
  auto pair = [](Value first, Value second) { return Value::of(VmPair::create(std::move(first), std::move(second))); };
  struct Case {
    TypeNode* type;
    Value value;
    QA answer;
  };
  std::vector<Value> thousand;
  // A thousand good elements show that the quick check does not give up on a long list. With a
  // string added as element 1001, it must still reach the end and answer Fail.
  for (int i = 0; i < 1000; ++i) thousand.push_back(Value::ofInt(i));
  std::vector<Value> thousandThenString = thousand;
  thousandThenString.push_back(str("x"));
  // In the mixed cases the order counts. A list of an Int and then a listing fails on the Int
  // before the Unknown of the listing is met, and so does a pair whose first member is wrong. A
  // pair with a good first member goes on to its second, which decides.
  Case cases[] = {
      {listOfInt, Value::ofHeap(VmList::empty()), QA::Pass},
      {listOfInt, list({Value::ofInt(1), Value::ofInt(2)}), QA::Pass},
      {listOfInt, list(thousand), QA::Pass},
      {listOfInt, list(thousandThenString), QA::Fail},
      {listOfInt, list({str("a"), Value::ofInt(1)}), QA::Fail},
      {listOfInt, set({Value::ofInt(1)}), QA::Fail},
      {listOfListings, list({aListing}), QA::Unknown},  // the listing needs its checked view
      {listOfListings, list({Value::ofInt(1), aListing}), QA::Fail},
      {setOfString, set({str("a"), str("b")}), QA::Pass},
      {setOfString, set({str("a"), Value::ofInt(1)}), QA::Fail},
      {collectionOfInt, list({Value::ofInt(1)}), QA::Pass},
      {collectionOfInt, set({Value::ofInt(1), Value::ofInt(2)}), QA::Pass},
      {collectionOfInt, set({Value::ofInt(1), str("a")}), QA::Fail},
      {mapOfStringToInt, map({{str("a"), Value::ofInt(1)}, {str("b"), Value::ofInt(2)}}), QA::Pass},
      {mapOfStringToInt, map({{str("a"), Value::ofInt(1)}, {Value::ofInt(2), Value::ofInt(2)}}), QA::Fail},
      {mapOfStringToInt, map({{str("a"), str("b")}}), QA::Fail},
      {pairOfIntAndListing, pair(Value::ofInt(1), aListing), QA::Unknown},
      {pairOfIntAndListing, pair(str("x"), aListing), QA::Fail},
      {pairOfIntAndListing, pair(Value::ofInt(1), Value::ofInt(2)), QA::Fail},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    // The quick check takes no frame. Its answer is then held against the full checks, so a quick
    // Pass or Fail that the lazy or the eager check would contradict makes the case fail.
    EXPECT_EQ(c.type->quickCheck(c.value), c.answer);
    // A Pass promises more than acceptance: both checks must return the same heap object, so a
    // caller may skip them. An Unknown promises nothing, so those cases end with the quick answer.
    if (c.answer == QA::Pass) {
      EXPECT_EQ(c.type->executeLazily(*f, c.value).heap(), c.value.heap());
      EXPECT_EQ(c.type->executeEagerly(*f, c.value).heap(), c.value.heap());
    } else if (c.answer == QA::Fail) {
      EXPECT_THROW(c.type->executeLazily(*f, c.value), VmTypeMismatchException);
      EXPECT_THROW(c.type->executeEagerly(*f, c.value), VmTypeMismatchException);
    }
  }
}

TEST_F(CollectionTypeTest, SetsMapsPairsAndCollections) {
  Ref<VmFrame> f = frame();
  auto* collectionOfInt = makeNode<CollectionTypeNode>(at("Foo"), makeNode<IntTypeNode>());
  // The wrong element is the second, so the throw below shows that the check goes on past the
  // first.
  Value set = Value::of(VmSet::create(VmList::create(std::vector<Value>{Value::ofInt(1), str("a")})->elements()));
  EXPECT_THROW(collectionOfInt->execute(*f, set), VmTypeMismatchException);  // set elements: always eager
  // A map is not a Collection, so even an empty one is refused, and the expected class is
  // Collection and not List or Set.
  auto notCollection = mismatchOf([&] { collectionOfInt->execute(*f, Value::ofHeap(VmMap::empty())); });
  EXPECT_EQ(dynamic_cast<const VmTypeMismatchException::Simple&>(*notCollection).expectedClass(),
            baseClass(Id::Collection));
  auto* mapOfListings = makeNode<MapTypeNode>(at("Foo"), makeNode<StringTypeNode>(at("String")),
                                              listingOf(makeNode<IntTypeNode>()));
  Ref<VmListing> l = listing({Value::ofInt(1)});
  Value map = Value::of(VmMap::empty()->put(str("k"), Value::ofHeap(l.get())));
  // The value needs a checked view, so the map is built anew around it, just as a list would be.
  Value rebuilt = mapOfListings->execute(*f, map);
  EXPECT_NE(rebuilt.heap(), map.heap());
  EXPECT_NE(rebuilt.as<VmMap>()->getOrNull(str("k")).heap(), l.get());
  // A bad key is reported before a bad value of the same entry.
  Value badBoth = Value::of(VmMap::empty()->put(Value::ofInt(1), Value::ofInt(2)));
  // The key type and the value type have different source sections. The mismatch carries that of
  // the String, so the key was tested first.
  EXPECT_EQ(mismatchOf([&] { mapOfListings->execute(*f, badBoth); })->getSourceSection(), at("String"));
  auto* pairType = makeNode<PairTypeNode>(at("Foo"), listingOf(makeNode<IntTypeNode>()), makeNode<IntTypeNode>());
  Value pair = Value::of(VmPair::create(Value::ofHeap(l.get()), Value::ofInt(2)));
  // The first member needs a view and the second does not: a new pair is made, with the 2 carried
  // over.
  Value newPair = pairType->execute(*f, pair);
  EXPECT_NE(newPair.heap(), pair.heap());
  EXPECT_EQ(newPair.as<VmPair>()->getSecond().asInt(), 2);
  auto* intPair = makeNode<PairTypeNode>(at("Foo"), makeNode<IntTypeNode>(), makeNode<IntTypeNode>());
  Value ints = Value::of(VmPair::create(Value::ofInt(1), Value::ofInt(2)));
  // With nothing to wrap in either member, the given pair itself comes back.
  EXPECT_EQ(intPair->execute(*f, ints).heap(), ints.heap());
}

TEST_F(CollectionTypeTest, DefaultsEquivalenceAndVarArgs) {
  Ref<VmFrame> f = frame();
  auto i = [] { return makeNode<IntTypeNode>(); };
  // The defaults are the shared empty objects, not new ones, which the heap comparison shows. A
  // Collection takes the empty list as its default.
  EXPECT_EQ(makeNode<ListTypeNode>(SourceSection(), i())->createDefaultValue(*f, SourceSection(), "x").heap(),
            VmList::empty());
  EXPECT_EQ(makeNode<CollectionTypeNode>(SourceSection(), i())->createDefaultValue(*f, SourceSection(), "x").heap(),
            VmList::empty());
  EXPECT_EQ(makeNode<SetTypeNode>(SourceSection(), i())->createDefaultValue(*f, SourceSection(), "x").heap(),
            VmSet::empty());
  EXPECT_EQ(makeNode<MapTypeNode>(SourceSection(), i(), i())->createDefaultValue(*f, SourceSection(), "x").heap(),
            VmMap::empty());
  // A pair cannot be empty, so its type has no default and the result is absent.
  EXPECT_TRUE(makeNode<PairTypeNode>(SourceSection(), i(), i())->createDefaultValue(*f, SourceSection(), "x").isAbsent());
  EXPECT_TRUE(makeNode<ListTypeNode>(SourceSection(), i())->isEquivalentTo(makeNode<ListTypeNode>(SourceSection(), i())));
  auto* collection = makeNode<CollectionTypeNode>(SourceSection(), i());
  EXPECT_TRUE(collection->isEquivalentTo(collection));
  // Unlike the list type above, a Collection type is equivalent to itself but not to a second node
  // with the same element type.
  EXPECT_FALSE(collection->isEquivalentTo(makeNode<CollectionTypeNode>(SourceSection(), i())));
  auto* varArgs = makeNode<VarArgsTypeNode>(at("Foo"), i());
  // The varargs type refuses even a good Int with an error of its own, since it cannot be used as
  // an ordinary type check.
  VmException check = errorOf([&] { varArgs->execute(*f, Value::ofInt(1)); });
  EXPECT_EQ(check.message(), "internalStdLibClass");
  EXPECT_EQ(check.sourceSection(), at("Foo"));
  // Asked for a default, it reports the section passed in by the caller, whereas the check above
  // reports the node's own.
  VmException byDefault = errorOf([&] { varArgs->createDefaultValue(*f, at("Bar"), "x"); });
  EXPECT_EQ(byDefault.sourceSection(), at("Bar"));
}

}  // namespace
}  // namespace vyl::core::typetest
