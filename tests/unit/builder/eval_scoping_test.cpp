// Scoping, end to end: lexical names, locals, shadowing, `outer`, `module`, `this` and the const
// rules.
#include "eval_fixture.h"

namespace vyl::core::buildertest {
namespace {

TEST_F(EvalTest, NamesResolveThroughTheLexicalScopes) {
  expectAll({
      {"a = 1\nb = a\n", "a = 1\nb = 1\n"},
      // A later declaration is visible from earlier members.
      {"b = a\na = 2\n", "b = 2\na = 2\n"},
      {"q = 1\no { a = q; b = a }\n", "q = 1\no = { a = 1; b = 1 }\n"},
      {"q = 1\no { p { x = q } }\n", "q = 1\no = { p = { x = 1 } }\n"},
      // A property of the enclosing object body shadows a module property of the same name.
      {"a = 1\no { a = 2; b = a }\n", "a = 1\no = { a = 2; b = 2 }\n"},
      // Names declared nowhere go through `this`.
      {"o { x = y }\n", "error: Cannot find property `y`. @1:9"},
  });
}

TEST_F(EvalTest, ParametersBindingsAndFunctionLiterals) {
  expectAll({
      {"function f(a) = a\nx = f(3)\n", "x = 3\n"},
      // A parameter shadows a module property of the same name.
      {"a = 1\nfunction f(a) = a\nx = f(5)\n", "a = 1\nx = 5\n"},
      {"f = (a) -> a\nx = f.apply(7)\n", "f = <function>\nx = 7\n"},
      {"function add(a) = (b) -> a\nx = add(1).apply(2)\n", "x = 1\n"},
      {"function f(_, b) = b\nx = f(1, 2)\n", "x = 2\n"},
      {"x = ((a) -> (b) -> b).apply(1).apply(2)\n", "x = 2\n"},
  });
}

TEST_F(EvalTest, LocalMembers) {
  expectAll({
      {"local l = 2\nx = l\n", "x = 2\n"},
      {"o { local l = 5; m = l }\n", "o = { m = 5 }\n"},
      {"o { local l = 5; p { m = l } }\n", "o = { p = { m = 5 } }\n"},
      // A local is not reachable through an explicit receiver.
      {"o { local l = 5 }\nx = o.l\n",
       "error: Cannot find property `l` in object of type `Dynamic`.\n\nAvailable properties:\ndefault @2:5"},
      // Declared both local and regular in one body: the regular member is read.
      {"o { local a = 1; a = 2; b = a }\n", "o = { a = 2; b = 2 }\n"},
      {"local function f() = 3\nx = f()\n", "x = 3\n"},
      {"o { local function f(y) = y; x = f(4) }\n", "o = { x = 4 }\n"},
  });
}

TEST_F(EvalTest, LocalsAreEvaluatedPerReceiver) {
  expectAll({
      {"base { local l = n; n = 1; m = l }\nderived = (base) { n = 2 }\n",
       "base = { n = 1; m = 1 }\nderived = { n = 2; m = 2 }\n"},
  });
}

TEST_F(EvalTest, OuterAndModule) {
  expectAll({
      {"x = outer\n", "error: Top-level scope does not have an outer scope. @1:5"},
      {"a = 1\no { b = outer.a }\n", "a = 1\no = { b = 1 }\n"},
      {"a = 1\no { p { q { b = module.a } } }\n", "a = 1\no = { p = { q = { b = 1 } } }\n"},
      {"a = 1\nx = module.a\n", "a = 1\nx = 1\n"},
      {"o { a = 1; b = this.a }\n", "o = { a = 1; b = 1 }\n"},
  });
}

TEST_F(EvalTest, ConstRules) {
  expectAll({
      {"b = 2\nconst c = b\n",
       "error: Cannot reference property `b` from here because it is not `const`.\n\nTo fix, do either of:\n1. "
       "Add modifier `const` to property `b`\n2. Self-import this module, and reference this property from the "
       "import. @2:11"},
      {"const b = 2\nconst c = b\n", "b = 2\nc = 2\n"},
      // Inside an object that is the value of a const property, members of that object may be read.
      {"const c = new { a = 1; b = a }\n", "c = { a = 1; b = 1 }\n"},
      {"b = 1\nconst c = new { a = b }\n",
       "error: Cannot reference property `b` from here because it is not `const`.\n\nTo fix, do either of:\n1. "
       "Add modifier `const` to property `b`\n2. Self-import this module, and reference this property from the "
       "import. @2:21"},
      {"function f() = 1\nconst c = f()\n",
       "error: Cannot call method `f` from here because it is not `const`.\n\nTo fix, do either of:\n1. Add "
       "modifier `const` to method `f`\n2. Self-import this module, and reference this method from the import. "
       "@2:11"},
      {"const function f() = 1\nconst c = f()\n", "c = 1\n"},
      {"const c = this\n", "error: Cannot reference `this` from here because it is not `const`. @1:11"},
      {"const c = new { a = 1; b = this.a }\n", "c = { a = 1; b = 1 }\n"},
      {"class C { x = module }\n", "error: Cannot reference `module` within a class body. @1:15"},
      {"const c = module\n", "error: Cannot reference `module` from const property `c`. @1:11"},
      {"o { local const l = 1; const c = 2 }\n",
       "error: Modifier `const` can only be applied to object members that are also `local`. @1:24"},
      // `super.x` from the value of a const property reaches only const members.
      {"o { a = 1 }\np = (o) { const local l = super.a; b = l }\n",
       "error: Cannot reference property `a` from here because it is not `const`.\n\nTo fix, do either of:\n1. "
       "Add modifier `const` to property `a`\n2. Self-import this module, and reference this property from the "
       "import. @2:27"},
  });
}

}  // namespace
}  // namespace vyl::core::buildertest
