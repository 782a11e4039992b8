// Class, type-alias and module definitions: built once, supertype and override rules, failures
// that repeat, module amendment; and the text conversion of values.
#include "core/ast/expression/literal/amend_module_node.h"
#include "core/ast/internal/inspection_nodes.h"
#include "core/ast/internal/to_string_node.h"
#include "core/ast/member/class_nodes.h"
#include "core/ast/module_node.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_type_alias.h"
#include "node_fixture.h"

namespace vyl::core::nodetest {
namespace {

using ast::member::ClassNode;
using ast::member::TypeAliasNode;
using ast::member::UnresolvedMethodNode;
using ast::member::UnresolvedPropertyNode;

// A supertype annotation computed by a callback (which may read the class being built).
class CallbackType final : public ast::type::UnresolvedTypeNode {
 public:
  // The section is where the class definition reports supertype errors. Whatever the callback
  // captures by reference must still be alive when the class is built, because it runs then and
  // not here.
  CallbackType(SourceSection section, std::function<ast::type::TypeNode*(VmFrame&)> fn)
      : UnresolvedTypeNode(std::move(section)), fn_(std::move(fn)) {}
  // Nothing is cached: each resolution runs the callback again with the caller's frame, so the
  // callback can execute other nodes in that same frame.
  ast::type::TypeNode* execute(VmFrame& frame) override { return fn_(frame); }

 private:
  std::function<ast::type::TypeNode*(VmFrame&)> fn_;
};

// The sections are made-up offsets that tell error positions apart: the class definition starts at
// 0, the supertype annotation at 200, methods at 300 and the text conversion at 500. A failing
// check on a section therefore shows which part the error was blamed on.
class ClassNodeTest : public NodeTest {
 protected:
  // The class `name` of module `m` (URI `uri`), extending what `supertype` resolves to.
  ClassNode* classNode(const char* name, ast::type::UnresolvedTypeNode* supertype,
                       std::vector<UnresolvedPropertyNode*> properties = {},
                       std::vector<UnresolvedMethodNode*> methods = {}, int32_t modifiers = 0,
                       const char* moduleName = "m", const char* uri = "file:///m.vyl") {
    // Each call makes a fresh node, and nothing is built until it is executed, so one test can try
    // several definitions with the same name. The null argument is the place of the module info: a
    // plain class has none, while the module test passes one there.
    return makeNode<ClassNode>(at(0, 100), at(0, 10), std::vector<SourceSection>{}, std::vector<ExpressionNode*>{},
                               VClassInfo::get(moduleName, name, uri), std::vector<std::shared_ptr<TypeParameter>>{},
                               nullptr, supertype, MemberMap::create(), std::move(properties), std::move(methods),
                               modifiers);
  }
  // A supertype annotation at offset 200 naming `superclass`.
  ast::type::UnresolvedTypeNode* extends(VmClass* superclass, const char* text = "Base") {
    // The predicate accepts every value because extending a class uses only the class set on the
    // type, never a value check.
    auto* type = makeNode<TestType>(text, [](const Value&) { return true; }, at(200, 4));
    // May be null: that models an annotation which names no single class, such as a union, and
    // leads to the invalidSupertype error.
    type->clazz = superclass;
    return makeNode<TestUnresolvedType>(type);
  }
  UnresolvedPropertyNode* property(const char* name, int32_t modifiers, int32_t headerAt, const char* headerText,
                                   ast::type::UnresolvedTypeNode* type = nullptr, ExpressionNode* body = nullptr) {
    // The header's text decides where a modifier error points.
    std::u16string text = utf8ToUtf16(headerText);
    // Padding with spaces makes offsets in the source equal to the section's offsets. With
    // headerAt 10 and the text "local const b", the word const starts at 10 + 6 = 16. The field
    // keeps only the latest source, so a test checks the error of one property before it makes the
    // next.
    headerSource = makeRef<Source>("h.vyl", "file:///h.vyl", std::u16string(headerAt, u' ') + text);
    SourceSection header(headerSource.get(), headerAt, static_cast<int32_t>(text.size()));
    // The same header section serves as the property's whole section, its header and the place of
    // its name. A null type means no annotation and a null body means no value, which is legal
    // until the property is read.
    return makeNode<UnresolvedPropertyNode>(header, header, FrameDescriptor(), std::vector<SourceSection>{},
                                            std::vector<ExpressionNode*>{}, id(name), std::string("C.") + name,
                                            modifiers, header, type, body);
  }
  // Building the same node twice is how the tests tell a remembered result or failure from a new
  // build.
  Value build(ClassNode* node) { return node->executeGeneric(*frame()); }

  // Owns the source behind the most recent property header; the section is created from a raw
  // pointer to it.
  Ref<Source> headerSource;
};

TEST_F(ClassNodeTest, AClassIsBuiltOnceWithItsPrototypePropertiesAndMethods) {
  auto* body = constantNode(Value::ofInt(7));
  auto* method = makeNode<UnresolvedMethodNode>(
      at(300, 5), at(300, 5), FrameDescriptor(), std::vector<SourceSection>{}, std::vector<ExpressionNode*>{}, id("m"),
      "C.m", 0, 0, std::vector<std::shared_ptr<TypeParameter>>{}, std::vector<ast::type::UnresolvedTypeNode*>{},
      nullptr, constantNode(Value::ofInt(1)), true);
  ClassNode* node = classNode("C", extends(typedClass.get()), {property("x", 0, 0, "x", nullptr, body)}, {method});
  Value first = build(node);
  auto* clazz = first.dyn<VmClass>();
  ASSERT_TRUE(clazz);
  // The second execution must return the identical object. Two class objects for one definition
  // would make type checks and superclass comparisons disagree.
  EXPECT_EQ(build(node).heap(), clazz);
  EXPECT_TRUE(clazz->isInitialized());
  EXPECT_EQ(clazz->getSuperclass(), typedClass.get());
  EXPECT_EQ(clazz->prototype()->getParent(), typedClass->prototype());
  EXPECT_EQ(clazz->prototype()->getVmClass(), clazz);
  // The value is read through the prototype, so this covers both that the property was added to it
  // and that the body is evaluated to 7.
  EXPECT_EQ(read(clazz->prototype(), MemberKey(id("x"))).asInt(), 7);
  ASSERT_TRUE(clazz->getDeclaredMethod(id("m")));
  // A call target takes two leading values ahead of any declared parameters. Both are the
  // prototype here, and the constant body looks at neither.
  Value args[2] = {clazz->prototype()->self(), clazz->prototype()->self()};
  EXPECT_EQ(clazz->getDeclaredMethod(id("m"))->getCallTarget()->call(args, 2).asInt(), 1);
  EXPECT_EQ(clazz->getDeclaredMethod(id("m"))->getOwner(), clazz->prototype());
}

// An external method's parts are made on its first use; when that build is cut short (the stack
// running out at the first call, say), the next call builds them again and gets a body.
TEST_F(ClassNodeTest, AMethodWhoseFirstBuildFailedIsBuiltAgainOnItsNextUse) {
  int builds = 0;
  auto* method = makeNode<UnresolvedMethodNode>(
      at(300, 5), at(300, 5), std::vector<SourceSection>{}, id("m"), "C.m", 0, 0,
      std::vector<std::shared_ptr<TypeParameter>>{}, true, [&]() -> ast::member::DeferredMethodParts {
        // The counter goes up before the throw, so the failed attempt counts too: the first run
        // sees 1 and throws, the second sees 2 and returns the parts.
        if (++builds == 1) throw VmException::stackOverflow();
        ast::member::DeferredMethodParts parts;
        parts.bodyNode = constantNode(Value::ofInt(1));
        return parts;
      });
  ClassNode* node = classNode("C", extends(typedClass.get()), {}, {method});
  // Building the class must not ask for the method's parts. If it did, the throw of the first run
  // would escape here instead of at the first use of the call target.
  auto* clazz = build(node).dyn<VmClass>();
  ASSERT_TRUE(clazz);
  auto* declared = clazz->getDeclaredMethod(id("m"));
  ASSERT_TRUE(declared);
  EXPECT_EQ(errorOf([&] { declared->getCallTarget(); }).message(), "stackOverflow");
  Value args[2] = {clazz->prototype()->self(), clazz->prototype()->self()};
  EXPECT_EQ(declared->getCallTarget()->call(args, 2).asInt(), 1);
  // One failed run and one successful run. Unlike a class or type alias, whose failure is recorded
  // and repeated, a method with deferred parts must stay unbuilt after a failure.
  EXPECT_EQ(builds, 2);
}

TEST_F(ClassNodeTest, SupertypeRulesRunInOrderAtTheSupertypeAnnotation) {
  // Self first: a class extending itself, and closed as well, reports the self rule.
  ClassNode* self = nullptr;
  // The type starts without a class, since the class does not exist yet; the callback fills it in
  // during the build.
  auto* selfType = makeNode<TestType>("C", [](const Value&) { return true; }, at(200, 4));
  // The lambda must capture the variable by reference: the node pointer is assigned only after
  // this call returns. It is set by the time the callback runs, which is during the build below.
  self = classNode("C", makeNode<CallbackType>(at(200, 4), [&](VmFrame& f) {
                     // This executes the node while its own build is still running. It must hand
                     // back the class under construction, because starting another build would
                     // reach this callback again without end.
                     selfType->clazz = self->executeGeneric(f).dyn<VmClass>();  // meets the class being built
                     return selfType;
                   }));
  VmException e = errorOf([&] { build(self); });
  EXPECT_EQ(e.message(), "classCannotExtendSelf");
  EXPECT_EQ(e.sourceSection(), at(200, 4));

  // Modifiers 0 leave out OPEN, which makes the class final to subclasses. It has the same module
  // name and URI as the extending class, so sharing a module does not lift the rule.
  Ref<VmClass> closed = makeClass("Closed", typedClass.get(), 0, "m", "file:///m.vyl");
  EXPECT_EQ(errorOf([&] { build(classNode("D", extends(closed.get()))); }).message(), "cannotExtendFinalClass");
  EXPECT_EQ(errorOf([&] { build(classNode("E", extends(nullptr, "A|B"))); }).message(), "invalidSupertype");
}

TEST_F(ClassNodeTest, OnlyStandardLibraryModulesByTheirKeyMayExtendExternalClasses) {
  // OPEN is needed so that the rule against extending final classes does not fire first and hide
  // the one under test.
  Ref<VmClass> external = makeClass("Native", anyClass.get(), VmModifier::EXTERNAL | VmModifier::OPEN);
  // A user module may call itself `vyl.mine`; its key still is a file.
  VmException e = errorOf([&] { build(classNode("X", extends(external.get()), {}, {}, 0, "vyl.mine", "file:///mine.vyl")); });
  EXPECT_EQ(e.message(), "cannotExtendExternalClass");
  EXPECT_EQ(e.location(), nullptr);
  EXPECT_EQ(e.sourceSection(), at(200, 4));
  // The same superclass is accepted once the module's URI is vyl:extra, so the decision rests on
  // the extending module and not on the external class.
  EXPECT_TRUE(build(classNode("Y", extends(external.get()), {}, {}, 0, "vyl.extra", "vyl:extra")).dyn<VmClass>());
}

TEST_F(ClassNodeTest, AFailedBuildFailsAgainInsteadOfHandingOutAHalfBuiltClass) {
  auto* failing = makeNode<TestUnresolvedType>(nullptr);
  failing->fails = true;
  // The supertype resolves normally, so the failure can come only from the type of the property x.
  ClassNode* node = classNode("C", extends(typedClass.get()), {property("x", 0, 0, "x: Unknown", failing)});
  VmException first = errorOf([&] { build(node); });
  VmException second = errorOf([&] { build(node); });
  EXPECT_EQ(first.message(), "cannotFindType");
  EXPECT_EQ(second.message(), "cannotFindType");
  EXPECT_EQ(failing->resolutions, 1);  // the recorded failure repeats; the build does not
}

TEST_F(ClassNodeTest, OverridesMustKeepFixedAndConstAndFixedIsCheckedFirst) {
  Ref<VmClass> parent = makeClass("P", typedClass.get(), VmModifier::OPEN, "m", "file:///m.vyl");
  // The parent covers the three cases: a is const, b has neither modifier and c is fixed but not
  // const.
  declare(parent.get(), "a", VmModifier::CONST);
  declare(parent.get(), "b", 0);
  declare(parent.get(), "c", VmModifier::FIXED);
  // Overriding the const a without const is an error. The header has no modifier word to point at,
  // so the error starts at the header itself, offset 10.
  VmException missingConst = errorOf([&] { build(classNode("C", extends(parent.get()), {property("a", 0, 10, "a")})); });
  EXPECT_EQ(missingConst.message(), "missingConstModifier");
  EXPECT_EQ(missingConst.messageArguments()[1].text(), "m#P");
  EXPECT_EQ(missingConst.sourceSection().charIndex(), 10);

  VmException cannotApply =
      errorOf([&] { build(classNode("C", extends(parent.get()), {property("b", VmModifier::CONST, 10, "local const b")})); });
  EXPECT_EQ(cannotApply.message(), "cannotApplyConstModifier");
  EXPECT_EQ(cannotApply.sourceSection().charIndex(), 16);  // the word `const` in the header
  EXPECT_EQ(cannotApply.sourceSection().charLength(), 5);

  // `a` of the parent is const and `c` fixed: declaring `c` const breaks both rules.
  VmException both =
      errorOf([&] { build(classNode("C", extends(parent.get()), {property("c", VmModifier::CONST, 10, "const c")})); });
  // The override lacks fixed and adds const. Only one error can be thrown, and the fixed rule is
  // the one that reports.
  EXPECT_EQ(both.message(), "missingFixedModifier");
  // The parent has no member called new, so nothing is overridden and a fixed property is
  // accepted.
  EXPECT_TRUE(build(classNode("C", extends(parent.get()), {property("new", VmModifier::FIXED, 10, "fixed new")})).dyn<VmClass>());
}

TEST_F(ClassNodeTest, APropertyWithoutAValueIsUndefinedWhenReadNotWhenBuilt) {
  // With neither a type nor a body, building still succeeds; the error belongs to the read and
  // points at the property's header.
  Value built = build(classNode("C", extends(typedClass.get()), {property("x", 0, 10, "x")}));
  VmException e = errorOf([&] { read(built.dyn<VmClass>()->prototype(), MemberKey(id("x"))); });
  EXPECT_EQ(e.message(), "undefinedPropertyValue");
  EXPECT_EQ(e.sourceSection().charIndex(), 10);
}

TEST_F(ClassNodeTest, ATypeAliasIsBuiltOnceAndAFailedBuildFailsAgain) {
  auto* aliased = makeNode<TestType>("Int", [](const Value&) { return true; });
  auto* annotation = makeNode<TestUnresolvedType>(aliased);
  auto* node = makeNode<TypeAliasNode>(at(0, 20), at(0, 10), std::vector<SourceSection>{}, std::vector<ExpressionNode*>{},
                                       "A", "m#A", std::vector<std::shared_ptr<TypeParameter>>{}, annotation, 0);
  Ref<VmTyped> module = VmUtils::createEmptyModule();
  Ref<VmFrame> f = frame(module->self(), module->self());
  annotation->fails = true;
  EXPECT_EQ(errorOf([&] { node->executeGeneric(*f); }).message(), "cannotFindType");
  // The annotation would now resolve, so a second failure can come only from the one recorded in
  // the node.
  annotation->fails = false;
  EXPECT_EQ(errorOf([&] { node->executeGeneric(*f); }).message(), "cannotFindType");

  // A new node is needed because the first one stays failed for good. Both share the annotation,
  // which resolves from here on.
  auto* good = makeNode<TypeAliasNode>(at(0, 20), at(0, 10), std::vector<SourceSection>{}, std::vector<ExpressionNode*>{},
                                       "B", "m#B", std::vector<std::shared_ptr<TypeParameter>>{}, annotation, 0);
  Value alias = good->executeGeneric(*f);
  EXPECT_EQ(good->executeGeneric(*f).heap(), alias.heap());
  EXPECT_EQ(alias.dyn<VmTypeAlias>()->getTypeNode(), aliased);
}

TEST_F(ClassNodeTest, AModulesClassIsTheModuleObjectAndAmendingModulesFillItInPlace) {
  auto info = makeRef<ModuleInfo>(at(0, 10), at(0, 100), std::vector<SourceSection>{}, "base", "file:///base.vyl", false);
  Ref<MemberMap> members = MemberMap::create();  // the members the builder made directly (imports, ...)
  // The value 0 differs from the 1 of x, so the reads below show that each member came from its
  // own source: this map or the property nodes.
  members->put(MemberKey(id("imported")), constantMember(id("imported"), Value::ofInt(0), VmModifier::LOCAL));
  auto* moduleClass = makeNode<ClassNode>(at(0, 100), at(0, 10), std::vector<SourceSection>{},
                                          std::vector<ExpressionNode*>{}, VClassInfo::get("base", "ModuleClass", "file:///base.vyl"),
                                          std::vector<std::shared_ptr<TypeParameter>>{}, info, extends(typedClass.get()),
                                          members, std::vector<UnresolvedPropertyNode*>{property("x", 0, 0, "x", nullptr, constantNode(Value::ofInt(1)))},
                                          std::vector<UnresolvedMethodNode*>{}, VmModifier::OPEN);
  auto* root = makeNode<ast::ModuleNode>(at(0, 100), "base", moduleClass);
  Ref<VmTyped> base = VmUtils::createEmptyModule();
  // The caller creates the empty module and passes it in. Evaluation fills that object and returns
  // it, so references taken to the module beforehand stay valid.
  Value args[2] = {base->self(), base->self()};
  EXPECT_EQ(root->call(args, 2).heap(), base.get());
  EXPECT_TRUE(base->isModuleObject());
  EXPECT_EQ(read(base.get(), MemberKey(id("imported"))).asInt(), 0);
  EXPECT_EQ(read(base.get(), MemberKey(id("x"))).asInt(), 1);

  auto amendInfo = makeRef<ModuleInfo>(at(0, 10), at(0, 100), std::vector<SourceSection>{}, "child", "file:///c.vyl", true);
  Ref<MemberMap> own = MemberMap::create();
  // Overrides the base module's x, which is 1; reading 2 from the child shows that its own member
  // wins over the inherited one.
  own->put(MemberKey(id("x")), constantMember(id("x"), Value::ofInt(2)));
  auto* amend = makeNode<ast::expression::literal::AmendModuleNode>(at(0, 10), own, std::vector<ExpressionNode*>{},
                                                                     amendInfo, constantNode(base->self()));
  Ref<VmTyped> child = VmUtils::createEmptyModule();
  Value childArgs[2] = {child->self(), child->self()};
  EXPECT_EQ(makeNode<ast::ModuleNode>(at(0, 100), "child", amend)->call(childArgs, 2).heap(), child.get());
  // Amending defines no new class: the child shares the base's class and has the base module
  // object as its parent.
  EXPECT_EQ(child->getVmClass(), base->getVmClass());
  EXPECT_EQ(child->getParent(), base.get());
  EXPECT_EQ(read(child.get(), MemberKey(id("x"))).asInt(), 2);
  EXPECT_TRUE(amendInfo->getAnnotations().empty());

  // The module to amend is now the child itself, and the call below passes that same child as the
  // module to fill. Accepting it would make the object its own parent, and member lookup would
  // never reach the end of the chain.
  auto* self = makeNode<ast::expression::literal::AmendModuleNode>(at(0, 10), own, std::vector<ExpressionNode*>{},
                                                                    amendInfo, constantNode(child->self()));
  VmException e = errorOf([&] { makeNode<ast::ModuleNode>(at(0, 100), "child", self)->call(childArgs, 2); });
  EXPECT_EQ(e.message(), "moduleCannotAmendSelf");
  EXPECT_EQ(e.messageArguments()[0].text(), "child");
}

TEST_F(ClassNodeTest, ValuesConvertToTextAndAToStringThatIsNoStringIsATypeMismatch) {
  // The operand is irrelevant here, since the checks pass their values straight to convert.
  auto* toString = makeNode<ast::internal::ToStringNode>(at(500, 4), constantNode(Value()));
  EXPECT_EQ(toString->convert(Value::ofInt(-42)).asString()->view(), u"-42");
  // The magnitude of this value does not fit in a signed 64-bit integer, so a conversion that
  // negates first and then prints digits would overflow.
  EXPECT_EQ(toString->convert(Value::ofInt(INT64_MIN)).asString()->view(), u"-9223372036854775808");
  // The sum is not the double nearest to 0.3, and all 17 digits are needed to read the same value
  // back.
  EXPECT_EQ(toString->convert(Value::ofFloat(0.1 + 0.2)).asString()->view(), u"0.30000000000000004");
  // From ten million upwards the text switches to exponent form and keeps at least one digit after
  // the point.
  EXPECT_EQ(toString->convert(Value::ofFloat(1e7)).asString()->view(), u"1.0E7");
  // Negative zero compares equal to zero, so the sign has to come from the sign bit and not from a
  // comparison.
  EXPECT_EQ(toString->convert(Value::ofFloat(-0.0)).asString()->view(), u"-0.0");
  EXPECT_EQ(toString->convert(Value::ofBoolean(true)).asString()->view(), u"true");
  EXPECT_EQ(toString->convert(str("as is")).asString()->view(), u"as is");
  EXPECT_EQ(toString->convert(Value::null()).asString()->view(), u"null");

  // class C { function toString() = 42 }
  Ref<VmClass> c = makeClass("C", typedClass.get(), 0, "m", "file:///m.vyl");
  auto method = ast::member::ClassMethod::create(SourceSection(), SourceSection(), 0, Identifier::TO_STRING,
                                                 "C.toString", {}, {}, Ref<VmTyped>(c->prototype()), {}, std::nullopt);
  // The function node takes the method as an argument, so the method must exist first and receives
  // its body in this second step.
  method->initFunctionNode(makeNode<ast::member::FunctionNode>(FrameDescriptor(), method, 0,
                                                               std::vector<ast::type::TypeNode*>{}, nullptr, true,
                                                               constantNode(Value::ofInt(42))));
  c->addMethod(method);
  VmException e = errorOf([&] { toString->convert(c->prototype()->self()); });
  EXPECT_EQ(e.message(), "typeMismatch");
  // A toString with the wrong result is a mistake in the user's program, so it must not be
  // reported as an internal error. The section is that of the conversion, not of the method, and
  // the first argument is the expected class, String.
  EXPECT_FALSE(e.isBug());
  EXPECT_EQ(e.sourceSection(), at(500, 4));
  EXPECT_EQ(e.messageArguments()[0].value().heap(), baseClass(BaseModule::ClassId::String));
}

TEST_F(ClassNodeTest, InstanceTestsUseFixedClassSetsForThePlainKinds) {
  using Id = BaseModule::ClassId;
  ast::internal::IsInstanceOfNode test;
  Ref<VmClass> number = makeClass("Number", anyClass.get(), VmModifier::ABSTRACT);
  // Registers the class as the base module's Number before the first check, so that the class an
  // Int is tested against is this very object.
  BaseModule::current()->setClass(Id::Number, number);
  EXPECT_TRUE(test.executeBoolean(Value::ofInt(1), baseClass(Id::Int)));
  EXPECT_TRUE(test.executeBoolean(Value::ofInt(1), number.get()));
  EXPECT_TRUE(test.executeBoolean(Value::ofInt(1), anyClass.get()));
  EXPECT_FALSE(test.executeBoolean(Value::ofInt(1), baseClass(Id::Float)));
  EXPECT_TRUE(test.executeBoolean(str("s"), baseClass(Id::String)));
  EXPECT_FALSE(test.executeBoolean(str("s"), number.get()));
  Ref<VmClass> a = makeClass("A", typedClass.get(), VmModifier::OPEN, "m", "file:///m.vyl");
  Ref<VmClass> b = makeClass("B", a.get(), 0, "m", "file:///m.vyl");
  // The instance has B's prototype as its parent and no members of its own, so only its class can
  // decide the tests.
  Ref<VmTyped> instanceOfB = VmTyped::create(VmFrame::createEmpty(), Ref<VmTyped>(b->prototype()), b, MemberMap::create());
  EXPECT_TRUE(test.executeBoolean(instanceOfB->self(), a.get()));
  // The relation runs one way: an instance of B counts as an A, but A's prototype is no B.
  EXPECT_FALSE(test.executeBoolean(a->prototype()->self(), b.get()));
  auto* getClass = makeNode<ast::internal::GetClassNode>();
  EXPECT_EQ(getClass->executeWith(*frame(), Value::ofFloat(1.5)), baseClass(Id::Float));
  EXPECT_EQ(getClass->executeWith(*frame(), Value::null()), baseClass(Id::Null));
}

}  // namespace
}  // namespace vyl::core::nodetest

namespace vyl::core::nodetest {
namespace {

using BaseModuleClassTest = NodeTest;

TEST_F(BaseModuleClassTest, ABaseClassIsReadFromTheModuleFoundThroughTheEnclosingOwners) {
  // The base module under construction holds its classes as members; an object two bodies deep
  // reaches it through the owners of the frames its parents were made in.
  Ref<VmTyped> module = VmUtils::createEmptyModule();
  Ref<MemberMap> moduleMembers = MemberMap::create();
  moduleMembers->put(MemberKey(id("Typed")), constantMember(id("Typed"), typedClass->self()));
  // The classes must be in the module before the lookup at the end, which finds Typed as an
  // ordinary member by its name.
  module->addProperties(*moduleMembers);
  // The parent of both objects is the prototype of the dynamic class, which does not lead to the
  // module. Only the frames do: the inner object was made in a frame owned by the outer one, and
  // the outer one in a frame owned by the module.
  Ref<VmDynamic> outer = VmDynamic::create(frame(module->self(), module->self()), Ref<VmObject>(dynamicClass->prototype()),
                                           MemberMap::create(), 0);
  Ref<VmDynamic> inner = VmDynamic::create(frame(outer->self(), outer->self()), Ref<VmObject>(dynamicClass->prototype()),
                                           MemberMap::create(), 0);
  auto* node = makeNode<ast::internal::GetBaseModuleClassNode>(SourceSection(), id("Typed"));
  // The search starts at the inner object and goes from there to the outer one and then to the
  // module, two steps in all.
  EXPECT_EQ(node->executeGeneric(*frame(inner->self(), inner->self())).heap(), typedClass.get());
}

}  // namespace
}  // namespace vyl::core::nodetest
