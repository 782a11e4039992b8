// Modules evaluated end to end through the AST builder and these nodes: object bodies amending
// dynamic objects and functions, interpolation, and the errors the literals and calls raise.
#include "../builder/eval_fixture.h"

namespace vyl::core::buildertest {
namespace {

struct Case {
  const char* source;
  const char* expected;  // one "name = value" line per property, or "error: message"
};

TEST_F(EvalTest, ObjectBodiesAndCallsThroughTheBuiltTree) {
  const Case cases[] = {
      {"o { a = 1 }\np = (o) { b = 2 }\n", "o = { a = 1 }\np = { a = 1; b = 2 }\n"},
      {"o { a = 1; \"e\" }\n", "o = { a = 1; [0] = \"e\" }\n"},
      // Entries with constant keys replace the parent's elements; on a Dynamic any key is new.
      {"o { 1; 2 }\np = (o) { [0] = 9 }\nq = (o) { [5] = 9 }\n",
       "o = { [0] = 1; [1] = 2 }\np = { [0] = 9; [1] = 2 }\nq = { [0] = 1; [1] = 2; [5] = 9 }\n"},
      {"o { [\"k\"] = 1 }\np = (o) { [\"k\"] = 2 }\n", "o = { [\"k\"] = 1 }\np = { [\"k\"] = 2 }\n"},
      // Amending a function amends its result; body parameters see the call's arguments.
      {"f = (a) -> o\no { v = 1 }\ng = (f) { w = 2 }\nr = g.apply(1)\n",
       "f = <function>\no = { v = 1 }\ng = <function>\nr = { v = 1; w = 2 }\n"},
      {"f = (a) -> o\no { v = 1 }\ng = (f) { x -> w = x }\nr = g.apply(5)\n",
       "f = <function>\no = { v = 1 }\ng = <function>\nr = { v = 1; w = 5 }\n"},
      {"o {}\np = (o) {}\n", "o = {}\np = {}\n"},
      {"s = \"x\\(1)y\\(2.5)\\(true)\\(null)\"\n", "s = \"x1y2.5truenull\"\n"},
      {"local f = (x) -> x\ny = f.apply(1, 2)\n", "error: Expected 1 function arguments but got 2."},
      // Parameters of a body whose parent is a Dynamic would stay unbound.
      {"o { a = 1 }\np = (o) { x -> b = 2 }\n", "error: Expected a function that returns an object, but got an object."},
      // An element and a constant entry of one body under one key.
      {"d { [0] = \"a\"; \"b\" }\n", "error: Duplicate definition of member `0`."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.source), c.expected) << c.source;
  EXPECT_EQ(eval("x = (5) { a = 1 }\n").rfind("error: Cannot instantiate, or amend an instance of, external class `Int`.", 0), 0u);
}

}  // namespace
}  // namespace vyl::core::buildertest
