// The error builder: its settings and failures, and the composite errors with their
// suggestions and lists of what is available.
#include <gtest/gtest.h>

#include "core/ast/member/function_nodes.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_map.h"
#include "core/util/exceptions.h"
#include "core/vyl_exception.h"
#include "diagnostics_fixture.h"

namespace vyl::core::diagtest {
namespace {

using ast::member::VmModifier;

// Builds errors through the error builder and compares the finished message texts, mostly for
// lookups of properties, methods and keys that fail. The helpers make small objects, entries and
// methods for the builder to search, and `messageOf` turns the resulting error into the text a
// user would read. The expectations fix when similar names are suggested, when the available names
// are listed instead, and when neither is shown. The remaining tests cover the rules for combining
// builder settings and the walk along a chain of causes.
class ErrorBuilderTest : public DiagnosticsTest {
 protected:
  // For an external message, `message()` is only the key of a text in the bundle, and the
  // arguments have to be filled in. Otherwise it is already the final text.
  static std::string messageOf(const VmException& e) {
    return e.isExternalMessage() ? ErrorMessages::create(e.message(), e.messageArguments()) : e.message();
  }

  // The frame matters for implicit lookups: its arguments lead to the enclosing object. The
  // default empty frame gives an object without an outer scope.
  Ref<VmDynamic> dynamicWith(std::vector<std::pair<MemberKey, Ref<ObjectMember>>> members,
                             Ref<VmFrame> frame = VmFrame::createEmpty()) {
    Ref<MemberMap> map = MemberMap::create();
    // Members go in as the caller lists them, so a sorted list in a message shows that the builder
    // did the sorting.
    for (auto& [k, m] : members) map->put(k, m);
    return VmDynamic::create(std::move(frame), Ref<VmObject>(dynamicClass->prototype()), map, 0);
  }
  // An entry has no identifier of its own, hence the null name; its key is given by the map it is
  // put in. The constant value spares it a body to evaluate.
  Ref<ObjectMember> entry(Value v) {
    Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), VmModifier::ENTRY, nullptr, "entry");
    m->initConstantValue(std::move(v));
    return m;
  }
  // A method of `c` with parameters named p0, p1, ...
  void declareMethod(VmClass* c, const char* name, int32_t paramCount) {
    auto method = ast::member::ClassMethod::create(SourceSection(), SourceSection(), 0, id(name), name, {}, {},
                                                   Ref<VmTyped>(c->prototype()), {}, std::nullopt);
    // The parameter names live in the frame descriptor's slots, and suggestions such as `listb(p0,
    // p1)` print them. They must be added before the descriptor is handed to the function node.
    ast::FrameDescriptor d;
    for (int32_t i = 0; i < paramCount; ++i) d.addSlot(id(("p" + std::to_string(i)).c_str()));
    // The function node refers to its method, so the method is created first and given its
    // function afterwards. The body is just a null constant, since these tests look methods up
    // without calling them.
    method->initFunctionNode(makeNode<ast::member::FunctionNode>(d, method, paramCount, std::vector<ast::type::TypeNode*>(),
                                                                 nullptr, false, nodetest::constantNode(Value::null())));
    c->addMethod(method);
  }
};

TEST_F(ErrorBuilderTest, BuildRefusesAMessageTwiceOrNone) {
  VmExceptionBuilder both;
  // Setting both is accepted at this point; the conflict is found only by `build()`. It is
  // reported as a logic error because the calling code is wrong, not the evaluated program.
  both.adhocEvalError("x").withMessageBuilder([](util::AnsiStringBuilder&, bool) {});
  try {
    both.build();
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Both message and messageBuilder are set");
  }
  try {
    VmExceptionBuilder().build();
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "No message set.");
  }
  // A cause alone is enough: its text becomes the message, taken literally instead of as a bundle
  // key.
  VmException fromCause = VmExceptionBuilder().withCause(std::make_exception_ptr(std::runtime_error("disk"))).build();
  EXPECT_EQ(fromCause.message(), "disk");
  EXPECT_FALSE(fromCause.isExternalMessage());
}

TEST_F(ErrorBuilderTest, LaterSettingsWinAndTheKindSticks) {
  // The later `evalError` replaces the message "x" but not the kind set by `bug`, and the second
  // hint replaces the first instead of being added to it.
  VmException e = VmExceptionBuilder().bug("x").evalError("integerOverflow").withHint("first").withHint("second").build();
  EXPECT_TRUE(e.isBug());
  EXPECT_TRUE(e.isExternalMessage());
  util::AnsiStringBuilder out(false);
  // The hint is held as a callback that writes into a string builder, so it has to be run to see
  // its text.
  e.hintBuilder()(out, true);
  EXPECT_EQ(out.toString(), "second");
  // One call sets the kind, the message and the receiver together.
  VmException undefined = VmExceptionBuilder().undefinedPropertyValue(id("p"), Value::ofInt(1)).build();
  EXPECT_TRUE(undefined.isUndefinedValue());
  EXPECT_EQ(messageOf(undefined), "Tried to read property `p` but its value is undefined.");
  EXPECT_EQ(undefined.receiver().asInt(), 1);
}

TEST_F(ErrorBuilderTest, TypeMismatches) {
  VmClass* boolean = baseClass(BaseModule::ClassId::Boolean);
  VmClass* string = baseClass(BaseModule::ClassId::String);
  // Null gets wording of its own, "but got `null`" instead of "but got type ...", and is not
  // attached as a program value because the message already shows it.
  VmException ofNull = VmExceptionBuilder().typeMismatch(Value::null(), boolean).build();
  EXPECT_EQ(ofNull.message(), "typeMismatchValue");
  EXPECT_EQ(messageOf(ofNull), "Expected value of type `Boolean`, but got `null`.");
  EXPECT_TRUE(ofNull.programValues().empty());
  VmException ofInt = VmExceptionBuilder().typeMismatch(Value::ofInt(1), boolean).build();
  EXPECT_EQ(messageOf(ofInt), "Expected value of type `Boolean`, but got type `Int`.");
  // For a value other than null the message names only the type, so the value itself travels along
  // under the name "Value". The size is asserted before indexing.
  ASSERT_EQ(ofInt.programValues().size(), 1u);
  EXPECT_EQ(ofInt.programValues()[0].name, "Value");
  EXPECT_EQ(ofInt.programValues()[0].value.asInt(), 1);
  // With two expected classes the message joins them with "or", and the null wording applies in
  // the same way.
  VmException two = VmExceptionBuilder().typeMismatch(str("s"), boolean, baseClass(BaseModule::ClassId::Int)).build();
  EXPECT_EQ(messageOf(two), "Expected value of type `Boolean` or `Int`, but got type `String`.");
  VmException twoNull = VmExceptionBuilder().typeMismatch(Value::null(), boolean, string).build();
  EXPECT_EQ(messageOf(twoNull), "Expected value of type `Boolean` or `String`, but got `null`.");
}

TEST_F(ErrorBuilderTest, MissingPropertiesSuggestSimilarNamesOrListTheAvailableOnes) {
  // The external member tells reading from defining apart: it is offered when the property is read
  // and left out when it would be defined.
  Ref<ObjectMember> external = constantMember(id("ext"), Value::ofInt(0), VmModifier::EXTERNAL);
  Ref<VmDynamic> d = dynamicWith({{MemberKey(id("name")), constantMember(id("name"), Value::ofInt(1))},
                                  {MemberKey(id("ext")), external},
                                  {MemberKey(id("age")), constantMember(id("age"), Value::ofInt(2))}});
  auto property = [&](VmObjectLike* receiver, const char* name, bool isRead) {
    return messageOf(VmExceptionBuilder().cannotFindProperty(receiver, id(name), isRead, false).build());
  };
  // A close name replaces the full list: "nmae" has the letters of "name" with two swapped, so
  // only "name" is shown and "age" and "ext" are not.
  EXPECT_EQ(property(d.get(), "nmae", true),
            "Cannot find property `nmae` in object of type `Dynamic`.\n\nDid you mean any of the following?\nname");
  // Nothing resembles "zzz", so the available names follow, sorted: the members were added as
  // name, ext, age and appear as age, ext, name.
  EXPECT_EQ(property(d.get(), "zzz", true),
            "Cannot find property `zzz` in object of type `Dynamic`.\n\nAvailable properties:\nage\next\nname");
  EXPECT_EQ(property(d.get(), "zzz", false),  // an object body cannot define an external property
            "Cannot find property `zzz` in object of type `Dynamic`.\n\nAvailable properties:\nage\nname");
  Ref<VmDynamic> empty = dynamicWith({});
  EXPECT_EQ(property(empty.get(), "zzz", true),
            "Cannot find property `zzz` in object of type `Dynamic`.\n\nAvailable properties:\n(none)");
  // Reading the missing name where a method of that very name exists suggests nothing for it.
  // A module lists its properties, even none, without "(none)".
  Ref<VmTyped> module = VmUtils::createEmptyModule();
  // The module's name in the message comes from this info, which has to be attached before the
  // lookup.
  module->setExtraStorage(makeRef<ModuleInfo>(SourceSection(), SourceSection(), std::vector<SourceSection>{}, "my.mod",
                                              "file:///my.vyl", false));
  EXPECT_EQ(property(module.get(), "zzz", true),
            "Cannot find property `zzz` in module `my.mod`.\n\nAvailable properties in module `my.mod`:\n");
  module->clearReferences();
}

TEST_F(ErrorBuilderTest, ImplicitLookupsSearchTheEnclosingScopes) {
  Ref<ObjectMember> secret = constantMember(Identifier::property(u"secret", true), Value::ofInt(1), VmModifier::LOCAL);
  // A local member is stored under a key made from the member itself, not under its plain name.
  Ref<VmDynamic> outer = dynamicWith({{MemberKey::localValue(secret.get()), secret}});
  // Both frame arguments are `outer`, so an object created with this frame has `outer` as its
  // enclosing scope.
  Value frameArgs[2] = {outer->self(), outer->self()};
  Ref<VmDynamic> inner = dynamicWith({}, VmFrame::create(ast::FrameDescriptor(), frameArgs, 2));
  // `inner` has no members, so the suggestion can only come from the local in `outer`. An implicit
  // lookup has no receiver written in the program, and the message therefore names no object type.
  EXPECT_EQ(messageOf(VmExceptionBuilder().cannotFindProperty(inner.get(), id("secrte"), true, true).build()),
            "Cannot find property `secrte`.\n\nDid you mean any of the following?\nsecret");
  // On an explicit receiver the scopes play no part, and locals are never offered.
  EXPECT_EQ(messageOf(VmExceptionBuilder().cannotFindProperty(outer.get(), id("secrte"), true, false).build()),
            "Cannot find property `secrte` in object of type `Dynamic`.\n\nAvailable properties:\n(none)");
  // When an implicit lookup finds nothing similar, the message ends after its first sentence, with
  // no list of available names.
  EXPECT_EQ(messageOf(VmExceptionBuilder().cannotFindProperty(inner.get(), id("zzz"), true, true).build()),
            "Cannot find property `zzz`.");
  inner->clearReferences();
  outer->clearReferences();
}

TEST_F(ErrorBuilderTest, MissingMethods) {
  // The module name "people" becomes the qualifier in the messages, giving `people#Person`.
  Ref<VmClass> person = makeClass("Person", typedClass.get(), 0, "people", "file:///people.vyl");
  // "listc" differs from "lista" and "listb" in the last letter alone, so the two tie on
  // similarity and the number of parameters decides. "leave" is there to be left out of the
  // suggestions.
  declareMethod(person.get(), "lista", 1);
  declareMethod(person.get(), "listb", 2);
  declareMethod(person.get(), "leave", 0);
  Value instance = Value::of(VmTyped::create(VmFrame::createEmpty(), Ref<VmTyped>(person->prototype()), person,
                                             MemberMap::create()));
  auto method = [&](const char* name, int32_t arity) {
    return messageOf(VmExceptionBuilder().cannotFindMethod(instance, id(name), arity, false).build());
  };
  // Equal similarity: the smaller difference in arity first.
  EXPECT_EQ(method("listc", 2), "Cannot find method `listc` in class `people#Person`.\n\n"
                                "Did you mean any of the following?\nlistb(p0, p1)\nlista(p0)");
  // For a call without arguments the differences are 1 for `lista` and 2 for `listb`, which
  // reverses the order of the call with two.
  EXPECT_EQ(method("listc", 0), "Cannot find method `listc` in class `people#Person`.\n\n"
                                "Did you mean any of the following?\nlista(p0)\nlistb(p0, p1)");
  // With nothing similar, the methods are listed by name in sorted order and without their
  // parameters.
  EXPECT_EQ(method("zzz", 0), "Cannot find method `zzz` in class `people#Person`.\n\n"
                              "Available methods in class `people#Person`:\nleave\nlista\nlistb");
  // A property that holds a function is offered through `apply` for a call with arguments.
  Ref<VmDynamic> d = dynamicWith({{MemberKey(id("size")), constantMember(id("size"), Value::ofInt(0))}});
  EXPECT_EQ(messageOf(VmExceptionBuilder().cannotFindMethod(d->self(), id("size"), 1, false).build()),
            "Cannot find method `size` in class `Dynamic`.\n\nDid you mean any of the following?\nsize.apply(...)");
  // Without arguments the property itself is offered, with no `.apply(...)` after it.
  EXPECT_EQ(messageOf(VmExceptionBuilder().cannotFindMethod(d->self(), id("size"), 0, false).build()),
            "Cannot find method `size` in class `Dynamic`.\n\nDid you mean any of the following?\nsize");
  // An implicit call names neither the class nor its available methods.
  EXPECT_EQ(messageOf(VmExceptionBuilder().cannotFindMethod(Value::ofInt(1), id("zzz"), 0, true).build()),
            "Cannot find method `zzz`.");
}

TEST_F(ErrorBuilderTest, MissingKeys) {
  // A string key and an integer key together show which kinds of key take part in suggestions.
  Ref<VmDynamic> d = dynamicWith({{MemberKey::entry(str("hello")), entry(Value::ofInt(1))},
                                  {MemberKey::entry(Value::ofInt(7)), entry(Value::ofInt(2))}});
  auto member = [&](const MemberKey& key) {
    return messageOf(VmExceptionBuilder().cannotFindMember(d.get(), key).build());
  };
  EXPECT_EQ(member(MemberKey::entry(str("helo"))),
            "Cannot find key `\"helo\"`.\n\nDid you mean any of the following?\n\"hello\"");
  EXPECT_EQ(member(MemberKey::entry(str("zzz"))), "Cannot find key `\"zzz\"`.");
  // Integer keys get no suggestions, even though 7 is right next to 8. Missing keys also never
  // bring a list of the available ones here.
  EXPECT_EQ(member(MemberKey::entry(Value::ofInt(8))), "Cannot find key `8`.");
  // A property name gives the property messages.
  EXPECT_EQ(member(MemberKey(id("hello"))), "Cannot find property `hello` in object of type `Dynamic`.\n\n"
                                             "Available properties:\n(none)");
}

TEST_F(ErrorBuilderTest, MissingMapKeysSuggestSimilarStringKeys) {
  VmMap::Builder builder;
  builder.add(str("hello"), Value::ofInt(1));
  builder.add(str("world"), Value::ofInt(2));
  // The integer key puts a key without text among the strings that are searched for similar ones.
  builder.add(Value::ofInt(1), Value::ofInt(3));
  Ref<VmMap> map = builder.build();
  EXPECT_EQ(messageOf(VmExceptionBuilder().cannotFindKey(map.get(), str("helo")).build()),
            "Cannot find key `\"helo\"`.\n\nDid you mean any of the following?\n\"hello\"");
  // 2 occurs in this map only as the value of "world", so it is still a missing key.
  EXPECT_EQ(messageOf(VmExceptionBuilder().cannotFindKey(map.get(), Value::ofInt(2)).build()), "Cannot find key `2`.");
}

TEST_F(ErrorBuilderTest, RootCausesAndReasons) {
  // The innermost error has an empty text on purpose, to reach the fallback for a missing reason
  // below.
  std::exception_ptr inner = std::make_exception_ptr(std::runtime_error(""));
  VmException middle = VmExceptionBuilder().adhocEvalError("middle").withCause(inner).build();
  // The chain now mixes three types: a VylException caused by a VmException caused by a
  // runtime_error. The walk has to follow the causes of both outer types.
  std::exception_ptr outer = std::make_exception_ptr(VylException("outer", std::make_exception_ptr(middle)));
  // Equal exception pointers refer to the same exception object, so the root must be `inner`
  // itself and not a copy with the same text.
  EXPECT_EQ(util::Exceptions::getRootCause(outer), inner);
  EXPECT_EQ(util::Exceptions::getRootReason(outer), "(unknown reason)");
  std::exception_ptr alone = std::make_exception_ptr(std::runtime_error("alone"));
  // An error without a cause is its own root, so its own text is the reason.
  EXPECT_EQ(util::Exceptions::getRootReason(alone), "alone");
  // The type name comes without its namespaces, and it is that of the outer exception, not of its
  // cause.
  EXPECT_EQ(util::Exceptions::getSimpleTypeName(std::make_exception_ptr(VylBugException(alone))), "VylBugException");
}

}  // namespace
}  // namespace vyl::core::diagtest
