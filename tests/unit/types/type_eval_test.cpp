// Types end to end: modules built by the AST builder over the real base module, with typed
// properties, `is`, `as`, `new T {}`, aliases and resolution errors.
#include "../builder/eval_fixture.h"
#include "core/util/ansi_string_builder.h"
#include "type_fixture.h"

namespace vyl::core::buildertest {
namespace {

class TypeEvalTest : public EvalTest {
 protected:
  // The value of `x`, or "error: " and the error's message as the report writes it.
  std::string x(const std::string& text) {
    std::string result = evalProperty(text);
    if (!lastError) return result;
    const VmException& e = *lastError;
    if (!e.messageBuilder()) return result;
    util::AnsiStringBuilder out(false);
    e.messageBuilder()(out, false);
    return "error: " + out.toString();
  }
  std::string where() { return lastError ? locationOf(*lastError) : "no error"; }
};

TEST_F(TypeEvalTest, TypedPropertiesAreChecked) {
  EXPECT_EQ(x("x: Int = 1"), "1");
  EXPECT_EQ(x("x: Int = \"a\""), "error: Expected value of type `Int`, but got type `String`.\nValue: \"a\"");
  EXPECT_EQ(where(), "1:4");
  EXPECT_EQ(x("x: String = null"), "error: Expected value of type `String`, but got `null`.");
  EXPECT_EQ(x("x: String? = null"), "null");
  EXPECT_EQ(x("x: Number = 1.5"), "1.5");
  EXPECT_EQ(x("x: Float = 1"), "error: Expected value of type `Float`, but got type `Int`.\nValue: 1");
  EXPECT_EQ(x("x: UInt8 = 300"), "error: Type constraint `isBetween(0, 255)` violated.\nValue: 300");
  EXPECT_EQ(lastError->sourceSection().source()->uri(), "vyl:base");  // the alias's constraint
  EXPECT_EQ(x("x: Int|Boolean = \"s\""),
            "error: Expected value of type `Int|Boolean`, but got type `String`.\nValue: \"s\"");
  EXPECT_EQ(x("x: Any(this is Int) = \"a\""), "error: Type constraint `this is Int` violated.\nValue: \"a\"");
  EXPECT_EQ(x("x: Any(this is Int) = 2"), "2");
}

// A function literal written in a constraint takes the tested value as its `this` and is
// applied to it; a function of another arity fails the call, not the constraint.
TEST_F(TypeEvalTest, FunctionConstraintsAreAppliedToTheValue) {
  EXPECT_EQ(x("x: Int((n) -> n.isEven) = 4"), "4");
  EXPECT_EQ(x("x: String((s) -> this == s) = \"ab\""), "\"ab\"");
  EXPECT_EQ(x("x: Int((n) -> n.isEven) = 3"), "error: Type constraint `(n) -> n.isEven` violated.\nValue: 3");
  EXPECT_EQ(x("x: String(() -> this.length == 2) = \"ab\""), "error: Expected 0 function arguments but got 1.");
  EXPECT_EQ(x("x: String((a, b) -> true) = \"ab\""), "error: Expected 2 function arguments but got 1.");
}

// A union written over lines of a file with CR LF line ends is quoted with line breaks, not with
// its carriage returns shown as characters.
TEST_F(TypeEvalTest, AUnionOverCrLfLinesIsQuotedWithLineBreaks) {
  EXPECT_EQ(x("x: Int\r\n  | Boolean = \"s\""),
            "error: Expected value of type `Int\n  | Boolean`, but got type `String`.\nValue: \"s\"");
}

TEST_F(TypeEvalTest, AClassOfAUserModuleShowsByItsQualifiedName) {
  EXPECT_EQ(x("class Foo { a = 1 }\nclass Bar { b = 2 }\nx: Foo = new Bar {}"),
            "error: Expected value of type `m1#Foo`, but got type `m1#Bar`.\nValue: new Bar { b = ? }");
}

TEST_F(TypeEvalTest, PropertiesWithoutValueTakeTheirTypesDefault) {
  EXPECT_EQ(x("x: Listing<Int>"), "{}");
  EXPECT_EQ(x("x: Mapping<String, Int>"), "{}");
  EXPECT_EQ(x("x: Dynamic"), "{}");
  EXPECT_EQ(x("x: String?"), "null");
  EXPECT_EQ(x("x: \"a\"|*\"b\""), "\"b\"");
  EXPECT_EQ(x("x: *\"a\"|Int"), "\"a\"");
  EXPECT_EQ(x("class Foo { a: Int = 3 }\nx: Foo"), "{ a = 3 }");
  EXPECT_EQ(x("x: Mixin<Int>"), "<function>");
  EXPECT_EQ(x("x: Int"), "error: Tried to read property `x` but its value is undefined.");
  EXPECT_EQ(x("x: Int|String"), "error: Tried to read property `x` but its value is undefined.");
  EXPECT_EQ(x("x: VarArgs<Int>"), "error: Class `VarArgs` can only be used by the standard library.");
}

TEST_F(TypeEvalTest, TypeTestsAndCasts) {
  EXPECT_EQ(x("x = 1 is Int"), "true");
  EXPECT_EQ(x("x = \"a\" is Int"), "false");
  EXPECT_EQ(x("x = 1 is Number"), "true");
  EXPECT_EQ(x("x = null is String"), "false");
  EXPECT_EQ(x("x = null is String?"), "true");
  EXPECT_EQ(x("x = 256 is UInt8"), "false");
  EXPECT_EQ(x("x = 255 is UInt8"), "true");
  EXPECT_EQ(x("x = 1 is Int|String"), "true");
  EXPECT_EQ(x("x = 1.5 is Int|String"), "false");
  EXPECT_EQ(x("x = new Listing { 1; \"a\" } is Listing<Int>"), "false");
  EXPECT_EQ(x("x = new Listing { 1; 2 } is Listing<Int>"), "true");
  EXPECT_EQ(x("x = 1 as Int"), "1");
  EXPECT_EQ(x("x = 1 as String"), "error: Expected value of type `String`, but got type `Int`.\nValue: 1");
  EXPECT_EQ(x("x = -1 as UInt8"), "error: Type constraint `isBetween(0, 255)` violated.\nValue: -1");
}

TEST_F(TypeEvalTest, TheTypeOfATestIsResolvedBeforeItsOperand) {
  EXPECT_EQ(x("x = y is NoSuchType\ny: Int"),
            "error: Cannot find type `NoSuchType`.\n\nSearched in the following places:\n* Module `m1` and any "
            "supermodules\n* Module `vyl#base`");
  EXPECT_EQ(where(), "1:10");
}

TEST_F(TypeEvalTest, ListingElementsAreCheckedWhenRead) {
  // A lazily checked listing passes; its bad element fails when it is read.
  EXPECT_EQ(x("p: Listing<Int> = new Listing { \"a\" }\nx = p is Listing"), "true");
  EXPECT_EQ(x("p: Listing<Int> = new Listing { \"a\" }\nx = p"),
            "error: Expected value of type `Int`, but got type `String`.\nValue: \"a\"");
  // `is` reads every element; an element that fails its own check fails the test itself.
  EXPECT_EQ(x("p: Listing<Int> = new Listing { \"a\" }\nx = p is Listing<Int>"),
            "error: Expected value of type `Int`, but got type `String`.\nValue: \"a\"");
  // A cast hands on a view; inside a constraint the same cast checks the elements at once.
  EXPECT_EQ(x("x = (new Listing { \"a\" } as Listing<Int>) is Listing"), "true");
  EXPECT_EQ(x("x: Any((this as Listing<Int>) is Listing) = new Listing { \"a\" }"),
            "error: Expected value of type `Int`, but got type `String`.\nValue: \"a\"");
}

TEST_F(TypeEvalTest, ResolutionErrors) {
  EXPECT_EQ(x("x: List<Int, String>"), "error: Expected 1 type argument(s) but got 2.");
  EXPECT_EQ(where(), "1:4");
  EXPECT_EQ(x("class Foo {}\nx: Foo<Int>"), "error: Expected 0 type argument(s) but got 1.");
  EXPECT_EQ(x("x: NonNull<Int>"), "error: Expected 0 type argument(s) but got 1.");
  EXPECT_EQ(x("bar = 1\nx: bar"), "error: Expected `bar` to be a type, but it is not.");
  EXPECT_EQ(x("x: foo.Bar"), "error: Cannot find module import `foo`.");
  EXPECT_EQ(where(), "1:4");
  EXPECT_EQ(x("foo = 1\nx: foo.Bar"), "error: Expected `foo` to be a module import, but it is not.");
  EXPECT_EQ(x("x: ((A, B, C, D, E, F) -> Int)?"),
            "error: A function type can have at most 5 parameters, but `(A, B, C, D, E, F) -> Int` has 6.");
  EXPECT_EQ(x("typealias A = List<A>\nx: A"), "error: Type alias definitions must not be cyclic.");
  EXPECT_EQ(x("typealias P<T> = Pair<T, T>\nx: P<Int, Int>"), "error: Expected 1 type argument(s) but got 2.");
  EXPECT_EQ(x("typealias Str = String\nx: Str = 1"),
            "error: Expected value of type `String`, but got type `Int`.\nValue: 1");
  EXPECT_EQ(x("x: Class<NotDefinedAnywhere>?"), "null");  // the type argument is dropped unresolved
}

// An alias that names another alias holds that alias's use, which a use of it copies with the
// rest of the body: when each copy took the whole chain below along, a chain of N aliases built
// N * N / 2 nodes (8,000 aliases: 3 GB). Each alias of a chain, plain, generic or nullable,
// now adds as many nodes as the one before it; and a check through the chain still sees the
// innermost alias, its constraint and its type arguments.
TEST_F(TypeEvalTest, EachAliasOfAChainAddsTheSameNumberOfNodes) {
  struct Chain {
    const char* first;
    const char* next;  // %d: this alias's number, %p: the one before
    const char* use;   // %p: the last alias
    const char* passes;
    const char* failing;
    const char* fails;
  };
  const Chain chains[] = {
      {"typealias A0 = Int(this > 0)", "typealias A%d = A%p", "x: A%p = ", "1", "-1",
       "error: Type constraint `this > 0` violated.\nValue: -1"},
      {"typealias A0<T> = List<T>", "typealias A%d<T> = A%p<T>", "x: A%p<String> = ", "List(\"a\")", "List(1)",
       "error: Expected value of type `String`, but got type `Int`.\nValue: 1"},
      {"typealias A0 = Int", "typealias A%d = A%p?", "x: A%p = ", "null", "\"s\"",
       "error: Expected value of type `Int`, but got type `String`.\nValue: \"s\""},
  };
  auto format = [](std::string text, int n) {
    for (size_t at; (at = text.find("%d")) != std::string::npos;) text.replace(at, 2, std::to_string(n));
    for (size_t at; (at = text.find("%p")) != std::string::npos;) text.replace(at, 2, std::to_string(n - 1));
    return text;
  };
  for (const Chain& chain : chains) {
    auto module = [&](int length, const char* value) {
      std::string text = std::string(chain.first) + "\n";
      for (int i = 1; i < length; ++i) text += format(chain.next, i) + "\n";
      return text + format(chain.use, length) + value + "\n";
    };
    std::string passed = x("x = " + std::string(chain.passes));
    auto nodesFor = [&](int length) {
      size_t before = ast::NodeArena::current().nodeCount();
      EXPECT_EQ(x(module(length, chain.passes)), passed) << chain.next;
      return ast::NodeArena::current().nodeCount() - before;
    };
    nodesFor(2);  // the first module also builds what every module shares
    size_t thirty = nodesFor(30);
    size_t thirtyOne = nodesFor(31);
    size_t thirtyTwo = nodesFor(32);
    EXPECT_EQ(thirtyTwo - thirtyOne, thirtyOne - thirty) << chain.next << ": " << thirty << ", " << thirtyOne << ", " << thirtyTwo;
    EXPECT_EQ(x(module(40, chain.failing)), chain.fails) << chain.next;
  }
}

TEST_F(TypeEvalTest, ImportsAsTypesAndQualifiedNames) {
  addModule("lib", "class Point { x = 1 }\nlocal class Hidden {}\n");
  addModule("amending", "amends \"lib.vyl\"\n");
  EXPECT_EQ(x("import \"lib.vyl\"\nx: lib.Point = new lib.Point {}"), "{ x = 1 }");
  EXPECT_EQ(x("import \"lib.vyl\"\nx: lib.Missing"), "error: Cannot find type `Missing` in module `lib`.");
  EXPECT_EQ(x("import \"lib.vyl\"\nx: lib.Hidden"), "error: Cannot find type `Hidden` in module `lib`.");
  EXPECT_EQ(x("import \"lib.vyl\"\nx = lib is lib"), "true");
  EXPECT_EQ(x("import \"amending.vyl\"\nx: amending"),
            "error: Module `amending` cannot be extended or used as type because it amends another module.");
  EXPECT_EQ(x("import \"lib.vyl\"\nx: lib<Int>"), "error: Class `lib` does not have type parameters.");
}

TEST_F(TypeEvalTest, NewWithAnExplicitType) {
  EXPECT_EQ(x("class Foo { a = 1 }\nx = new Foo { a = 2 }"), "{ a = 2 }");
  EXPECT_EQ(x("typealias Choice = Int|String\nx = new Choice {}"), "error: Cannot instantiate type `Choice`.");
  // A type written over lines of a file with CR LF line ends is quoted with line breaks.
  EXPECT_EQ(x("x = new Int(\r\n  this > 0) {}"), "error: Cannot instantiate type `Int(\n  this > 0)`.");
  EXPECT_EQ(x("x = new String {}").substr(0, 46), "error: Cannot instantiate, or amend an instanc");
  EXPECT_EQ(x("x = new Typed {}").substr(0, 39), "error: Cannot instantiate abstract clas");
  EXPECT_EQ(x("x = new Listing<Int> { 1 }"), "{ 1 }");
  EXPECT_EQ(x("x = new Listing<Int> { \"a\" }"),
            "error: Expected value of type `Int`, but got type `String`.\nValue: \"a\"");
}

}  // namespace
}  // namespace vyl::core::buildertest
