// Typed property bodies, property type checks, default bodies, element/entry bodies, the
// choice of member body for a property, delegating members and collection literals.
#include "core/ast/expression/literal/collection_literal_nodes.h"
#include "core/ast/member/element_or_entry_nodes.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_utils_build.h"
#include "node_fixture.h"

namespace vyl::core::nodetest {
namespace {

using ast::member::DefaultPropertyBodyNode;
using ast::member::LocalTypedPropertyNode;
using ast::member::PropertyTypeNode;
using ast::member::TypeCheckedPropertyNode;
using ast::member::TypedPropertyNode;

// Exercises member bodies from two sides: called directly with an argument array, and read through
// objects of various classes. The array holds receiver, owner, key and an optional marker that
// turns the type check off. The test types note which values they checked and how many defaults
// they made, so a test can prove that a check was skipped or a default reused. Later suites cover
// objects that delegate reads to another source, and the list, set and map literals.
class TypedPropertyTest : public NodeTest {
 protected:
  // Gives a new node per call, so the counts kept by one type are not mixed with those of another
  // in the same test.
  TestType* intType() { return makeNode<TestType>("Int", [](const Value& v) { return v.isInt(); }); }
  PropertyTypeNode* check(TestType* type) { return makeNode<PropertyTypeNode>(FrameDescriptor(), "C.x", type); }
};

// The check belongs to the property's body, and the caller of the body can switch it off by
// passing the marker as fourth argument.
TEST_F(TypedPropertyTest, ADeclaredTypeChecksTheBodyUnlessTheReadAsksForNoCheck) {
  TestType* type = intType();
  Ref<VmClass> c = makeClass("C", typedClass.get(), VmModifier::OPEN, "m", "file:///m.vyl");
  Ref<ObjectMember> x = member<ast::member::UntypedObjectMemberNode>(id("x"), constantNode(str("one")));
  // The typed body takes the member as an argument, so the member must exist first. This call then
  // puts the typed body in the place of the untyped one.
  x->initMemberNode(makeNode<TypedPropertyNode>(FrameDescriptor(), x, constantNode(str("one")), check(type)));
  Ref<VmTyped> object = VmTyped::create(VmFrame::createEmpty(), Ref<VmTyped>(c->prototype()), c, MemberMap::create());
  Value args[4] = {object->self(), object->self(), MemberKey(id("x")).toValue(), VmUtils::noTypeCheckMarker()};
  EXPECT_EQ(x->memberNode()->call(args, 4).asString()->view(), u"one");  // a super read: unchecked
  // The array is the same, but a count of 3 hides the marker, so the check runs and refuses the
  // string.
  EXPECT_EQ(errorOf([&] { x->memberNode()->call(args, 3); }).message(), "typeMismatch");
  // One recorded value for two calls: the first read never reached the type.
  ASSERT_EQ(type->checked.size(), 1u);
  Value notTheMarker[4] = {args[0], args[1], args[2], Value::null()};
  EXPECT_THROW(x->memberNode()->call(notTheMarker, 4), VmException);  // any other fourth argument checks
}

// The body carries no type of its own. It finds one through the class of the owner it is read
// from, so the same member can be checked on one object and left alone on another.
TEST_F(TypedPropertyTest, AnUntypedPropertyIsCheckedAgainstTheDeclaringClassWithItsPrototypeAsOwner) {
  auto* type = makeNode<TestType>("Int", [](const Value& v) { return v.isInt(); });
  auto* typeCheck = makeNode<PropertyTypeNode>(FrameDescriptor(), "Base.x", type);
  Ref<VmClass> base = makeClass("Base", typedClass.get(), VmModifier::OPEN, "m", "file:///m.vyl");
  // `Derived` does not declare `x`, so the type has to be found in its superclass.
  Ref<VmClass> derived = makeClass("Derived", base.get(), 0, "m", "file:///m.vyl");
  declare(base.get(), "x", 0, typeCheck);
  // This one member is shared by three owners below. Whatever is learned from the first owner must
  // not be applied to the others.
  Ref<ObjectMember> x = member<TypeCheckedPropertyNode>(id("x"), constantNode(str("s")));
  Ref<MemberMap> members = MemberMap::create();
  members->put(MemberKey(id("x")), x);
  Ref<VmTyped> object = VmTyped::create(VmFrame::createEmpty(), Ref<VmTyped>(derived->prototype()), derived, members);
  EXPECT_EQ(errorOf([&] { read(object.get(), MemberKey(id("x"))); }).message(), "typeMismatch");

  // A dynamic owner is never checked.
  Ref<VmDynamic> dynamic = VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), members, 0);
  EXPECT_EQ(read(dynamic.get(), MemberKey(id("x"))).asString()->view(), u"s");

  // A class that declares the property without a type leaves it unchecked.
  Ref<VmClass> loose = makeClass("Loose", typedClass.get(), 0, "m", "file:///m.vyl");
  declare(loose.get(), "x", 0);
  Ref<VmTyped> looseObject = VmTyped::create(VmFrame::createEmpty(), Ref<VmTyped>(loose->prototype()), loose, members);
  EXPECT_EQ(read(looseObject.get(), MemberKey(id("x"))).asString()->view(), u"s");
  // The count is still 1 after three reads, so the Dynamic and the `Loose` object never consulted
  // the type.
  EXPECT_EQ(type->checked.size(), 1u);
}

TEST_F(TypedPropertyTest, TheCheckOfAnInheritedPropertyRunsWithTheDeclaringPrototype) {
  Value ownerSeen;
  // Accepts any value and records the owner of the frame in which the check runs. The pointer
  // refers to a local of the test, which outlives the read.
  struct OwnerType final : ast::type::TypeNode {
    Value* seen;
    explicit OwnerType(Value* s) : seen(s) {}
    Value execute(VmFrame& f, const Value& v) override {
      *seen = f.owner();
      return v;
    }
  };
  auto* typeCheck = makeNode<PropertyTypeNode>(FrameDescriptor(), "Base.x", makeNode<OwnerType>(&ownerSeen));
  Ref<VmClass> base = makeClass("Base", typedClass.get(), VmModifier::OPEN, "m", "file:///m.vyl");
  Ref<VmClass> derived = makeClass("Derived", base.get(), 0, "m", "file:///m.vyl");
  declare(base.get(), "x", 0, typeCheck);
  Ref<MemberMap> members = MemberMap::create();
  members->put(MemberKey(id("x")), member<TypeCheckedPropertyNode>(id("x"), constantNode(Value::ofInt(1))));
  Ref<VmTyped> object = VmTyped::create(VmFrame::createEmpty(), Ref<VmTyped>(derived->prototype()), derived, members);
  EXPECT_EQ(read(object.get(), MemberKey(id("x"))).asInt(), 1);
  // The owner is the prototype of `Base`, which declares the property, and not the object or the
  // prototype of `Derived`.
  EXPECT_EQ(ownerSeen.heap(), base->prototype());
}

// A local typed property behaves differently from a typed class property: its type is resolved on
// first use, and the marker does not skip the check.
TEST_F(TypedPropertyTest, ALocalTypedPropertyResolvesOnceAndIgnoresTheNoCheckMarker) {
  TestType* type = intType();
  type->defaultValue = Value::ofInt(99);
  auto* unresolved = makeNode<TestUnresolvedType>(type);
  Ref<ObjectMember> m = ObjectMember::create(SourceSection(), at(5, 3), VmModifier::LOCAL,
                                             Identifier::property(u"p", true), "p");
  auto* body = makeNode<LocalTypedPropertyNode>(FrameDescriptor(), m, constantNode(str("no")), unresolved);
  m->initMemberNode(body);
  Ref<VmDynamic> owner = VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), MemberMap::create(), 0);
  Value args[4] = {owner->self(), owner->self(), MemberKey::localValue(m.get()).toValue(), VmUtils::noTypeCheckMarker()};
  // With the marker present the string is still refused, where TypedPropertyNode would have
  // returned it.
  EXPECT_EQ(errorOf([&] { body->call(args, 4); }).message(), "typeMismatch");
  EXPECT_EQ(errorOf([&] { body->call(args, 3); }).message(), "typeMismatch");
  // Two calls ran but the type was resolved once, so the resolved type is kept even when the check
  // fails.
  EXPECT_EQ(unresolved->resolutions, 1);
  EXPECT_EQ(m->getLocalPropertyDefaultValue(*frame()).asInt(), 99);
  EXPECT_EQ(m->getLocalPropertyDefaultValue(*frame()).asInt(), 99);
  EXPECT_EQ(type->defaultsMade, 1);  // cached whatever the type's finality
}

// Over three rounds the final type makes its default once and the open type three times. Both
// return the right value each time, so only the counters reveal the caching.
TEST_F(TypedPropertyTest, APropertyTypeKeepsItsDefaultOnlyForAFinalType) {
  TestType* finalType = intType();
  finalType->defaultValue = Value::ofInt(1);
  TestType* openType = intType();
  openType->defaultValue = Value::ofInt(2);
  openType->isFinal = false;
  PropertyTypeNode* finalCheck = check(finalType);
  PropertyTypeNode* openCheck = check(openType);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(finalCheck->getDefaultValue(*frame()).asInt(), 1);
    EXPECT_EQ(openCheck->getDefaultValue(*frame()).asInt(), 2);
  }
  EXPECT_EQ(finalType->defaultsMade, 1);
  EXPECT_EQ(openType->defaultsMade, 3);
}

// When a property has no body, reading it gives the default of its type. Without a type, or with a
// type that has no default, the read ends in an undefined value error.
TEST_F(TypedPropertyTest, APropertyWithoutAValueIsItsTypesDefaultOrUndefined) {
  TestType* type = intType();
  Ref<VmDynamic> receiver = VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), MemberMap::create(), 0);
  Ref<VmFrame> f = frame(receiver->self(), receiver->self());
  auto* withType = makeNode<DefaultPropertyBodyNode>(at(20, 4), id("name"), check(type));
  auto* untyped = makeNode<DefaultPropertyBodyNode>(at(40, 4), id("name"), nullptr);
  VmException e = errorOf([&] { withType->executeGeneric(*f); });  // this type gives no default
  EXPECT_TRUE(e.isUndefinedValue());
  EXPECT_EQ(e.message(), "undefinedPropertyValue");
  EXPECT_EQ(e.sourceSection(), at(20, 4));
  // The error carries the receiver of the frame, so the object whose property is undefined can be
  // reported.
  EXPECT_EQ(e.receiver().heap(), receiver.get());
  TestType* withDefault = intType();
  // Zero is a real default and must not be mistaken for a missing one.
  withDefault->defaultValue = Value::ofInt(0);
  EXPECT_EQ(makeNode<DefaultPropertyBodyNode>(at(20, 4), id("name"), check(withDefault))->executeGeneric(*f).asInt(), 0);
  EXPECT_EQ(errorOf([&] { untyped->executeGeneric(*f); }).sourceSection(), at(40, 4));
}

TEST_F(TypedPropertyTest, ElementsOfDynamicsAreUncheckedAndListingsApplyTheirCasts) {
  auto* cast = makeNode<ast::member::ListingOrMappingTypeCastNode>(intType(), "listing");
  // The element is a string while the cast asks for an Int, so a read that applies the cast must
  // fail.
  Ref<ObjectMember> element = member<ast::member::ElementOrEntryNode>(nullptr, constantNode(str("e")), VmModifier::ELEMENT);
  Ref<MemberMap> members = MemberMap::create();
  members->put(MemberKey::element(0), element);
  Ref<VmDynamic> dynamic = VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), members, 1);
  EXPECT_EQ(read(dynamic.get(), MemberKey::element(0)).asString()->view(), u"e");

  Ref<VmListing> listing = VmListing::create(VmFrame::createEmpty(), Ref<VmObject>(listingClass->prototype()), members, 1);
  // The layer has no members of its own. Its element is found in the original listing, and the
  // cast is applied because the read goes through the layer; reading the original directly stays
  // unchecked.
  Ref<VmListing> checked = VmListing::createCastLayer(VmFrame::createEmpty(), listing, Ref<MemberMap>(MemberMap::empty()), 1,
                                                      cast, listing->self(), listing);
  EXPECT_EQ(read(listing.get(), MemberKey::element(0)).asString()->view(), u"e");
  EXPECT_EQ(errorOf([&] { read(checked.get(), MemberKey::element(0)); }).message(), "typeMismatch");
  // The receiver is the cast layer and the owner the listing that holds the element. The marker
  // makes the body return the raw string.
  Value super[4] = {checked->self(), listing->self(), MemberKey::element(0).toValue(), VmUtils::noTypeCheckMarker()};
  EXPECT_EQ(element->memberNode()->call(super, 4).asString()->view(), u"e");  // a super read skips the casts
}

TEST_F(TypedPropertyTest, PropertyMembersAreConstantsOrTheBodyTheirKindNeeds) {
  auto* type = makeNode<TestUnresolvedType>(intType());
  FrameDescriptor d;
  auto make = [&](int32_t modifiers, ExpressionNode* body, PropertyTypeNode* ptn) {
    return createObjectProperty(SourceSection(), SourceSection(), id("p"), "p", d, modifiers, body, ptn);
  };
  // A constant without a type needs no body: the value is kept in the member and memberNode() is
  // null.
  Ref<ObjectMember> constant = make(0, constantNode(Value::ofInt(1)), nullptr);
  EXPECT_EQ(constant->getConstantValue().asInt(), 1);
  EXPECT_EQ(constant->memberNode(), nullptr);
  auto* computed = makeNode<LambdaNode>([](VmFrame&) { return Value::ofInt(2); });
  // A plain computed property may have a type declared in its owner's class, so it gets the body
  // that looks for one. A local property cannot match such a declaration and gets the untyped
  // body.
  EXPECT_NE(dynamic_cast<TypeCheckedPropertyNode*>(make(0, computed, nullptr)->memberNode()), nullptr);
  EXPECT_NE(dynamic_cast<ast::member::UntypedObjectMemberNode*>(make(VmModifier::LOCAL, computed, nullptr)->memberNode()), nullptr);
  EXPECT_NE(dynamic_cast<TypedPropertyNode*>(make(0, computed, check(intType()))->memberNode()), nullptr);
  // A local property with a type is never reduced to a constant.
  Ref<ObjectMember> local = createLocalObjectProperty(SourceSection(), SourceSection(), Identifier::property(u"q", true), "q",
                                                      d, VmModifier::LOCAL, constantNode(Value::ofInt(3)), type);
  EXPECT_FALSE(local->hasConstantValue());
  EXPECT_NE(dynamic_cast<LocalTypedPropertyNode*>(local->memberNode()), nullptr);
  EXPECT_TRUE(createLocalObjectProperty(SourceSection(), SourceSection(), Identifier::property(u"q", true), "q", d,
                                        VmModifier::LOCAL, constantNode(Value::ofInt(3)), nullptr)
                  ->hasConstantValue());
}

}  // namespace
}  // namespace vyl::core::nodetest


namespace vyl::core::nodetest {
namespace {

using ConversionAndCollectionTest = NodeTest;

TEST_F(ConversionAndCollectionTest, ConvertedObjectsReadTheirSourceOrFallBackToTheirParent) {
  // The parent (a class prototype) defines `a` and `b`; the source defines only `a`.
  Ref<MemberMap> defaults = MemberMap::create();
  defaults->put(MemberKey(id("a")), constantMember(id("a"), str("default a")));
  defaults->put(MemberKey(id("b")), constantMember(id("b"), str("default b")));
  Ref<VmDynamic> parent = VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), defaults, 0);
  Ref<MemberMap> sourceMembers = MemberMap::create();
  sourceMembers->put(MemberKey(id("a")), constantMember(id("a"), str("source a")));
  Ref<VmDynamic> source = VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), sourceMembers, 0);

  // Gives the object its own `a` and `b`, both with the delegating body. They hide the parent's
  // members, so a read has to pass through the body, which looks in the extra storage first.
  auto delegating = [&](ExpressionNode* body, Ref<HeapObject> storage) {
    Ref<MemberMap> members = MemberMap::create();
    for (const char* name : {"a", "b"}) members->put(MemberKey(id(name)), member(id(name), body));
    Ref<VmDynamic> converted = VmDynamic::create(VmFrame::createEmpty(), parent, members, 0);
    converted->setExtraStorage(std::move(storage));
    return converted;
  };
  Ref<VmDynamic> fromObject = delegating(makeNode<ast::member::DelegateToExtraStorageObjOrParentNode>(), source);
  EXPECT_EQ(read(fromObject.get(), MemberKey(id("a"))).asString()->view(), u"source a");
  EXPECT_EQ(read(fromObject.get(), MemberKey(id("b"))).asString()->view(), u"default b");
  Ref<VmDynamic> strict = delegating(makeNode<ast::member::DelegateToExtraStorageObjNode>(), source);
  // The strict body does not fall back: `b` fails although the parent defines it.
  EXPECT_NE(errorOf([&] { read(strict.get(), MemberKey(id("b"))); }).message().find("cannotFind"), std::string::npos);

  // A `Map` is looked up by the property name's text; other keys never reach a property.
  VmMap::Builder builder;
  builder.add(str("a"), str("map a"));
  // An entry with an Int key, to show that it does not disturb the lookup by name.
  builder.add(Value::ofInt(1), str("one"));
  Ref<VmDynamic> fromMap = delegating(makeNode<ast::member::DelegateToExtraStorageMapOrParentNode>(), builder.build());
  EXPECT_EQ(read(fromMap.get(), MemberKey(id("a"))).asString()->view(), u"map a");
  EXPECT_EQ(read(fromMap.get(), MemberKey(id("b"))).asString()->view(), u"default b");
}

TEST_F(ConversionAndCollectionTest, CollectionLiteralsKeepOrderAndTheirDuplicateRules) {
  using namespace ast::expression::literal;
  // Turns values of any kind into constant nodes in the given order; the map literal below passes
  // strings as well.
  auto ints = [](std::initializer_list<Value> values) {
    std::vector<ExpressionNode*> nodes;
    for (const Value& v : values) nodes.push_back(constantNode(v));
    return nodes;
  };
  Ref<VmFrame> f = frame();
  Value list = makeNode<ListLiteralNode>(SourceSection(), ints({Value::ofInt(2), Value::ofInt(1), Value::ofInt(2)}))
                   ->executeGeneric(*f);
  // A list keeps its duplicates: 2, 1, 2 has length 3.
  EXPECT_EQ(list.dyn<VmList>()->getLength(), 3);
  Value set = makeNode<SetLiteralNode>(SourceSection(), ints({Value::ofInt(1), Value::ofInt(2), Value::ofInt(1)}))
                  ->executeGeneric(*f);
  std::vector<Value> elements = set.dyn<VmSet>()->toArray();
  // The second 1 is dropped and the first keeps its place, so 1, 2, 1 becomes 1, 2.
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].asInt(), 1);
  EXPECT_EQ(elements[1].asInt(), 2);
  // The nodes alternate between key and value, which gives the pairs a=1, b=2 and a=3. The
  // repeated key keeps one entry with the later value, so the length is 2 and `a` is 3.
  Value map = makeNode<MapLiteralNode>(SourceSection(), ints({str("a"), Value::ofInt(1), str("b"), Value::ofInt(2),
                                                              str("a"), Value::ofInt(3)}))
                  ->executeGeneric(*f);
  EXPECT_EQ(map.dyn<VmMap>()->getLength(), 2);
  EXPECT_EQ(map.dyn<VmMap>()->getOrNull(str("a")).asInt(), 3);
}

}  // namespace
}  // namespace vyl::core::nodetest
