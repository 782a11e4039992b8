// Object literals over hand-built bodies: the node chosen by body shape, the parent kinds it
// amends, the checks and the order in which they report, and function amendment.
#include "core/ast/expression/literal/elements_literal_node.h"
#include "core/ast/expression/literal/empty_object_literal_node.h"
#include "core/ast/expression/literal/entries_literal_nodes.h"
#include "core/ast/expression/literal/properties_literal_node.h"
#include "core/ast/frame/enclosing_frame_nodes.h"
#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "node_fixture.h"

namespace vyl::core::nodetest {
namespace {

using namespace ast::expression::literal;

// Builds literal nodes by hand, evaluates them in a frame and checks either the resulting object
// or the VmException they raise. Source offsets carry meaning: 800 is the literal, 900 its parent
// expression, and small offsets are member headers, so the section of an error tells which part it
// blames. The helpers make members, parents and nodes; a test combines them, runs executeGeneric
// and compares heap pointers where sharing matters. A later suite runs a literal behind a setup
// step in one root frame, to see which value an amended function takes as `this`.
class ObjectLiteralTest : public NodeTest {
 protected:
  // The parent expression of every literal here sits at offset 900.
  ExpressionNode* parent(Value v) { return constantNode(std::move(v), at(900, 6)); }
  // Members go in by list order, and that order matters: when several members are wrong, tests
  // expect the first one in the map to be named.
  Ref<MemberMap> map(std::initializer_list<std::pair<MemberKey, Ref<ObjectMember>>> members) {
    Ref<MemberMap> m = MemberMap::create();
    for (const auto& [k, v] : members) m->put(k, v);
    return m;
  }
  Ref<ObjectMember> element(int32_t headerAt, Value v) {
    return constantMember(nullptr, std::move(v), VmModifier::ELEMENT, at(headerAt));
  }
  Ref<ObjectMember> entry(int32_t headerAt, Value v) {
    return constantMember(nullptr, std::move(v), VmModifier::ENTRY, at(headerAt));
  }
  // The LOCAL modifier also selects the identifier: a local name is made with the `true` flag, so
  // it is a different key from the plain name. The header is three long, which is why expected
  // sections read `at(30, 3)`.
  Ref<ObjectMember> property(const char* name, Value v, int32_t headerAt = 0, int32_t modifiers = 0) {
    return constantMember(modifiers & VmModifier::LOCAL ? Identifier::property(utf8ToUtf16(name), true) : id(name),
                          std::move(v), modifiers, at(headerAt, 3));
  }
  // Parameters and their types travel separately. A caller that passes oneParameter() also passes
  // `{nullptr}`, a list holding one null type, so that both describe one parameter.
  PropertiesLiteralNode* properties(Ref<MemberMap> members, ExpressionNode* parentNode,
                                    std::optional<FrameDescriptor> parameters = std::nullopt,
                                    std::vector<ast::type::UnresolvedTypeNode*> types = {}) {
    return makeNode<PropertiesLiteralNode>(at(800), "test", false, std::move(parameters), std::move(types),
                                           std::move(members), parentNode);
  }
  FrameDescriptor oneParameter() {
    FrameDescriptor d;
    d.addSlot(id("x"));
    return d;
  }
  // Keys run from 0 to length - 1 and each value equals its key, so listing(3) holds 0, 1 and 2.
  // The length is passed next to the map and must agree with it, because index checks and the
  // numbering of new elements go by the parent's length.
  Ref<VmListing> listing(int32_t length) {
    Ref<MemberMap> members = MemberMap::create();
    for (int32_t i = 0; i < length; ++i) members->put(MemberKey::element(i), element(0, Value::ofInt(i)));
    return VmListing::create(VmFrame::createEmpty(), Ref<VmObject>(listingClass->prototype()), members, length);
  }
  // Dynamic counterpart of listing(). The length counts elements alone, so named properties added
  // by a literal leave it unchanged.
  Ref<VmDynamic> dynamicOf(int32_t length) {
    Ref<MemberMap> members = MemberMap::create();
    for (int32_t i = 0; i < length; ++i) members->put(MemberKey::element(i), element(0, Value::ofInt(i)));
    return VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), members, length);
  }
};

// The literal hands its own member map to the objects it makes instead of copying it. Changing
// that map after an evaluation would therefore change objects that already exist.
TEST_F(ObjectLiteralTest, AmendingShareTheLiteralsMemberMapAcrossEvaluations) {
  Ref<MemberMap> members = map({{MemberKey(id("name")), property("name", str("Pigeon"))}});
  auto* literal = properties(members, parent(Value::ofHeap(dynamicClass.get())));
  Ref<VmFrame> f = frame();
  Value a = literal->executeGeneric(*f);
  Value b = literal->executeGeneric(*f);
  auto* first = a.dyn<VmDynamic>();
  ASSERT_TRUE(first);
  // Two evaluations must give two objects even though the map is shared; the pointers are
  // compared, not the contents.
  EXPECT_NE(a.heap(), b.heap());
  EXPECT_EQ(first->getMembers(), members.get());
  EXPECT_EQ(b.dyn<VmDynamic>()->getMembers(), members.get());
  EXPECT_EQ(first->getParent(), dynamicClass->prototype());
  // The evaluating frame becomes the object's enclosing frame, which is how member bodies later
  // reach variables outside the literal.
  EXPECT_EQ(first->getEnclosingFrame(), f.get());
  EXPECT_EQ(read(first, MemberKey(id("name"))).asString()->view(), u"Pigeon");

  // Amending the new object keeps its element count; a null amends the shared empty Dynamic.
  auto* again = properties(members, parent(dynamicOf(2)->self()));
  EXPECT_EQ(again->executeGeneric(*f).dyn<VmDynamic>()->getLength(), 2);
  Value fromNull = properties(members, parent(Value::null()))->executeGeneric(*f);
  EXPECT_EQ(fromNull.dyn<VmDynamic>()->getParent(), BaseModule::current()->getEmptyDynamic());
}

// Walks the checks for typed parents from the class itself to its properties: abstract class,
// undeclared name, assigning a const property, amending a fixed one. After these come the accepted
// cases and a parent that is no object at all.
TEST_F(ObjectLiteralTest, TypedAmendmentsCheckTheClassInOrder) {
  Ref<VmClass> abstractClass = makeClass("Shape", typedClass.get(), VmModifier::ABSTRACT, "m", "file:///m.vyl");
  VmException abstractError = errorOf([&] {
    // The body has a second fault, the undeclared `nope`. The expected error blames the parent
    // expression at 900, which proves that the class is checked before the members.
    properties(map({{MemberKey(id("nope")), property("nope", Value::ofInt(1))}}), parent(abstractClass->self()))
        ->executeGeneric(*frame());
  });
  EXPECT_EQ(abstractError.message(), "cannotInstantiateAbstractClass");  // before any member
  EXPECT_EQ(abstractError.sourceSection(), at(900, 6));

  Ref<VmClass> person = makeClass("Person", typedClass.get(), 0, "m", "file:///m.vyl");
  // `name` carries no modifier and can be assigned, `id` is both fixed and const, and `kind` is
  // fixed alone. The modifiers decide which of the messages below is raised.
  declare(person.get(), "name", 0);
  declare(person.get(), "id", VmModifier::FIXED | VmModifier::CONST);
  declare(person.get(), "kind", VmModifier::FIXED);
  VmException missing = errorOf([&] {
    properties(map({{MemberKey(id("age")), property("age", Value::ofInt(1), 30)}}), parent(person->self()))
        ->executeGeneric(*frame());
  });
  EXPECT_EQ(missing.sourceSection(), at(30, 3));
  EXPECT_NE(missing.message().find("cannotFindProperty"), std::string::npos);

  // `id = 1` assigns; `kind { ... }` (a body that starts at its header) amends.
  EXPECT_EQ(errorOf([&] {
              properties(map({{MemberKey(id("id")), property("id", Value::ofInt(1), 40)}}), parent(person->self()))
                  ->executeGeneric(*frame());
            }).message(),
            "cannotAssignConstProperty");  // const and fixed: the const wording
  // Header and body both start at offset 50, the shape of `kind { ... }`, and so the wording is
  // about amending. The lengths differ, 4 against 9, so the section check can tell that the header
  // is blamed and not the body.
  Ref<ObjectMember> amendKind = member(id("kind"), constantNode(Value::ofInt(0), at(50, 9)), 0, at(50, 4), at(50, 9));
  VmException fixedError = errorOf([&] {
    properties(map({{MemberKey(id("kind")), amendKind}}), parent(person->self()))->executeGeneric(*frame());
  });
  EXPECT_EQ(fixedError.message(), "cannotAmendFixedProperty");
  EXPECT_EQ(fixedError.sourceSection(), at(50, 4));

  auto* ok = properties(map({{MemberKey(id("name")), property("name", str("Ann"))}}), parent(person->self()));
  Value ann = ok->executeGeneric(*frame());
  EXPECT_EQ(ann.dyn<VmTyped>()->getVmClass(), person.get());
  EXPECT_EQ(ann.dyn<VmTyped>()->getParent(), person->prototype());
  // Amending the instance gives a new instance of the same class over it.
  Value child = properties(map({}), parent(ann))->executeGeneric(*frame());
  EXPECT_EQ(child.dyn<VmTyped>()->getParent(), ann.heap());

  // A value that is no object names why it cannot be amended.
  EXPECT_EQ(errorOf([&] { properties(map({}), parent(str("s")))->executeGeneric(*frame()); }).message(),
            "cannotInstantiateExternalClass");
}

// Listings and mappings accept `default` and local members but refuse other named properties, and
// a listing refuses body parameters too. The rule holds for an instance and for the class used as
// parent.
TEST_F(ObjectLiteralTest, ListingAndMappingAmendmentsRejectPropertiesAndParameters) {
  // Three members of which just the last is at fault. The first two have headers at offset 0, so
  // an error at 60 shows that they were passed over.
  Ref<MemberMap> withProperty = map({{MemberKey(Identifier::DEFAULT), property("default", Value::null())},
                                     {MemberKey(Identifier::property(u"l", true)), property("l", Value::null(), 0, VmModifier::LOCAL)},
                                     {MemberKey(id("name")), property("name", Value::null(), 60)}});
  VmException onListing = errorOf([&] { properties(withProperty, parent(listing(1)->self()))->executeGeneric(*frame()); });
  EXPECT_EQ(onListing.message(), "objectCannotHaveProperty");
  // The message argument is the class of the parent, even though the parent here is a listing
  // instance.
  EXPECT_EQ(onListing.messageArguments()[0].value().heap(), listingClass.get());
  EXPECT_EQ(onListing.sourceSection(), at(60, 3));
  auto* onMappingClass = properties(withProperty, parent(mappingClass->self()));
  EXPECT_EQ(errorOf([&] { onMappingClass->executeGeneric(*frame()); }).messageArguments()[0].value().heap(),
            mappingClass.get());
  // Evaluates the same node a second time: the failure must repeat and not turn into an accepted
  // result after the first run.
  EXPECT_EQ(errorOf([&] { onMappingClass->executeGeneric(*frame()); }).message(), "objectCannotHaveProperty");

  // The map is empty, so the parameters alone cause the error. No member needs to be present for
  // the check to fire.
  auto* withParameters = properties(map({}), parent(listing(1)->self()), oneParameter(), {nullptr});
  EXPECT_EQ(errorOf([&] { withParameters->executeGeneric(*frame()); }).message(),
            "listingAmendmentCannotHaveParameters");
  // `default` is not an element, so the length stays that of the parent: 3 + 0 = 3.
  Value defaultOnly = properties(map({{MemberKey(Identifier::DEFAULT), property("default", Value::null())}}),
                                 parent(listing(3)->self()))
                          ->executeGeneric(*frame());
  EXPECT_EQ(defaultOnly.dyn<VmListing>()->getLength(), 3);
}

TEST_F(ObjectLiteralTest, BodyParametersOnADynamicParentAreRejectedInsteadOfLeftUnbound) {
  // An instance, the class and null all lead to a Dynamic, since a null parent stands for the
  // empty Dynamic. Parameters bind through a function call, and none of these parents is a
  // function.
  for (Value p : {dynamicOf(0)->self(), Value::ofHeap(dynamicClass.get()), Value::null()}) {
    auto* literal = properties(map({{MemberKey(id("a")), property("a", Value::ofInt(1))}}), parent(p), oneParameter(),
                               {nullptr});
    VmException e = errorOf([&] { literal->executeGeneric(*frame()); });
    EXPECT_EQ(e.message(), "objectAmendmentCannotHaveParameters");
    // The error points at the parent node and not at the literal, because it is the parent's value
    // that cannot take parameters.
    EXPECT_EQ(e.location(), literal->getParentNode());
  }
}

// New elements are numbered from the parent's length. The numbered map depends on that length, so
// evaluations that meet the same length can use one map.
TEST_F(ObjectLiteralTest, ElementsContinueAfterTheParentsAndShareOneMapPerLength) {
  Ref<MemberMap> none = MemberMap::create();
  std::vector<Ref<ObjectMember>> elements{element(10, str("a")), element(20, str("b"))};
  auto* literal = makeNode<ElementsLiteralNode>(at(800), "test", false, std::nullopt,
                                                std::vector<ast::type::UnresolvedTypeNode*>{}, none, elements,
                                                parent(listingClass->self()));
  // The class stands for its prototype, whose length is 0, so `a` gets key 0 and `b` key 1. The
  // second run meets the same length and must return the very same map.
  Value first = literal->executeGeneric(*frame());
  Value second = literal->executeGeneric(*frame());
  auto* l = first.dyn<VmListing>();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->getLength(), 2);
  EXPECT_EQ(l->getParent(), listingClass->prototype());
  EXPECT_EQ(read(l, MemberKey::element(1)).asString()->view(), u"b");
  EXPECT_EQ(second.dyn<VmListing>()->getMembers(), l->getMembers());

  // Over a parent of length 2 the single element `c` takes key 2, which makes the length 3.
  auto* onListing = makeNode<ElementsLiteralNode>(at(800), "test", false, std::nullopt,
                                                  std::vector<ast::type::UnresolvedTypeNode*>{}, none,
                                                  std::vector<Ref<ObjectMember>>{element(30, str("c"))},
                                                  parent(listing(2)->self()));
  Value amended = onListing->executeGeneric(*frame());
  EXPECT_EQ(amended.dyn<VmListing>()->getLength(), 3);
  EXPECT_EQ(amended.dyn<VmListing>()->getMembers()->size(), 1u);  // the parent's elements are not copied
  EXPECT_TRUE(amended.dyn<VmListing>()->getMembers()->contains(MemberKey::element(2)));

  // A mapping cannot have elements: the fallback says so at the first element.
  VmException onMapping = errorOf([&] {
    makeNode<ElementsLiteralNode>(at(800), "test", false, std::nullopt, std::vector<ast::type::UnresolvedTypeNode*>{},
                                  none, elements, parent(mappingClass->self()))
        ->executeGeneric(*frame());
  });
  EXPECT_EQ(onMapping.message(), "objectCannotHaveElement");
  EXPECT_EQ(onMapping.sourceSection(), at(10));
}

// The key of an element is unknown until the parent's length is, so a clash with a constant entry
// can only be found during evaluation. The same body may fail over one parent and work over
// another.
TEST_F(ObjectLiteralTest, AnElementNeverSilentlyReplacesAConstantEntryOfTheSameBody) {
  // `{ [0] = "a"; "b" }` on a Dynamic of length 0: both define key 0.
  Ref<MemberMap> members = map({{MemberKey::element(0), entry(10, str("a"))}});
  auto* literal = makeNode<ElementsLiteralNode>(at(800), "test", false, std::nullopt,
                                                std::vector<ast::type::UnresolvedTypeNode*>{}, members,
                                                std::vector<Ref<ObjectMember>>{element(20, str("b"))},
                                                parent(dynamicOf(0)->self()));
  VmException e = errorOf([&] { literal->executeGeneric(*frame()); });
  EXPECT_EQ(e.message(), "duplicateDefinition");
  // The element at 20 is blamed, not the entry at 10 that defined the key first.
  EXPECT_EQ(e.sourceSection(), at(20));
  EXPECT_EQ(e.messageArguments()[0].kind(), MessageArgument::Kind::ProgramValue);
  // With a parent of length 1 the entry overrides the parent's element and the element is key 1.
  Value ok = makeNode<ElementsLiteralNode>(at(800), "test", false, std::nullopt,
                                           std::vector<ast::type::UnresolvedTypeNode*>{}, members,
                                           std::vector<Ref<ObjectMember>>{element(20, str("b"))},
                                           parent(dynamicOf(1)->self()))
                 ->executeGeneric(*frame());
  // The length is 1 from the parent plus 1 for `b`. The entry replaces key 0 and adds nothing to
  // the count.
  EXPECT_EQ(ok.dyn<VmDynamic>()->getLength(), 2);
  EXPECT_EQ(read(ok.dyn<VmDynamic>(), MemberKey::element(0)).asString()->view(), u"a");
}

// An entry on a listing can replace an element but not add one, so its key must lie from 0 to
// length - 1. The limit comes from the parent's value and has to be checked during evaluation,
// even for constant keys.
TEST_F(ObjectLiteralTest, ConstantListingKeysAreCheckedAgainstEachParentsLength) {
  auto literalOver = [&](Ref<MemberMap> members, Value p) {
    return makeNode<ConstantEntriesLiteralNode>(at(800), "test", false, std::nullopt,
                                                std::vector<ast::type::UnresolvedTypeNode*>{}, members, parent(p));
  };
  // The first out-of-range key in member order is named, although a negative key follows.
  Ref<MemberMap> fourThenNegative = map({{MemberKey::element(4), entry(10, str("a"))},
                                         {MemberKey::element(-1), entry(20, str("b"))}});
  // Length 3 allows 0 to 2. The arguments are the key 4, the lower bound 0 and the upper bound 2;
  // key -1 is also out of range but comes later in the map.
  VmException e = errorOf([&] { literalOver(fourThenNegative, listing(3)->self())->executeGeneric(*frame()); });
  EXPECT_EQ(e.message(), "elementIndexOutOfRange");
  EXPECT_EQ(e.messageArguments()[0].value().asInt(), 4);
  EXPECT_EQ(e.messageArguments()[1].value().asInt(), 0);
  EXPECT_EQ(e.messageArguments()[2].value().asInt(), 2);
  EXPECT_EQ(e.sourceSection(), at(10));

  // One key against three lengths: 3 is fine for length 6, too large for length 2 with its upper
  // bound 1, and too large for the class, whose length 0 gives the upper bound -1.
  Ref<MemberMap> three = map({{MemberKey::element(3), entry(10, str("x"))}});
  auto* node = literalOver(three, listing(6)->self());
  EXPECT_EQ(node->executeGeneric(*frame()).dyn<VmListing>()->getLength(), 6);
  auto* shorter = literalOver(three, listing(2)->self());
  EXPECT_EQ(errorOf([&] { shorter->executeGeneric(*frame()); }).messageArguments()[2].value().asInt(), 1);
  EXPECT_EQ(errorOf([&] { literalOver(three, listingClass->self())->executeGeneric(*frame()); }).messageArguments()[2].value().asInt(), -1);

  // A string key is wrong for a listing, valid for a mapping, and no kind of entry is allowed on a
  // typed object.
  Ref<MemberMap> stringKey = map({{MemberKey(str("a")), entry(10, Value::ofInt(1))}});
  auto* wrongKey = literalOver(stringKey, listing(1)->self());
  for (int i = 0; i < 2; ++i)  // a failed check stores nothing: it fails again
    EXPECT_EQ(errorOf([&] { wrongKey->executeGeneric(*frame()); }).message(), "wrongListingKeyType");
  Value mapping = literalOver(stringKey, mappingClass->self())->executeGeneric(*frame());
  EXPECT_EQ(mapping.dyn<VmMapping>()->getMembers(), stringKey.get());
  Ref<VmClass> person = makeClass("Person", typedClass.get(), 0, "m", "file:///m.vyl");
  EXPECT_EQ(errorOf([&] { literalOver(stringKey, person->self())->executeGeneric(*frame()); }).message(),
            "objectCannotHaveEntry");
}

// Computed keys cannot be stored with the literal, since each run may produce other values. The
// node reads `key` by reference, so the test changes the key by assigning that variable.
TEST_F(ObjectLiteralTest, ComputedKeysAreEvaluatedInOrderOnEveryEvaluation) {
  Value key = str("k");
  int keyRuns = 0;
  auto* keyNode = makeNode<LambdaNode>([&](VmFrame&) {
    ++keyRuns;
    return key;
  }, at(70, 3));
  auto entriesOver = [&](Value p, std::vector<ExpressionNode*> keys) {
    std::vector<Ref<ObjectMember>> values;
    // Entry headers lie at 100, 110 and so on, while the key expression sits at 70. An error can
    // thus be traced to an entry or to its key.
    for (size_t i = 0; i < keys.size(); ++i) values.push_back(entry(100 + static_cast<int32_t>(i) * 10, Value::ofInt(1)));
    return makeNode<EntriesLiteralNode>(at(800), "test", false, std::nullopt,
                                        std::vector<ast::type::UnresolvedTypeNode*>{}, MemberMap::create(), keys, values,
                                        parent(p));
  };
  auto* onMapping = entriesOver(Value::ofHeap(mappingClass.get()), {keyNode});
  onMapping->executeGeneric(*frame());
  onMapping->executeGeneric(*frame());
  EXPECT_EQ(keyRuns, 2);

  // The same key node is used twice and yields `k` both times. The second entry, at 110, is
  // reported as the duplicate.
  VmException duplicate = errorOf([&] { entriesOver(dynamicOf(0)->self(), {keyNode, keyNode})->executeGeneric(*frame()); });
  EXPECT_EQ(duplicate.message(), "duplicateDefinition");
  EXPECT_EQ(duplicate.sourceSection(), at(110));

  // With the class as parent there is no element to replace, and the message speaks of adding by
  // entry syntax. Constant entries over the class report an index out of range instead.
  EXPECT_EQ(errorOf([&] { entriesOver(listingClass->self(), {keyNode})->executeGeneric(*frame()); }).message(),
            "cannotAddElementWithEntrySyntax");
  // On a listing a key must address an existing element, as an Int.
  VmException notInt = errorOf([&] { entriesOver(listing(3)->self(), {keyNode})->executeGeneric(*frame()); });
  EXPECT_EQ(notInt.message(), "wrongListingKeyType");
  // A key of the wrong type is blamed on the key expression, not on the entry header at 100.
  EXPECT_EQ(notInt.sourceSection(), at(70, 3));
  // Length 3 allows 0 to 2, so 3 is the smallest key that fails and 2, tried next, the largest
  // that works.
  key = Value::ofInt(3);
  EXPECT_EQ(errorOf([&] { entriesOver(listing(3)->self(), {keyNode})->executeGeneric(*frame()); }).message(),
            "elementIndexOutOfRange");
  key = Value::ofInt(2);
  Value replaced = entriesOver(listing(3)->self(), {keyNode})->executeGeneric(*frame());
  EXPECT_EQ(replaced.dyn<VmListing>()->getLength(), 3);
}

// Mixes one element with one computed entry. The entry is checked against the parent's length,
// before the body's own element counts.
TEST_F(ObjectLiteralTest, ElementsWithComputedEntriesOverrideTheParentsElementsOnly) {
  Value key = Value::ofInt(1);
  auto* keyNode = makeNode<LambdaNode>([&](VmFrame&) { return key; }, at(70));
  auto* literal = makeNode<ElementsEntriesLiteralNode>(
      at(800), "test", false, std::nullopt, std::vector<ast::type::UnresolvedTypeNode*>{}, MemberMap::create(),
      std::vector<Ref<ObjectMember>>{element(10, str("new"))}, std::vector<ExpressionNode*>{keyNode},
      std::vector<Ref<ObjectMember>>{entry(20, str("entry"))}, parent(listing(2)->self()));
  Value result = literal->executeGeneric(*frame());
  auto* l = result.dyn<VmListing>();
  // The parent gives 2 and the element 1, so the length is 3. The entry replaces key 1 and the
  // element becomes key 2, which are the two keys in the new map.
  EXPECT_EQ(l->getLength(), 3);
  std::vector<int64_t> keys;
  for (const MemberMap::Entry& e : *l->getMembers()) keys.push_back(e.key.asInt());
  EXPECT_EQ(keys, (std::vector<int64_t>{1, 2}));
  key = Value::ofInt(2);  // the index the body's own element takes
  VmException e = errorOf([&] { literal->executeGeneric(*frame()); });
  EXPECT_EQ(e.message(), "elementIndexOutOfRange");
  // The upper bound is 1, from the parent's length 2. Key 2 therefore fails as out of range and
  // not as a duplicate of the body's own element.
  EXPECT_EQ(e.messageArguments()[2].value().asInt(), 1);
}

// An empty body changes nothing, so no object is made: the results are compared by pointer with
// the shared empty objects, the prototype or the parent itself. The checks on the parent still
// apply, as the abstract class and the Int show.
TEST_F(ObjectLiteralTest, AnEmptyBodyAnswersAnExistingValue) {
  auto empty = [&](Value p) { return makeNode<EmptyObjectLiteralNode>(at(800), parent(p))->executeGeneric(*frame()); };
  EXPECT_EQ(empty(listingClass->self()).heap(), BaseModule::current()->getEmptyListing());
  EXPECT_EQ(empty(mappingClass->self()).heap(), BaseModule::current()->getEmptyMapping());
  EXPECT_EQ(empty(dynamicClass->self()).heap(), BaseModule::current()->getEmptyDynamic());
  Ref<VmClass> concrete = makeClass("Foo", typedClass.get(), 0, "m", "file:///m.vyl");
  EXPECT_EQ(empty(concrete->self()).heap(), concrete->prototype());
  Ref<VmDynamic> d = dynamicOf(1);
  EXPECT_EQ(empty(d->self()).heap(), d.get());
  EXPECT_EQ(empty(Value::null()).heap(), BaseModule::current()->getEmptyDynamic());
  Ref<VmClass> abstractClass = makeClass("Shape", typedClass.get(), VmModifier::ABSTRACT, "m", "file:///m.vyl");
  EXPECT_EQ(errorOf([&] { empty(abstractClass->self()); }).message(), "cannotInstantiateAbstractClass");
  VmException five = errorOf([&] { empty(Value::ofInt(5)); });
  EXPECT_EQ(five.message(), "cannotInstantiateExternalClass");
  EXPECT_EQ(five.sourceSection(), at(900, 6));
}

// Amending a function gives a new function with the same parameter count. It runs the original
// with the arguments it gets and amends the object that comes back.
TEST_F(ObjectLiteralTest, AmendingAFunctionAmendsWhatItReturns) {
  // f = (a, b) -> new Dynamic { sum = a + b }, amended with `{ extra = 1 }`.
  auto* body = makeNode<LambdaNode>([&](VmFrame& f) {
    Ref<MemberMap> members = MemberMap::create();
    // The sum is computed during the call and stored as a constant, so the result depends on the
    // arguments and not on when `sum` is read.
    members->put(MemberKey(id("sum")), constantMember(id("sum"), Value::ofInt(f.slot(0).asInt() + f.slot(1).asInt())));
    return VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), members, 0)->self();
  });
  Ref<VmFunction> fn = function(2, body, str("this of f"));
  auto* literal = properties(map({{MemberKey(id("extra")), property("extra", Value::ofInt(1))}}), parent(fn->self()));
  Value amended = literal->executeGeneric(*frame());
  auto* g = amended.dyn<VmFunction>();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->getParameterCount(), 2);
  auto* apply = makeNode<ast::lambda::ApplyVmFunction2Node>();
  Value r1 = apply->execute(g, Value::ofInt(3), Value::ofInt(4));
  Value r2 = apply->execute(g, Value::ofInt(3), Value::ofInt(4));
  // Equal arguments still give separate objects, because the amendment is applied anew for each
  // call.
  EXPECT_NE(r1.heap(), r2.heap());
  auto* d = r1.dyn<VmDynamic>();
  ASSERT_TRUE(d);
  EXPECT_EQ(read(d, MemberKey(id("extra"))).asInt(), 1);
  // 3 + 4 = 7 shows that both arguments reached the original function in order, and that its
  // members can still be read through the amended object.
  EXPECT_EQ(read(d, MemberKey(id("sum"))).asInt(), 7);

  // A body of one parameter cannot amend a function of two.
  auto* mismatched = properties(map({}), parent(fn->self()), oneParameter(), {nullptr});
  VmException e = errorOf([&] { mismatched->executeGeneric(*frame()); });
  EXPECT_EQ(e.message(), "wrongFunctionAmendmentParameterCount");
  // The first argument is the count the body declares, 1, and the second the count of the
  // function, 2.
  EXPECT_EQ(e.messageArguments()[0].value().asInt(), 1);
  EXPECT_EQ(e.messageArguments()[1].value().asInt(), 2);
}

TEST_F(ObjectLiteralTest, BodyParametersOfACurriedFunctionReachTheFinalAmendment) {
  // f = (x) -> (y) -> new Dynamic {}, amended with `{ x -> seen = x }`: the member reads the
  // parameter of the first call one level up (the amended object's enclosing frame).
  auto* innerBody = makeNode<LambdaNode>([&](VmFrame&) {
    return VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), MemberMap::create(), 0)->self();
  });
  Ref<VmFunction> inner = function(1, innerBody);
  // Calling `outer` returns `inner` whatever the argument, so two calls are needed before an
  // object appears.
  Ref<VmFunction> outer = function(1, constantNode(inner->self()));
  auto* readX = makeNode<ast::frame::ReadFrameSlotNode>(SourceSection(), 0, makeNode<ast::frame::GetEnclosingFrameNode>(1));
  auto* literal = properties(map({{MemberKey(id("seen")), member<ast::member::UntypedObjectMemberNode>(id("seen"), readX)}}),
                             parent(outer->self()), oneParameter(), {nullptr});
  Value amended = literal->executeGeneric(*frame());
  auto* apply = makeNode<ast::lambda::ApplyVmFunction1Node>();
  // The first call returns a function, not an object, so the amendment has to be carried on to
  // that function, together with the bound `x`.
  Value level2 = apply->execute(amended.dyn<VmFunction>(), str("first"));
  ASSERT_TRUE(level2.dyn<VmFunction>());
  EXPECT_TRUE(level2.dyn<VmFunction>()->isParseTimeInvisibleScope() == false);
  Value object = apply->execute(level2.dyn<VmFunction>(), str("second"));
  ASSERT_TRUE(object.dyn<VmDynamic>());
  // The value is `first`, not `second`: body parameters bind at the outermost call, and later
  // arguments do not replace them.
  EXPECT_EQ(read(object.dyn<VmDynamic>(), MemberKey(id("seen"))).asString()->view(), u"first");
  // The parameter-checking body reports a wrong argument count at the literal.
  VmException e = errorOf([&] { makeNode<ast::lambda::ApplyVmFunction0Node>()->execute(amended.dyn<VmFunction>()); });
  EXPECT_EQ(e.message(), "wrongFunctionArgumentCount");
  EXPECT_EQ(e.sourceSection(), at(800));
}

}  // namespace
}  // namespace vyl::core::nodetest

namespace vyl::core::nodetest {
namespace {

// Runs `before` (which may set the custom-`this` slot), then the literal, in one root's frame.
class SequenceNode final : public ExpressionNode {
 public:
  SequenceNode(ExpressionNode* before, ExpressionNode* then) : before_(adopt(before)), then_(adopt(then)) {}
  // The order is essential. The first node writes a slot that the second reads from the same
  // frame, and the result of the first is dropped.
  Value executeGeneric(VmFrame& f) override {
    before_->executeGeneric(f);
    return then_->executeGeneric(f);
  }
  VYL_NODE_CHILDREN(before_, then_)

 private:
  ExpressionNode* before_;
  ExpressionNode* then_;
};

using CustomThisTest = NodeTest;

// Inside a custom `this` scope the tested value lives in an auxiliary slot of the frame, not in
// the receiver argument. A function made there must capture the slot's value.
TEST_F(CustomThisTest, FunctionsMadeInACustomThisScopeTakeTheTestedValueAsThis) {
  Ref<VmFunction> fn = function(0, makeNode<LambdaNode>([&](VmFrame&) {
    return VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), MemberMap::create(), 0)->self();
  }));
  FrameDescriptor d;
  // The slot has to be added before the root is built from `d`, because the root's frame takes its
  // layout from that descriptor.
  int32_t thisSlot = d.findOrAddAuxiliarySlot(VmUtils::customThisSlotKey());
  // The third argument is true here and false in the other suite; it tells the literal to take
  // `this` from the custom slot.
  auto* literal = makeNode<ast::expression::literal::PropertiesLiteralNode>(
      SourceSection(), "constraint", true, std::nullopt, std::vector<ast::type::UnresolvedTypeNode*>{}, MemberMap::create(),
      constantNode(fn->self()));
  auto* setThis = makeNode<LambdaNode>([&](VmFrame& f) {
    f.auxiliarySlot(thisSlot) = str("tested value");
    return Value();
  });
  auto* root = makeNode<ast::SimpleRootNode>(d, SourceSection(), "constraint", makeNode<SequenceNode>(setThis, literal));
  // The receiver is given a different string on purpose, so that taking `this` from the wrong
  // place would show in the last check.
  Value args[2] = {str("receiver"), Value()};
  Value amended = root->call(args, 2);
  ASSERT_TRUE(amended.dyn<VmFunction>());
  EXPECT_EQ(amended.dyn<VmFunction>()->getThisValue().asString()->view(), u"tested value");
}

}  // namespace
}  // namespace vyl::core::nodetest
