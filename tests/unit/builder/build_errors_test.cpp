// The errors that stop a module's build, each with its message and where it points. (The class
// declaration errors with whole reports are tests/lang/classes.)
#include "eval_fixture.h"

namespace vyl::core::buildertest {
namespace {

// Each row pairs a source with its expected outcome: either an error followed by "@line:column",
// or the rendered module when the source must build. The column is that of the modifier at fault,
// so in `class C { local hidden x = 1 }` it is 17, where `hidden` begins, and not 11, where the
// member does.
TEST_F(EvalTest, ModifierErrors) {
  expectAll({
      {"open x = 1\n", "error: Modifier `open` is not applicable to properties. @1:1"},
      {"fixed function f() = 1\n", "error: Modifier `fixed` is not applicable to methods. @1:1"},
      {"open typealias T = Int\n", "error: Modifier `open` is not applicable to type aliases. @1:1"},
      {"o { hidden x = 1 }\n", "error: Modifier `hidden` is not applicable to object members. @1:5"},
      {"o { abstract local function f() = 1 }\n",
       "error: Modifier `abstract` is not applicable to object members. @1:5"},
      {"class C { local hidden x = 1 }\n", "error: Modifier `hidden` is redundant here; just use `local`. @1:17"},
      {"class C { local fixed x = 1 }\n", "error: Modifier `fixed` is redundant here; just use `local`. @1:17"},
      // A modifier written twice has the effect of one.
      {"local local x = 1\ny = x\n", "y = 1\n"},
  });
}

// The positions show which part is blamed. An abstract member with a body is reported at its first
// modifier, a wrong supertype at the type itself, and a repeated type parameter at the second `A`,
// in column 16.
TEST_F(EvalTest, ClassAndMemberDeclarationErrors) {
  expectAll({
      {"class C { abstract x: Int = 1 }\n", "error: Abstract members cannot have a body. @1:11"},
      {"class C { abstract function f(): Int = 1 }\n", "error: Abstract members cannot have a body. @1:11"},
      {"class C extends A|B {}\n", "error: `A|B` is not a valid supertype. @1:17"},
      {"class C<T> {}\n", "error: Only standard library members can have type parameters. @1:9"},
      {"typealias T<A, A> = A\n", "error: Duplicate type parameter `A`. @1:16"},
      {"x: a.b.C = 1\n",
       "error: Invalid type name `a.b.C`.\n\nA qualified type name consists of a module import name and a type "
       "name.\nExample: `importedModule.SomeClass` @1:4"},
  });
}

// These sources are registered under `vyl:` names, as the rules for standard library modules
// differ from those for user modules.
TEST_F(EvalTest, ExternalAndAbstractMembersOfStandardLibraryModules) {
  // The abstract members here have no body, so the error expected below can only come from
  // `external y = 1`. The second source covers the same rule for a method.
  loader_.addSource("vyl:fake", "abstract class C { abstract x: Int; abstract function f(): Int }\nexternal y = 1\n");
  loader_.addSource("vyl:fake2", "external function f(): Int = 1\n");
  loader_.addSource("vyl:fake3", "class C { p: Int }\nx = new C {}.p\n");
  for (const char* uri : {"vyl:fake", "vyl:fake2"}) {
    try {
      loader_.load(uri);
      // Reached only if the load returns normally. ADD_FAILURE does not leave the test, so the
      // other module is still tried.
      ADD_FAILURE() << uri << " built";
    } catch (const VmException& e) {
      EXPECT_EQ(messageOf(e), "External members cannot have a body.") << uri;
    }
  }
}

// For duplicates the error points to the second definition: column 12 for the property `a`, and
// column 17 for the entry, which is its key just inside the bracket. A missing value is reported
// right after the type, so `local x: Int`, twelve characters long, gives column 13.
TEST_F(EvalTest, ObjectBodyErrors) {
  expectAll({
      {"o { a = 1; a = 2 }\n", "error: Duplicate definition of member `a`. @1:12"},
      {"o { [\"a\"] = 1; [\"a\"] = 2 }\n", "error: Duplicate definition of member `\"a\"`. @1:17"},
      {"o { foo=1bar=2 }\n",
       "error: Object members must be separated by whitespace, newline, or semicolon.\nObject entries must be "
       "separated by newline or semicolon. @1:10"},
      {"o { const x = 1 }\n",
       "error: Modifier `const` can only be applied to object members that are also `local`. @1:5"},
      {"o { x: Int = 1 }\n", "error: A non-local object property cannot have a type annotation. @1:8"},
      {"local x: Int\n", "error: Missing property value. @1:13"},
      {"o { local x { a = 1 } }\n",
       "error: A local property definition cannot be amended.\n\nUse definition syntax instead, for example `local "
       "person = new { ... }` instead of `local person { ... }`. @1:13"},
      {"o { function f() = 1 }\n",
       "error: Method needs a `local` modifier because it is defined in an object, not a class. @1:5"},
      {"o { local function f<T>() = 1 }\n", "error: Only standard library members can have type parameters. @1:21"},
  });
}

// `xs` and `c` are not defined in these sources, yet no row reports that: the errors come from
// building the generator, before its collection or condition is evaluated. Generator member errors
// point to the outer `for` in column 5, even when the property sits in a nested `when`; parameter
// errors point to the parameter.
TEST_F(EvalTest, GeneratorErrors) {
  expectAll({
      {"o { for (x in xs) { foo = x } }\n",
       "error: A for-generator cannot generate object properties (only entries and elements). @1:5"},
      {"o { for (x in xs) { when (x) { foo = x } } }\n",
       "error: A for-generator cannot generate object properties (only entries and elements). @1:5"},
      {"o { for (x in xs) { local function f() = 1 } }\n",
       "error: A for-generator cannot generate object methods (only entries and elements). @1:5"},
      {"o { for (x, x in xs) { [x] = 1 } }\n", "error: Duplicate definition of member `x`. @1:13"},
      {"o { for (x in xs) { a, b -> x } }\n", "error: A `for` or `when` body cannot declare parameters. @1:21"},
      {"o { when (c) { a -> 1 } }\n", "error: A `for` or `when` body cannot declare parameters. @1:16"},
      // Members before the generator are built with their errors before the switch.
      {"o { a = 1; a = 2; for (x in xs) { x } }\n", "error: Duplicate definition of member `a`. @1:12"},
  });
}

// Limits are tested on both sides where possible: five parameters pass and six fail.
// 9223372036854775808 is 2^63, one more than the largest Int, so it fails in decimal and in hex,
// while the same magnitude behind a minus sign is the smallest Int and passes. The `outer` rows
// likewise pair failures, where the enclosing scope is the module, with rows that pass because the
// enclosing object is itself const.
TEST_F(EvalTest, ExpressionErrors) {
  expectAll({
      {"x = (a, b, c, d, e, f) -> a\n", "error: Function literals can have at most five parameters. @1:5"},
      {"x = (a, b, c, d, e) -> e\n", "x = <function>\n"},
      {"x = 9223372036854775808\n", "error: Int literal `9223372036854775808` is too large. @1:5"},
      {"x = 0x8000_0000_0000_0000\n", "error: Int literal `0x8000_0000_0000_0000` is too large. @1:5"},
      {"x = -0x8000000000000000\n", "x = -9223372036854775808\n"},
      {"x = Map(1)\n",
       "error: Number of `Map()` arguments must be a multiple of two: `Map(key1, value1, key2, value2, ..., keyN, "
       "valueN)` @1:10"},
      // `outer` from a const member reaching a scope that is not const.
      {"o { const local l = outer }\n", "error: Cannot reference `outer` from here because it's not `const`. @1:21"},
      // A `let` or `for` body runs in the frame around it: its `outer` is that frame's.
      {"z = 1\nconst o = new { a = let (q = 1) outer }\n",
       "error: Cannot reference `outer` from here because it's not `const`. @2:33"},
      {"z = 1\nconst o = new Listing { for (i in List(1)) { outer } }\n",
       "error: Cannot reference `outer` from here because it's not `const`. @2:46"},
      {"const o = new { z = 1; a = new { b = let (q = 1) outer.z } }\n", "o = { z = 1; a = { b = 1 } }\n"},
      {"class C { @Deprecated { x = module } y = 1 }\n",
       "error: Cannot reference `module` within an annotation body. @1:29"},
      {"@ModuleInfo { minVylVersion = module }\nmodule m\n",
       "error: Cannot reference `module` within an annotation body. @1:31"},
      // As the receiver of a member access, `module` is not checked here. (Not in `ModuleInfo`,
      // whose `minVylVersion` the version check reads once the module is built.)
      {"@Deprecated { message = module.x }\nmodule m\nx = \"1\"\n", "x = \"1\"\n"},
      {"const o = new { l = 1; p = new { q = outer.l } }\n", "o = { l = 1; p = { q = 1 } }\n"},
  });
}

// Covers two places that offer no type or parent to amend: the body of a function literal and the
// key of an entry. Both errors point to the `new` keyword, in columns 12 and 6.
TEST_F(EvalTest, NewWithoutParentWhereNoneCanBeInferred) {
  expectAll({
      {"f = (x) -> new {}\n",
       "error: Cannot tell which parent to amend.\n\nPlease specify a parent explicitly, for example `new Person { "
       "... }` instead of `new { ... }`. @1:12"},
      {"o { [new {}] = 1 }\n",
       "error: Cannot tell which parent to amend.\n\nPlease specify a parent explicitly, for example `new Person { "
       "... }` instead of `new { ... }`. @1:6"},
  });
}

// The two import failures point to different places: a module that cannot be found is reported at
// the start of the import clause, and an unusable relative URI at the import string itself.
TEST_F(EvalTest, ImportStringErrors) {
  expectAll({
      {"import \"nowhere/x.vyl\"\ny = x.z\n", "error: Cannot find module `file:///test/nowhere/x.vyl`. @1:1"},
  });
  loader_.addSource("vyl:opaque", "import \"sibling.vyl\"\n");
  try {
    loader_.load("vyl:opaque");
    // Without this line a load that succeeds would skip the catch block and the test would pass
    // without checking anything.
    ADD_FAILURE() << "built";
  } catch (const VmException& e) {
    EXPECT_EQ(messageOf(e), "Module `vyl:opaque` cannot have a relative import URI.");
    // Column 8 is the opening quote of the string, after the seven characters of `import` and the
    // space.
    EXPECT_EQ(locationOf(e), "1:8");
  }
}

}  // namespace
}  // namespace vyl::core::buildertest
