// `vyl:reflect`: declaration mirrors and the type-building members.
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "member_fixture.h"

namespace vyl::core::stdlibtest {
namespace {

using stdlib::registry::kMethod1;
using stdlib::registry::kMethod2;
using stdlib::registry::kProperty;

// `vyl:reflect` names the base module's classes through `base.`, which the builder does not
// resolve yet: a stand-in declares the mirror classes (the factories give them their members).
const char* kReflectStandIn =
    "module vyl.reflect\n"
    "class Module\nclass Class\nclass TypeAlias\nclass Property\nclass Method\nclass MethodParameter\n"
    "class TypeParameter\nclass SourceLocation\nclass DeclaredType\nclass FunctionType\nclass NullableType\n"
    "class UnionType\nclass StringLiteralType\nclass TypeVariable\nclass ModuleType\nclass NothingType\n"
    "class UnknownType\n";

// Gives the tests short ways to build mirrors and read them back. Mirrors are made by calling
// registered members with the reflect module as receiver, and their properties are then read like
// those of other objects. Many checks compare `heap()` pointers, which proves that two values are
// the same object and not merely equal.
class Reflect : public MemberTest {
 protected:
  // The source has to be registered before `reflect()` first loads the module; the constructor
  // runs ahead of each test body.
  Reflect() { loader_.addSource("vyl:reflect", kReflectStandIn); }
  Value reflect() { return module("reflect"); }
  // Calls a module-level method with one parameter. Members with two parameters, such as
  // `FunctionType`, and properties go through `call` directly with their own kind.
  Value fn(const char* name, Value arg) { return call(std::string("vyl.reflect#") + name, kMethod1, reflect(), {std::move(arg)}); }
  Value classMirror(BaseModule::ClassId id) { return fn("Class", Value::ofHeap(baseClass(id))); }
  Value read(const Value& object, const char* name) {
    return VmUtils::readMember(asObjectLike(object), MemberKey(Identifier::get(std::string_view(name))));
  }
  bool isSubclass(const Value& a, const Value& b) {
    return call("vyl.reflect#Class.isSubclassOf", kMethod1, a, {b}).asBoolean();
  }
  // Builds a type from a class in two steps, first the class mirror and then `DeclaredType` on it,
  // without giving type arguments.
  Value declared(BaseModule::ClassId id) { return fn("DeclaredType", classMirror(id)); }
  // Names the class of the value itself, qualified by module. For a mirror that is the mirror's
  // class, such as `vyl.reflect#UnknownType`, not the class it reflects.
  std::string className(const Value& v) { return utf16ToUtf8(VmUtils::getClass(v)->getDisplayName()); }
};

TEST_F(Reflect, ClassMirrorsAreKeptAndTellSubclasses) {
  Value intClass = classMirror(BaseModule::ClassId::Int);
  // Asking twice gives the same mirror object. The `superclass` check below relies on this when it
  // compares pointers with `number`.
  EXPECT_EQ(intClass.heap(), classMirror(BaseModule::ClassId::Int).heap());
  Value number = classMirror(BaseModule::ClassId::Number);
  // A class counts as a subclass of itself; between different classes the relation holds in one
  // direction only.
  EXPECT_TRUE(isSubclass(intClass, intClass));
  EXPECT_TRUE(isSubclass(intClass, number));
  EXPECT_FALSE(isSubclass(number, intClass));
  EXPECT_EQ(read(intClass, "name").asString()->toUtf8(), "Int");
  EXPECT_EQ(read(intClass, "reflectee").heap(), baseClass(BaseModule::ClassId::Int));
  // `Any` is the root of the class hierarchy, so its superclass is null and not a mirror.
  EXPECT_TRUE(read(classMirror(BaseModule::ClassId::Any), "superclass").isNull());
  EXPECT_EQ(read(intClass, "superclass").heap(), number.heap());
  Value parameters = read(classMirror(BaseModule::ClassId::List), "typeParameters");
  // Stops the test here if the length is wrong, so that `get(0)` is not reached on an empty list.
  ASSERT_EQ(parameters.dyn<VmList>()->getLength(), 1);
  EXPECT_EQ(read(parameters.dyn<VmList>()->get(0), "variance").asString()->toUtf8(), "out");
}

// A new declared type has one unknown argument per type parameter of its class: one for `List`,
// two for `Map`, none for `String`. Replacing arguments has to keep that count.
TEST_F(Reflect, DeclaredTypesGetUnknownArgumentsAndCheckTheirCount) {
  EXPECT_EQ(read(declared(BaseModule::ClassId::List), "typeArguments").dyn<VmList>()->getLength(), 1);
  Value mapArgs = read(declared(BaseModule::ClassId::Map), "typeArguments");
  ASSERT_EQ(mapArgs.dyn<VmList>()->getLength(), 2);
  EXPECT_EQ(className(mapArgs.dyn<VmList>()->get(0)), "vyl.reflect#UnknownType");
  EXPECT_EQ(read(declared(BaseModule::ClassId::String), "typeArguments").dyn<VmList>()->getLength(), 0);
  Value stringType = declared(BaseModule::ClassId::String);
  Value listOfString = call("vyl.reflect#DeclaredType.withTypeArgument", kMethod1, declared(BaseModule::ClassId::List), {stringType});
  EXPECT_EQ(read(listOfString, "typeArguments").dyn<VmList>()->get(0).heap(), stringType.heap());
  // `withTypeArgument` supplies exactly one argument, so it fails for `String`, which takes none.
  // The plural form below fails for `Map` when its list holds one type instead of two.
  EXPECT_EQ(show("vyl.reflect#DeclaredType.withTypeArgument", kMethod1, stringType, {declared(BaseModule::ClassId::Int)}),
            "error: Expected 0 type argument(s) but got 1.");
  EXPECT_EQ(show("vyl.reflect#DeclaredType.withTypeArguments", kMethod1, declared(BaseModule::ClassId::Map),
                 {Value::of(VmList::of(stringType))}),
            "error: Expected 2 type argument(s) but got 1.");
}

TEST_F(Reflect, TypeMirrorsKeepTheValuesTheyAreMadeOf) {
  Value members = Value::of(VmList::of(declared(BaseModule::ClassId::Int)));
  EXPECT_EQ(read(fn("UnionType", members), "members").heap(), members.heap());
  Value s = str("literal");
  EXPECT_EQ(read(fn("StringLiteralType", s), "value").heap(), s.heap());
  Value t = declared(BaseModule::ClassId::Int);
  Value nullable = call("vyl.reflect#Type.nullable", kProperty, t);
  EXPECT_EQ(className(nullable), "vyl.reflect#NullableType");
  EXPECT_EQ(read(nullable, "member").heap(), t.heap());
  // Making a nullable type nullable again returns the same object, so the wrappers do not nest.
  EXPECT_EQ(call("vyl.reflect#Type.nullable", kProperty, nullable).heap(), nullable.heap());
  Value f = call("vyl.reflect#FunctionType", kMethod2, reflect(), {members, t});
  EXPECT_EQ(read(f, "parameterTypes").heap(), members.heap());
  EXPECT_EQ(read(f, "returnType").heap(), t.heap());
  EXPECT_EQ(className(call("vyl.reflect#moduleType", kProperty, reflect())), "vyl.reflect#ModuleType");
  // Unlike class mirrors, unknown types are not kept: each read of the property gives a new
  // object, so code must not compare them by pointer.
  EXPECT_NE(call("vyl.reflect#unknownType", kProperty, reflect()).heap(),
            call("vyl.reflect#unknownType", kProperty, reflect()).heap());
}

TEST_F(Reflect, ModuleMirrorsAndObjectsThatAmendModules) {
  std::string uri = addModule("birds", "/// Birds.\nmodule birds\nclass Bird { name: String; local secret: Int = 1 }\ntypealias Name = String\nx = 1\n");
  VmTyped* birds = loader_.load(uri);
  Value mirror = fn("Module", Value::ofHeap(birds));
  EXPECT_EQ(mirror.heap(), fn("Module", Value::ofHeap(birds)).heap());
  EXPECT_EQ(read(mirror, "uri").asString()->toUtf8(), uri);
  EXPECT_FALSE(read(mirror, "isAmend").asBoolean());
  EXPECT_EQ(read(mirror, "reflectee").heap(), birds);
  Value classes = read(mirror, "classes");
  ASSERT_EQ(classes.dyn<VmMap>()->getLength(), 1);
  // Classes are keyed by their simple name, and the mirror in the map points back to the very
  // module mirror it was reached from.
  Value bird = classes.dyn<VmMap>()->getOrNull(str("Bird"));
  EXPECT_EQ(read(bird, "name").asString()->toUtf8(), "Bird");
  EXPECT_EQ(read(bird, "enclosingDeclaration").heap(), mirror.heap());
  Value properties = read(bird, "properties");
  EXPECT_EQ(properties.dyn<VmMap>()->getLength(), 1);  // the local property is left out
  EXPECT_EQ(read(read(mirror, "typeAliases").dyn<VmMap>()->getOrNull(str("Name")), "name").asString()->toUtf8(), "Name");
  Value location = read(mirror, "location");
  EXPECT_EQ(read(location, "line").asInt(), 2);
  EXPECT_EQ(read(mirror, "docComment").asString()->toUtf8(), "Birds.");
  EXPECT_EQ(read(mirror, "name").asString()->toUtf8(), "birds");

  // Amending a module yields an object that is not itself a module. `Module` therefore refuses it,
  // while `moduleOf` goes to the module it amends and returns that module's kept mirror.
  Value amending = valueOf("(import(\"" + uri + "\")) { x = 2 }");
  EXPECT_EQ(show("vyl.reflect#Module", kMethod1, reflect(), {amending}),
            "error: Expected a module as argument, but got an object that amends a module.");
  EXPECT_EQ(fn("moduleOf", amending).heap(), mirror.heap());
}

}  // namespace
}  // namespace vyl::core::stdlibtest
