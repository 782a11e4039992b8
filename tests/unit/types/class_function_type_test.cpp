// Class, module, `Typed` and `Dynamic` checks, and function types.
#include "core/ast/type/collection_type_nodes.h"
#include "core/ast/type/reference_type_node.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/ast/type/unresolved_type_nodes.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_function.h"
#include "type_fixture.h"

namespace vyl::core::typetest {
namespace {

using Id = BaseModule::ClassId;

// Adds to the shared fixture what the class and function checks need: functions of a chosen
// parameter count, and the name of the class that a failed check expected. The tests build nodes
// by hand and run them on frames, so no source is parsed.
class ClassTypeTest : public TypeTest {
 protected:
  // The parameter count is what the tests vary. The body is a constant `true`, which matters
  // below, where such a function is accepted as one that returns an Int.
  Value function(int32_t paramCount) {
    auto* root = makeNode<ast::SimpleRootNode>(at("Foo"), "f", makeNode<ast::ConstantValueNode>(Value::ofBoolean(true)));
    return Value::of(VmFunction::create(VmFrame::createEmpty(), Value(), paramCount, root));
  }
  // Runs a check that must fail and names the class it wanted. A mismatch of another kind, or one
  // without a class, gives "?", so the comparison fails with a readable text and no null pointer
  // is followed.
  std::string expectedOf(TypeNode* type, const Value& value, VmFrame& f) {
    auto m = mismatchOf([&] { type->execute(f, value); });
    auto* simple = dynamic_cast<const VmTypeMismatchException::Simple*>(m.get());
    return simple && simple->expectedClass() ? simple->expectedClass()->getClassInfo().getDisplayName() : "?";
  }
};

TEST_F(ClassTypeTest, AFinalClassAcceptsItsOwnInstancesOnly) {
  // Bar extends Foo, so the refusal of a Foo instance below shows that a superclass's instance
  // does not pass for the subclass.
  Ref<VmClass> foo = makeClass("Foo", typedClass.get(), VmModifier::OPEN, userModule.get());
  Ref<VmClass> bar = makeClass("Bar", foo.get(), 0, userModule.get());
  auto* check = makeNode<FinalClassTypeNode>(at("Bar"), bar);
  Ref<VmFrame> f = frame();
  Value b = instance(bar.get());
  // Comparing heap pointers shows that a passing check hands back the very same object.
  EXPECT_EQ(check->execute(*f, b).heap(), b.heap());
  EXPECT_EQ(messageOf(*mismatchOf([&] { check->execute(*f, instance(foo.get())); })),
            "Expected value of type `test#Bar`, but got type `test#Foo`.\nValue: new Foo {}");
  // Values that are not instances at all are refused by the quick check, with no need to execute
  // the node.
  for (const Value& v : {Value::ofInt(1), Value::ofFloat(1.0), Value::ofBoolean(true), str("s")})
    EXPECT_EQ(check->quickCheck(v), TypeNode::QuickAnswer::Fail);
  // The two nodes have different source sections, so equivalence rests on the class alone.
  EXPECT_TRUE(check->isEquivalentTo(makeNode<FinalClassTypeNode>(SourceSection(), bar)));
  EXPECT_FALSE(check->isEquivalentTo(makeNode<FinalClassTypeNode>(SourceSection(), foo)));
  // `Null` names the class of the plain null too.
  auto* null = makeNode<FinalClassTypeNode>(SourceSection(), Ref<VmClass>(baseClass(Id::Null)));
  EXPECT_TRUE(null->execute(*f, Value::null()).isNull());
}

TEST_F(ClassTypeTest, AnOpenClassKeepsTheAnswersForThreeValueClasses) {
  Ref<VmClass> base = makeClass("Shape", typedClass.get(), VmModifier::OPEN, userModule.get());
  std::vector<Ref<VmClass>> subclasses;
  // One subclass more than the cache holds, so that the last one forces the switch to the uncached
  // state.
  for (const char* name : {"A", "B", "C", "D"}) subclasses.push_back(makeClass(name, base.get(), 0, userModule.get()));
  Ref<VmClass> unrelated = makeClass("Other", typedClass.get(), 0, userModule.get());
  auto* check = makeNode<NonFinalClassTypeNode>(at("Foo"), base);
  Ref<VmFrame> f = frame();
  // A fresh node has seen no class yet and cannot tell at a glance. The same question is answered
  // with Pass once the class has gone through execute.
  EXPECT_EQ(check->quickCheck(instance(subclasses[0].get())), TypeNode::QuickAnswer::Unknown);
  // Three distinct classes fill the cache without tipping it over: the count is 3 and the node is
  // still cached.
  for (size_t i = 0; i < 3; ++i) check->execute(*f, instance(subclasses[i].get()));
  EXPECT_EQ(check->cachedClassCount(), 3);
  EXPECT_FALSE(check->isUncached());
  EXPECT_EQ(check->quickCheck(instance(subclasses[0].get())), TypeNode::QuickAnswer::Pass);
  check->execute(*f, instance(subclasses[3].get()));
  EXPECT_TRUE(check->isUncached());
  // The switch may change just the speed, not the answers: the four subclasses still pass, and an
  // unrelated class and an Int still fail.
  for (auto& c : subclasses) EXPECT_NO_THROW(check->execute(*f, instance(c.get())));
  EXPECT_EQ(expectedOf(check, instance(unrelated.get()), *f), "test#Shape");
  EXPECT_EQ(expectedOf(check, Value::ofInt(1), *f), "test#Shape");
}

TEST_F(ClassTypeTest, TypedAndDynamic) {
  Ref<VmFrame> f = frame();
  auto* typed = makeNode<TypedTypeNode>(at("Foo"));
  auto* dynamic = makeNode<DynamicTypeNode>(at("Foo"));
  // This is the shared empty Dynamic. It is the value refused by `Typed`, and further down the one
  // that `Dynamic` gives as its default.
  Value dyn = Value::ofHeap(BaseModule::current()->getEmptyDynamic());
  Value listing = Value::ofHeap(BaseModule::current()->getEmptyListing());
  EXPECT_NO_THROW(typed->execute(*f, Value::ofHeap(userModule.get())));
  EXPECT_EQ(expectedOf(typed, dyn, *f), "Typed");
  EXPECT_EQ(expectedOf(typed, listing, *f), "Typed");
  EXPECT_EQ(expectedOf(dynamic, listing, *f), "Dynamic");
  EXPECT_EQ(expectedOf(dynamic, Value::ofHeap(userModule.get()), *f), "Dynamic");
  // `Typed` has no default, which is told by an absent value and not by an exception. `Dynamic`
  // gives the same shared object on each call.
  EXPECT_TRUE(typed->createDefaultValue(*f, SourceSection(), "x").isAbsent());
  Value d1 = dynamic->createDefaultValue(*f, SourceSection(), "x");
  EXPECT_EQ(d1.heap(), dyn.heap());
  EXPECT_EQ(dynamic->createDefaultValue(*f, SourceSection(), "x").heap(), d1.heap());
}

TEST_F(ClassTypeTest, ModuleTypesFollowTheModuleBeingEvaluated) {
  Ref<VmTyped> finalModule = makeModule("fin", "file:///fin.vyl");
  auto* finalType = makeNode<FinalModuleTypeNode>(at("Foo"), Ref<VmClass>(finalModule->getVmClass()));
  Ref<VmFrame> f = frame();
  // The default of a final module's type is the module object itself, not a copy or a new
  // instance.
  EXPECT_EQ(finalType->createDefaultValue(*f, SourceSection(), "x").heap(), finalModule.get());
  EXPECT_NO_THROW(finalType->execute(*f, Value::ofHeap(finalModule.get())));

  // Module a is open and b is built on it, so a type written in a can be evaluated with either of
  // them as the current module.
  Ref<VmTyped> a = makeModule("a", "file:///a.vyl", true);
  Ref<VmTyped> b = makeModule("b", "file:///b.vyl", false, a.get());
  auto* moduleType = makeNode<NonFinalModuleTypeNode>(at("Foo"), Ref<VmClass>(a->getVmClass()));
  // The frame decides what the type means: run for b, it accepts b and refuses a, though a is
  // where the type was declared. The class the node reports stays that of a, while the default
  // follows the frame and is b.
  Ref<VmFrame> inB = frame(b.get());
  EXPECT_NO_THROW(moduleType->execute(*inB, Value::ofHeap(b.get())));
  EXPECT_EQ(expectedOf(moduleType, Value::ofHeap(a.get()), *inB), "b");
  EXPECT_EQ(moduleType->getVmClass(), a->getVmClass());
  EXPECT_EQ(moduleType->createDefaultValue(*inB, SourceSection(), "x").heap(), b.get());
  // Only an open module's `module` type makes a type non-final, also as a type argument.
  EXPECT_FALSE(moduleType->isFinalType());
  EXPECT_FALSE(makeNode<ListTypeNode>(SourceSection(), moduleType)->isFinalType());
  EXPECT_TRUE(makeNode<ListTypeNode>(SourceSection(), makeNode<StringTypeNode>())->isFinalType());
  EXPECT_TRUE(finalType->isFinalType());
  // Function types do not visit their parameter types.
  auto* fn = makeNode<FunctionTypeNode>(SourceSection(), std::vector<TypeNode*>{moduleType->deepCopy()},
                                        makeNode<IntTypeNode>());
  EXPECT_TRUE(fn->isFinalType());
}

TEST_F(ClassTypeTest, FunctionTypesTestTheParameterCountOnly) {
  Ref<VmFrame> f = frame();
  // The class `Function` leaves the number of parameters open, so functions of none and of two
  // both pass.
  auto* anyFunction = makeNode<FunctionClassTypeNode>(at("Foo"), makeNode<IntTypeNode>());
  for (int n : {0, 2}) EXPECT_NO_THROW(anyFunction->execute(*f, function(n)));
  EXPECT_EQ(expectedOf(anyFunction, Value::ofInt(1), *f), "Function");
  // The type arguments are the parameter types followed by the result type, so two arguments mean
  // one parameter and the class Function1.
  auto* function1 = makeNode<FunctionNClassTypeNode>(
      at("Foo"), std::vector<TypeNode*>{makeNode<IntTypeNode>(), makeNode<IntTypeNode>()});
  EXPECT_NO_THROW(function1->execute(*f, function(1)));
  EXPECT_EQ(expectedOf(function1, function(2), *f), "Function1");
  // Written with an arrow, the type names the same class in its mismatches, for a wrong parameter
  // count as well as for null.
  auto* intToInt = makeNode<FunctionTypeNode>(at("(Int) -> Int"), std::vector<TypeNode*>{makeNode<IntTypeNode>()},
                                              makeNode<IntTypeNode>());
  EXPECT_EQ(expectedOf(intToInt, function(2), *f), "Function1");
  EXPECT_EQ(expectedOf(intToInt, Value::null(), *f), "Function1");
  auto* noArgs = makeNode<FunctionTypeNode>(at("Foo"), std::vector<TypeNode*>{}, makeNode<IntTypeNode>());
  EXPECT_EQ(expectedOf(noArgs, function(2), *f), "Function0");
  EXPECT_EQ(noArgs->getVmClass(), baseClass(Id::Function0));
  // This function returns a Boolean, yet it passes for `(Int) -> Int`, because the result type is
  // not looked at. Both the eager and the lazy check return it as it is, with no wrapper.
  Value accepted = function(1);
  EXPECT_EQ(intToInt->executeEagerly(*f, accepted).heap(), accepted.heap());
  EXPECT_EQ(intToInt->executeLazily(*f, accepted).heap(), accepted.heap());
}

TEST_F(ClassTypeTest, FunctionTypeEquivalence) {
  // Equivalence needs the same number of parameters and equivalent parts, tried here by changing
  // the result type and then the parameter count.
  auto fn = [](std::vector<TypeNode*> params, TypeNode* result) {
    return makeNode<FunctionTypeNode>(SourceSection(), std::move(params), result);
  };
  auto i = [] { return makeNode<IntTypeNode>(); };
  auto s = [] { return makeNode<StringTypeNode>(); };
  EXPECT_TRUE(fn({i()}, s())->isEquivalentTo(fn({i()}, s())));
  EXPECT_FALSE(fn({i()}, s())->isEquivalentTo(fn({i()}, i())));
  EXPECT_FALSE(fn({i(), i()}, i())->isEquivalentTo(fn({i()}, i())));
  EXPECT_FALSE(makeNode<FunctionClassTypeNode>(SourceSection(), i())
                   ->isEquivalentTo(makeNode<FunctionClassTypeNode>(SourceSection(), s())));
  // Both sides describe a function from Int to String, but the two node kinds are not held
  // equivalent.
  EXPECT_FALSE(makeNode<FunctionNClassTypeNode>(SourceSection(), std::vector<TypeNode*>{i(), s()})
                   ->isEquivalentTo(fn({i()}, s())));
}

// A function type of more than five parameters has no class: it is refused where it is
// resolved, as the user's error, before any name in it is looked up.
TEST_F(ClassTypeTest, AFunctionTypeOfSixParametersIsTheUsersError) {
  // Stands for a type name in the annotation and counts how often it is resolved. The counter is
  // borrowed, so it must outlive the nodes that point to it.
  struct CountingType final : UnresolvedTypeNode {
    int* resolutions;
    explicit CountingType(int* r) : resolutions(r) {}
    TypeNode* execute(VmFrame&) override {
      ++*resolutions;
      return makeNode<IntTypeNode>();
    }
  };
  int resolutions = 0;
  Ref<Source> src = makeRef<Source>("f.vyl", "file:///f.vyl", u"(A, B, C, D, E, F) -> R");
  std::vector<UnresolvedTypeNode*> params;
  // The six parameters and the result share one counter, so a count of 0 after the error shows
  // that none of the seven was resolved before the refusal.
  for (int i = 0; i < 6; ++i) params.push_back(makeNode<CountingType>(&resolutions));
  auto* annotation = makeNode<UnresolvedTypeNode::Function>(sectionIn(src, "(A, B, C, D, E, F) -> R"), params,
                                                            makeNode<CountingType>(&resolutions));
  Ref<VmFrame> f = frame();
  VmException e = errorOf([&] { annotation->execute(*f); });
  EXPECT_EQ(e.kind(), VmException::Kind::EVAL_ERROR);
  EXPECT_EQ(e.message(), "functionTypeTooManyParameters");
  // The message is built from the annotation's own text and the number found, and the error points
  // at the whole annotation.
  ASSERT_EQ(e.messageArguments().size(), 2u);
  EXPECT_EQ(e.messageArguments()[0].text(), "(A, B, C, D, E, F) -> R");
  EXPECT_EQ(e.messageArguments()[1].value().asInt(), 6);
  EXPECT_EQ(e.sourceSection(), sectionIn(src, "(A, B, C, D, E, F) -> R"));
  EXPECT_EQ(resolutions, 0);
  EXPECT_EQ(ErrorMessages::create("functionTypeTooManyParameters", {"(A, B, C, D, E, F) -> R", 6}),
            "A function type can have at most 5 parameters, but `(A, B, C, D, E, F) -> R` has 6.");
  // Five are fine.
  params.pop_back();
  auto* five = makeNode<UnresolvedTypeNode::Function>(SourceSection(), params, makeNode<CountingType>(&resolutions));
  EXPECT_EQ(five->execute(*f)->getVmClass(), baseClass(Id::Function5));
}

TEST_F(ClassTypeTest, AReferencesReferentTypeMayHoldNoConstraint) {
  Ref<VmTyped> refModule = makeModule("vyl.ref", "vyl:ref");
  Ref<VmClass> reference = makeClass("Reference", anyClass.get(), 0, refModule.get());
  Ref<VmClass> domain = makeClass("MyDomain", typedClass.get(), VmModifier::OPEN, userModule.get());
  // The text holds `String(isOdd)` twice: the first stands inside the annotation, the second
  // serves as the body of the alias. The number passed to sec() picks between them.
  Ref<Source> src = makeRef<Source>("r.vyl", "file:///r.vyl", u"Reference<MyDomain, String(isOdd)> Odd String(isOdd)");
  auto sec = [&](const char* what, int n = 1) { return sectionIn(src, what, n); };
  // The constraint is a constant `true`, so what is refused below is the presence of a constraint
  // and not its outcome.
  auto oddString = [&](int n) {
    return makeNode<ConstrainedTypeNode>(
        sec("String(isOdd)", n), makeNode<StringTypeNode>(sec("String", n)),
        std::vector{makeNode<TypeConstraintNode>(sec("isOdd", n), makeNode<ast::ConstantValueNode>(Value::ofBoolean(true)))});
  };
  auto referenceTo = [&](TypeNode* domainType, TypeNode* referent) {
    return makeNode<ReferenceTypeNode>(sec("Reference<MyDomain, String(isOdd)>"), domainType, referent, reference);
  };
  auto* direct = referenceTo(makeNode<NonFinalClassTypeNode>(sec("MyDomain"), domain), oddString(1));
  VmException e = errorOf([&] { direct->validate(); });
  EXPECT_EQ(e.message(), "invalidReferenceTypeAnnotationWithConstraint");
  EXPECT_TRUE(e.leadingStackFrames().empty());  // the constraint lies within the annotation
  // Through an alias declared elsewhere: found in the alias's body, with a frame into it.
  Ref<VmTypeAlias> odd = makeAlias("Odd", oddString(2), userModule.get());
  auto* viaAlias = referenceTo(makeNode<AnyTypeNode>(), TypeAliasTypeNode::create(sec("Odd"), odd, {}));
  // Here the constraint lies outside the annotation that is being validated, so the error carries
  // one extra frame that leads to it.
  VmException aliased = errorOf([&] { viaAlias->validate(); });
  ASSERT_EQ(aliased.leadingStackFrames().size(), 1u);
  // A constraint in the domain type, or none at all, is fine.
  EXPECT_NO_THROW(referenceTo(oddString(1), makeNode<StringTypeNode>())->validate());
  Ref<VmFrame> f = frame();
  // The same node that validate() refuses still checks values: executing it on an Int gives an
  // ordinary mismatch against the class Reference.
  auto notReference = mismatchOf([&] { direct->execute(*f, Value::ofInt(1)); });
  EXPECT_EQ(messageOf(*notReference), "Expected value of type `vyl.ref#Reference`, but got type `Int`.\nValue: 1");
  EXPECT_TRUE(referenceTo(makeNode<AnyTypeNode>(), makeNode<UnknownTypeNode>())->isNoopTypeCheck());
}

}  // namespace
}  // namespace vyl::core::typetest
