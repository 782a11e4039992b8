// Constrained types and their constraints, and uses of type aliases.
#include "core/ast/type/collection_type_nodes.h"
#include "core/ast/type/listing_type_nodes.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_local_context.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_local_context.h"
#include "type_fixture.h"

namespace vyl::core::typetest {
namespace {

using Id = BaseModule::ClassId;

// Fixture for constraint checks. It assembles constrained type nodes by hand from pieces of one
// small source text, and the constraint bodies are lambda nodes that count how often they run. The
// tests compare those counts to tell which constraints ran, in which order and how many times.
class ConstraintTypeTest : public TypeTest {
 protected:
  // Sections are looked up by their text in this source, and messages quote that text, so a name
  // such as `c1` in an expected message comes from here. The separate `x` gives a function a
  // location that differs from that of the constraint returning it.
  ConstraintTypeTest() : src(makeRef<Source>("c.vyl", "file:///c.vyl", u"Int(c1, c2) Listing<Int>(c3) x")) {}

  // A constraint at `what` of `src` whose body runs `fn` with the tested value.
  LambdaNode* body(std::function<Value(const Value&)> fn) {
    // The body finds the tested value in auxiliary slot 0, so the type check has to store it there
    // before it runs a constraint. `fn` is captured by copy, because the node runs after this
    // helper has returned.
    return makeNode<LambdaNode>([fn](VmFrame& f) { return fn(f.auxiliarySlot(0)); });
  }
  TypeConstraintNode* constraint(const char* what, ExpressionNode* bodyNode) {
    return makeNode<TypeConstraintNode>(sectionIn(src, what), bodyNode);
  }
  ConstrainedTypeNode* constrained(TypeNode* base, std::vector<TypeConstraintNode*> constraints) {
    // The node gets the section of `Int(c1, c2)` whatever its base type and constraints are, so
    // tests about locations look at the section of the single constraint instead.
    return makeNode<ConstrainedTypeNode>(sectionIn(src, "Int(c1, c2)"), base, std::move(constraints));
  }

  Ref<Source> src;
};

TEST_F(ConstraintTypeTest, TheBaseTypeFirstThenEachConstraintInOrder) {
  auto* c1 = body([](const Value& v) { return Value::ofBoolean(v.asInt() > 0); });
  auto* c2 = body([](const Value& v) { return Value::ofBoolean(v.asInt() < 10); });
  // The order of this list is the order of checking. For 5, `c1` tests 5 > 0 and then `c2` tests 5
  // < 10, so both counters end at 1.
  auto* type = constrained(makeNode<IntTypeNode>(sectionIn(src, "Int")), {constraint("c1", c1), constraint("c2", c2)});
  Ref<VmFrame> f = frame();
  EXPECT_EQ(type->execute(*f, Value::ofInt(5)).asInt(), 5);
  EXPECT_EQ(c1->runs, 1);
  EXPECT_EQ(c2->runs, 1);
  // A value of the wrong kind fails at the base type; no constraint runs.
  auto base = mismatchOf([&] { type->execute(*f, str("5")); });
  EXPECT_EQ(messageOf(*base), "Expected value of type `Int`, but got type `String`.\nValue: \"5\"");
  // The count is still the 1 from the check of 5, which shows that the base type stopped the
  // String before `c1` was reached.
  EXPECT_EQ(c1->runs, 1);
  // A quick check settles what it can without running constraint bodies. A String is already
  // refused by `Int`, so the answer is final, whereas 5 passes `Int` and the rest depends on
  // bodies that were not run, so the answer stays open.
  EXPECT_EQ(type->quickCheck(str("5")), TypeNode::QuickAnswer::Fail);
  EXPECT_EQ(type->quickCheck(Value::ofInt(5)), TypeNode::QuickAnswer::Unknown);
  // The first failing constraint is the one reported; the later ones do not run.
  auto first = mismatchOf([&] { type->execute(*f, Value::ofInt(-20)); });
  // -20 would satisfy `c2`, since -20 < 10, but it fails `c1` first. The unchanged count of `c2`
  // proves that checking stopped there, and also that the quick check of 5 above did not run it.
  EXPECT_EQ(messageOf(*first), "Type constraint `c1` violated.\nValue: -20");
  EXPECT_EQ(c2->runs, 1);
  // 20 passes `c1` and fails `c2` because 20 < 10 is false, so the second constraint is the one
  // named.
  auto second = mismatchOf([&] { type->execute(*f, Value::ofInt(20)); });
  EXPECT_EQ(messageOf(*second), "Type constraint `c2` violated.\nValue: 20");
  // Without power assertions nothing is recorded: the message ends at the value line.
  EXPECT_EQ(dynamic_cast<const VmTypeMismatchException::Constraint&>(*second).trackedValues(), nullptr);
}

TEST_F(ConstraintTypeTest, ConstraintsSeeTheValuePassedAndCheckEagerly) {
  Ref<MemberMap> members = MemberMap::create();
  // The listing holds one constant String, which breaks `Listing<Int>`. The error shows up when
  // the element itself is checked, and this is what makes the lazy and the complete check give
  // different results below.
  Ref<ObjectMember> element = ObjectMember::create(SourceSection(), SourceSection(), VmModifier::ELEMENT, nullptr, "e");
  element->initConstantValue(str("not an Int"));
  members->put(MemberKey::element(0), element);
  Ref<VmListing> strings = VmListing::create(VmFrame::createEmpty(), Ref<VmObject>(listingClass->prototype()), members, 1);
  // The constraint body writes both variables through references, so they have to be declared
  // before it and stay alive for as long as the type is used in this test.
  Value seen;
  bool eagerInside = false;
  auto* c3 = body([&](const Value& v) {
    seen = v;
    // The flag is read while the constraint is running. Compared with the reading after `execute`,
    // it shows that eager checking is switched on around the constraint and off again afterwards.
    eagerInside = VmLocalContext::current().shouldEagerTypecheck();
    return Value::ofBoolean(true);
  });
  auto* listingType = makeNode<ListingTypeNode>(sectionIn(src, "Listing<Int>"), makeNode<IntTypeNode>());
  auto* type = makeNode<ConstrainedTypeNode>(sectionIn(src, "Listing<Int>(c3)"), listingType,
                                             std::vector{constraint("c3", c3)});
  Ref<VmFrame> f = frame();
  // This succeeds although the element is a String, because the check of a listing type puts off
  // its elements.
  Value result = type->execute(*f, Value::ofHeap(strings.get()));
  EXPECT_NE(result.heap(), strings.get());  // the base type's lazy result: a checked view
  EXPECT_EQ(seen.heap(), strings.get());    // but the constraint saw the listing as passed
  EXPECT_TRUE(eagerInside);
  EXPECT_FALSE(VmLocalContext::current().shouldEagerTypecheck());
  // The complete check tests the base type completely: the elements too.
  auto mismatch = mismatchOf([&] { type->executeEagerly(*f, Value::ofHeap(strings.get())); });
  // The mismatch comes from the element check of the base type and not from `c3`, which accepts
  // whatever it is given.
  EXPECT_EQ(messageOf(*mismatch), "Expected value of type `Int`, but got type `String`.\nValue: \"not an Int\"");
  // The flag is back after a failing constraint too.
  auto* failing = constrained(makeNode<IntTypeNode>(), {constraint("c1", body([](const Value&) { return Value::ofBoolean(false); }))});
  // A failing constraint leaves the check through an exception, so the flag has to be restored on
  // that path as well. Otherwise later checks that should be lazy would go on being eager.
  EXPECT_THROW(failing->execute(*f, Value::ofInt(1)), VmTypeMismatchException);
  EXPECT_FALSE(VmLocalContext::current().shouldEagerTypecheck());
}

TEST_F(ConstraintTypeTest, FunctionConstraintsAndResultsOfTheWrongKind) {
  Ref<VmFrame> f = frame();
  // A function-valued constraint is applied to the value.
  auto* isEven = makeNode<LambdaNode>([](VmFrame& frame) { return Value::ofBoolean(frame.argument(2).asInt() % 2 == 0); });
  auto* root = makeNode<ast::SimpleRootNode>(sectionIn(src, "x"), "isEven", isEven);
  Value evenFunction = Value::of(VmFunction::create(VmFrame::createEmpty(), Value(), 1, root));
  // The body ignores the value and returns the function. The type then has to apply it: 4 % 2 is
  // 0, so 4 passes, and 3 % 2 is 1, so 3 fails.
  auto* type = constrained(makeNode<IntTypeNode>(), {constraint("c1", body([&](const Value&) { return evenFunction; }))});
  EXPECT_EQ(type->execute(*f, Value::ofInt(4)).asInt(), 4);
  auto odd = mismatchOf([&] { type->execute(*f, Value::ofInt(3)); });
  auto& violation = dynamic_cast<const VmTypeMismatchException::Constraint&>(*odd);
  // A violation carries two locations. The source section is the constraint as written in the
  // type, while the constraint section is the code that produced the false result, here the
  // function.
  EXPECT_EQ(violation.getSourceSection(), sectionIn(src, "c1"));
  EXPECT_EQ(violation.constraintSection(), sectionIn(src, "x"));  // the diagram is of the function
  EXPECT_EQ(violation.getActualValue().asInt(), 3);
  // Anything but a Boolean or a function is an evaluation error, not a mismatch.
  auto* wrong = constrained(makeNode<IntTypeNode>(), {constraint("c2", body([](const Value&) { return str("yes"); }))});
  // The constraint itself is at fault here and not the value, so the check raises a general
  // evaluation error located at the constraint. Its message is a key, with the details carried
  // beside it.
  VmException e = errorOf([&] { wrong->execute(*f, Value::ofInt(1)); });
  EXPECT_EQ(e.message(), "typeMismatch2");
  EXPECT_EQ(e.sourceSection(), sectionIn(src, "c2"));
  ASSERT_EQ(e.programValues().size(), 1u);
  // The value attached to the error is the String returned by the body, not the 1 that was being
  // checked.
  EXPECT_EQ(e.programValues()[0].value.asString()->view(), u"yes");
  // A null result is reported under a message key of its own, so the two kinds of wrong result
  // have to be told apart before the error is built.
  auto* nullResult = constrained(makeNode<IntTypeNode>(), {constraint("c2", body([](const Value&) { return Value::null(); }))});
  EXPECT_EQ(errorOf([&] { nullResult->execute(*f, Value::ofInt(1)); }).message(), "typeMismatchValue2");
}

// With power assertions on, a failed constraint runs once more under a value tracker, for the
// diagram; not when a type test will drop the failure anyway.
TEST_F(ConstraintTypeTest, AFailedConstraintRunsAgainForItsDiagram) {
  auto* c1 = body([](const Value&) { return Value::ofBoolean(false); });
  auto* type = constrained(makeNode<IntTypeNode>(), {constraint("c1", c1)});
  Ref<VmFrame> f = frame();
  EXPECT_THROW(type->execute(*f, Value::ofInt(1)), VmTypeMismatchException);
  EXPECT_EQ(c1->runs, 1);
  // The setting belongs to the context and not to the type, so the same node behaves differently
  // from here on. It is switched off again at the end of the test.
  VmContext::current()->setPowerAssertionsEnabled(true);
  auto mismatch = mismatchOf([&] { type->execute(*f, Value::ofInt(1)); });
  // The count goes from 1 to 3: one run that finds the failure and one that records values for the
  // diagram.
  EXPECT_EQ(c1->runs, 3);
  auto* tracked = dynamic_cast<const VmTypeMismatchException::Constraint&>(*mismatch).trackedValues();
  ASSERT_NE(tracked, nullptr);
  EXPECT_FALSE(tracked->empty());
  {
    // The scope object marks the checks inside this block as part of a type test, and the mark
    // ends with the block. Power assertions are still on, yet the failure costs a single run,
    // which takes the count from 3 to 4.
    VmLocalContext::InTypeTestScope inTest(true);
    EXPECT_THROW(type->execute(*f, Value::ofInt(1)), VmTypeMismatchException);
  }
  EXPECT_EQ(c1->runs, 4);
  VmContext::current()->setPowerAssertionsEnabled(false);
}

TEST_F(ConstraintTypeTest, SlotsDefaultsMirrorsAndEquivalenceAreTheBaseTypes) {
  auto* c1 = body([](const Value&) { return Value::ofBoolean(false); });
  auto* type = constrained(makeNode<IntTypeNode>(), {constraint("c1", c1)});
  EXPECT_EQ(type->getFrameSlotKind(), ast::FrameSlotKind::Long);
  Ref<VmFrame> f = frame(nullptr, 1);
  // The slot index has to be bound before `executeAndSet` can store into it. The frame was made
  // with one slot, so 0 is its valid index.
  type->initWriteSlotNode(0);
  EXPECT_THROW(type->executeAndSet(*f, Value::ofInt(3)), VmTypeMismatchException);
  // Both types use the same body node, so one counter covers the two of them.
  auto* listingType = constrained(makeNode<ListingTypeNode>(SourceSection(), makeNode<IntTypeNode>()), {constraint("c1", c1)});
  Value defaultValue = listingType->createDefaultValue(*f, SourceSection(), "x");
  EXPECT_TRUE(defaultValue.isKind(HeapKind::Listing));  // made without running the constraint
  // The one run belongs to the failed `executeAndSet` above. Creating the default added none,
  // although this constraint would have rejected it.
  EXPECT_EQ(c1->runs, 1);
  EXPECT_TRUE(type->isEquivalentTo(type));
  // The other type has an equal base, the same constraint text and even the same body node, but it
  // is still not equivalent. Constraints are not compared by what they say.
  EXPECT_FALSE(type->isEquivalentTo(constrained(makeNode<IntTypeNode>(), {constraint("c1", c1)})));
  EXPECT_FALSE(type->isNoopTypeCheck());
  // The texts come from the source sections of the constraint nodes, not from their bodies.
  EXPECT_EQ(type->constraintTexts(), std::vector<std::string>{"c1"});
}

// Fixture for alias uses. Its helpers make type parameters and the variables that refer to them,
// and the tests place these in an alias body to see how a use replaces them, and with which
// receiver and owner the parts are checked.
class AliasTypeTest : public TypeTest {
 protected:
  std::shared_ptr<TypeParameter> param(const char* name, int index = 0) {
    return std::make_shared<TypeParameter>(TypeParameter::Variance::INVARIANT, name, index);
  }
  // The variable keeps the parameter object it is given. For a substitution to find it, the alias
  // has to list that same object among its parameters, as the tests do by passing one `t` to both.
  TypeNode* variable(const std::shared_ptr<TypeParameter>& p) { return makeNode<TypeVariableNode>(SourceSection(), p); }
};

TEST_F(AliasTypeTest, AUseOfAnAliasStillBeingResolvedIsCyclic) {
  // An alias without a type node is in the state it has while its own body is being resolved. The
  // error is located at the use, since the alias has no body to point to.
  Ref<VmTypeAlias> alias = makeAlias("N", nullptr, userModule.get());
  VmException e = errorOf([&] { TypeAliasTypeNode::create(at("Foo"), alias, {}); });
  EXPECT_EQ(e.message(), "cyclicTypeAlias");
  EXPECT_EQ(e.sourceSection(), at("Foo"));
}

TEST_F(AliasTypeTest, TypeArgumentsTakeTheParametersPlaces) {
  auto t = param("T");
  // The alias stands for `Pair<T, T>`, with `t` in both places, so one type argument has to
  // replace two variables.
  Ref<VmTypeAlias> pairOfT = makeAlias(
      "Twice", makeNode<PairTypeNode>(at("Foo"), variable(t), variable(t)), userModule.get(), {t});
  VmException count = errorOf([&] {
    TypeAliasTypeNode::create(at("Bar"), pairOfT, {makeNode<IntTypeNode>(), makeNode<IntTypeNode>()});
  });
  EXPECT_EQ(count.message(), "wrongTypeArgumentCount");
  // The message arguments are the declared count first and the given count second. Leaving out the
  // arguments altogether is accepted, as `bare` shows below.
  EXPECT_EQ(count.messageArguments()[0].value().asInt(), 1);
  EXPECT_EQ(count.messageArguments()[1].value().asInt(), 2);
  Ref<VmFrame> f = frame();
  Value mixed = Value::of(VmPair::create(Value::ofInt(1), str("s")));
  // Without arguments T is unknown.
  TypeAliasTypeNode* bare = TypeAliasTypeNode::create(at("Bar"), pairOfT, {});
  EXPECT_FALSE(bare->isParametric());
  EXPECT_NO_THROW(bare->execute(*f, mixed));
  TypeAliasTypeNode* ofInt = TypeAliasTypeNode::create(at("Bar"), pairOfT, {makeNode<IntTypeNode>()});
  EXPECT_TRUE(ofInt->isParametric());
  // `T` became `Int` in both places, so the pair of 1 and "s" fails at its second element. The
  // pair of 1 and 2 in the next check passes.
  EXPECT_THROW(ofInt->execute(*f, mixed), VmTypeMismatchException);
  EXPECT_NO_THROW(ofInt->execute(*f, Value::of(VmPair::create(Value::ofInt(1), Value::ofInt(2)))));
  // The alias's own body is untouched: the uses have copies.
  EXPECT_NE(ofInt->aliasedTypeNode(), pairOfT->getTypeNode());
  EXPECT_NO_THROW(bare->execute(*f, mixed));
  // Equivalence looks through the alias from the alias side only.
  auto* pairOfInts = makeNode<PairTypeNode>(SourceSection(), makeNode<IntTypeNode>(), makeNode<IntTypeNode>());
  EXPECT_TRUE(ofInt->isEquivalentTo(pairOfInts));
  EXPECT_FALSE(pairOfInts->isEquivalentTo(ofInt));
  // The two uses were built with separate argument nodes, so they are compared by structure and
  // not by identity.
  EXPECT_TRUE(ofInt->isEquivalentTo(TypeAliasTypeNode::create(at("Bar"), pairOfT, {makeNode<IntTypeNode>()})));
}

TEST_F(AliasTypeTest, AnAliasOfItsOwnParameterIsItsArgument) {
  auto t = param("T");
  Ref<VmTypeAlias> self = makeAlias("Self", variable(t), userModule.get(), {t});
  auto* string = makeNode<StringTypeNode>(at("String"));
  TypeAliasTypeNode* ofString = TypeAliasTypeNode::create(at("Foo"), self, {string});
  // When the body is just the variable, the use holds the argument node itself and not a copy of
  // it.
  EXPECT_EQ(ofString->aliasedTypeNode(), string);
  Ref<VmFrame> f = frame();
  EXPECT_THROW(ofString->execute(*f, Value::ofInt(1)), VmTypeMismatchException);
  // With no argument the variable stays in place and accepts whatever comes, so an Int passes here
  // although it failed against `String`.
  EXPECT_NO_THROW(TypeAliasTypeNode::create(at("Foo"), self, {})->execute(*f, Value::ofInt(1)));
  Ref<VmTypeAlias> anyAlias = makeAlias("Whatever", makeNode<AnyTypeNode>(), userModule.get());
  // The body accepts every value, but the use does not report itself as a no-op, so code that
  // skips no-op checks must not expect an alias to be seen through.
  EXPECT_FALSE(TypeAliasTypeNode::create(at("Foo"), anyAlias, {})->isNoopTypeCheck());
}

TEST_F(AliasTypeTest, TheBodyChecksWithTheDeclaringModulesReceiverAndOwner) {
  Ref<VmTyped> library = makeModule("lib", "file:///lib.vyl");
  Value seenOwner;
  auto* constraintBody = makeNode<LambdaNode>([&](VmFrame& f) {
    // The owner is recorded while the constraint runs, because the frame has its former owner back
    // once the check is over.
    seenOwner = f.owner();
    return Value::ofBoolean(f.auxiliarySlot(0).asInt() > 0);
  });
  auto* body = makeNode<ConstrainedTypeNode>(at("Foo"), makeNode<IntTypeNode>(),
                                             std::vector{makeNode<TypeConstraintNode>(at("Bar"), constraintBody)});
  Ref<VmTypeAlias> positive = makeAlias("Positive", body, library.get());
  // The alias belongs to the library while the use and the frame belong to the user module. The
  // check therefore has to change the receiver and owner of the frame for the body and put them
  // back.
  TypeAliasTypeNode* use = TypeAliasTypeNode::create(at("x.Foo"), positive, {});
  Ref<VmFrame> f = frame(userModule.get());
  EXPECT_NO_THROW(use->execute(*f, Value::ofInt(1)));
  EXPECT_EQ(seenOwner.heap(), library.get());
  EXPECT_EQ(f->owner().heap(), userModule.get());
  EXPECT_EQ(f->receiver().heap(), userModule.get());
  auto mismatch = mismatchOf([&] { use->execute(*f, Value::ofInt(-1)); });
  EXPECT_EQ(mismatch->getSourceSection(), at("Bar"));  // located in the alias declaration
  // The failed check left through an exception, and the caller's owner is back in place all the
  // same.
  EXPECT_EQ(f->owner().heap(), userModule.get());
}

TEST_F(AliasTypeTest, TypeArgumentsCheckWithTheCallersReceiverAndOwner) {
  Ref<VmTyped> library = makeModule("lib", "file:///lib.vyl");
  auto t = param("T");
  Ref<VmTypeAlias> self = makeAlias("Self", variable(t), library.get(), {t});
  Value seenOwner;
  auto* constraintBody = makeNode<LambdaNode>([&](VmFrame& f) {
    seenOwner = f.owner();
    return Value::ofBoolean(true);
  });
  auto* argument = makeNode<ConstrainedTypeNode>(at("Foo"), makeNode<IntTypeNode>(),
                                                 std::vector{makeNode<TypeConstraintNode>(at("Bar"), constraintBody)});
  // This is the reverse of the test before: the alias is still the library's, but the constraint
  // now sits in the type argument. The owner set for the alias body must not apply to the argument
  // put into it.
  TypeAliasTypeNode* use = TypeAliasTypeNode::create(at("x.Foo"), self, {argument});
  Ref<VmFrame> f = frame(userModule.get());
  EXPECT_NO_THROW(use->execute(*f, Value::ofInt(1)));
  EXPECT_EQ(seenOwner.heap(), userModule.get());  // the argument was written by the user module
}

TEST_F(AliasTypeTest, MixinDefaultsToANewIdentityFunction) {
  Ref<VmClass> point = makeClass("Point", typedClass.get(), 0, userModule.get());
  Ref<VmFrame> f = frame();
  TypeAliasTypeNode* ofPoint =
      TypeAliasTypeNode::create(at("Foo"), Ref<VmTypeAlias>(baseAlias("Mixin")),
                                {makeNode<FinalClassTypeNode>(at("Bar"), point)});
  Value mixin = ofPoint->createDefaultValue(*f, SourceSection(), "test#m");
  auto* fn = mixin.dyn<VmFunction>();
  // The cast gives null for a value of another kind, so the test stops here before it uses the
  // function.
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->getParameterCount(), 1);
  Value p = instance(point.get());
  // The result is the same object and not an equal copy, so the heap addresses are compared.
  EXPECT_EQ(fn->apply(p).heap(), p.heap());
  VmException wrongArgument = errorOf([&] { fn->apply(Value::ofInt(1)); });
  // The type argument became the type of the function's parameter, so it is checked on application
  // and not when the default is made.
  EXPECT_EQ(messageOf(wrongArgument), "Expected value of type `test#Point`, but got type `Int`.\nValue: 1");
  VmException twoArguments = errorOf([&] { fn->apply(p, p); });
  EXPECT_EQ(twoArguments.message(), "wrongFunctionArgumentCount");
  EXPECT_EQ(twoArguments.messageArguments()[0].value().asInt(), 1);
  EXPECT_EQ(twoArguments.messageArguments()[1].value().asInt(), 2);
  // The first function is still held by `mixin`, so a different address proves that a second one
  // was made.
  EXPECT_NE(ofPoint->createDefaultValue(*f, SourceSection(), "test#m").heap(), mixin.heap());
  // Without a type argument any argument comes back.
  Value any = TypeAliasTypeNode::create(at("Foo"), Ref<VmTypeAlias>(baseAlias("Mixin")), {})
                  ->createDefaultValue(*f, SourceSection(), "test#m");
  EXPECT_EQ(any.as<VmFunction>()->apply(Value::ofInt(7)).asInt(), 7);
}

TEST_F(AliasTypeTest, TheBaseCharPassesOneCodePointWithoutRunningItsConstraint) {
  // These casts are unchecked. They rely on the `Char` of the test's base module having a
  // constrained type as its body and a counting lambda as its first constraint.
  auto* body = static_cast<ConstrainedTypeNode*>(baseAlias("Char")->getTypeNode());
  auto* length = static_cast<LambdaNode*>(body->constraintNodes().front()->bodyNode());
  TypeAliasTypeNode* use = TypeAliasTypeNode::create(at("Foo"), Ref<VmTypeAlias>(baseAlias("Char")), {});
  Ref<VmFrame> f = frame();
  // One unit, a surrogate pair and an unpaired surrogate are one code point each.
  for (Value c : {str("a"), str("\xF0\x9F\x98\x80"), Value::of(VmString::create(std::u16string(1, u'\xD800')))}) {
    // Length is counted in code points and not in UTF-16 units, so the surrogate pair counts as
    // one although it takes two units. The unpaired surrogate is built from UTF-16 directly, since
    // UTF-8 cannot encode it.
    EXPECT_EQ(use->quickCheck(c), TypeNode::QuickAnswer::Pass);
    EXPECT_TRUE(use->executeLazily(*f, c).isIdentical(c));
    EXPECT_TRUE(use->executeEagerly(*f, c).isIdentical(c));
  }
  EXPECT_EQ(length->runs, 0);
  // Any other string runs the constraint, which reports the violation as before.
  for (Value c : {str("ab"), str(""), str("a\xF0\x9F\x98\x80")}) {
    // The counter is shared by all passes of this loop, so the difference is tested: it goes from
    // 0 to 1, then to 2 and to 3.
    int runs = length->runs;
    // The shortcut can accept but does not refuse. Leaving the answer open sends the string on to
    // the constraint, which then supplies the message.
    EXPECT_EQ(use->quickCheck(c), TypeNode::QuickAnswer::Unknown);
    auto violation = mismatchOf([&] { use->execute(*f, c); });
    // The first 39 characters are exactly the violation line. The value line after it differs for
    // each string and is left out.
    EXPECT_EQ(messageOf(*violation).substr(0, 39), "Type constraint `length == 1` violated.");
    EXPECT_EQ(length->runs, runs + 1);
  }
  EXPECT_EQ(use->quickCheck(Value::ofInt(1)), TypeNode::QuickAnswer::Fail);
  // An alias of the same name and body declared elsewhere is checked as written.
  auto* userLength = makeNode<LambdaNode>([](VmFrame&) { return Value::ofBoolean(true); });
  auto* userBody = makeNode<ConstrainedTypeNode>(
      at("String(length > 3)"), makeNode<StringTypeNode>(at("String", 2)),
      std::vector<TypeConstraintNode*>{makeNode<TypeConstraintNode>(at("length > 3"), userLength)});
  TypeAliasTypeNode* userUse =
      TypeAliasTypeNode::create(at("Foo"), makeAlias("Char", userBody, userModule.get()), {});
  // The base `Char` would have passed "a" at once. Here the quick answer stays open, so the
  // shortcut depends on which alias is used and not on its name.
  EXPECT_EQ(userUse->quickCheck(str("a")), TypeNode::QuickAnswer::Unknown);
  EXPECT_NO_THROW(userUse->execute(*f, str("a")));
  EXPECT_EQ(userLength->runs, 1);
}

}  // namespace
}  // namespace vyl::core::typetest
