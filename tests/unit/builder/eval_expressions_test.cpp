// Expressions, end to end: multi-line strings, equality, logical operators, `??`, `let` and
// computed collection literals. (Literals, unary operators, `if` and `throw` are tests/lang/expressions.)
#include "eval_fixture.h"

#include "core/ast/expression/unary/throw_trace_nodes.h"

namespace vyl::core::buildertest {
namespace {

TEST_F(EvalTest, MultiLineStringLiterals) {
  expectAll({
      {"a = \"\"\"\n  two\n  lines\n  \"\"\"\n", "a = \"two\nlines\"\n"},
  });
}

TEST_F(EvalTest, EqualityLogicalOperatorsAndNullCoalescing) {
  expectAll({
      {"a = 1 == 1.0\nb = 1.0 == 1\nc = 1 != 1.0\n", "a = true\nb = true\nc = false\n"},
      {"a = 9007199254740993 == 9007199254740992.0\nb = 9007199254740993 == 9007199254740992\n",
       "a = true\nb = false\n"},
      {"a = 1 == \"1\"\nb = true == 1\nc = \"a\" == null\nd = null == null\ne = 1.s == 1\n",
       "a = false\nb = false\nc = false\nd = true\ne = false\n"},
      {"a = \"A\" == \"a\"\nb = \"ab\" == \"a\\(\"b\")\"\n", "a = false\nb = true\n"},
      {"a = 1.min == 60.s\nb = List(1) == List(1.0)\n", "a = true\nb = false\n"},
      {"a = true && false\nb = false || true\nc = false && throw(\"no\")\nd = true || throw(\"no\")\n",
       "a = false\nb = true\nc = false\nd = true\n"},
      {"a = 1 && true\n", "error: Operator `&&` is not defined for left operand type `Int`. @1:5"},
      {"a = true || 1\n", "a = true\n"},
      {"a = false || 1\n", "error: Operator `||` is not defined for operand types `Boolean` and `Int`. @1:5"},
      {"a = null ?? 1\nb = 2 ?? throw(\"no\")\nc = false ?? 3\n", "a = 1\nb = 2\nc = false\n"},
  });
}

TEST_F(EvalTest, LetExpressions) {
  expectAll({
      {"a = let (x = 1) x\n", "a = 1\n"},
      {"a = let (_ = 2) 1\n", "a = 1\n"},
      {"a = let (_ = throw(\"a\")) 1\n", "error: a @1:14"},
      {"a = let (x = 1) let (x = 2) x\n", "a = 2\n"},
      {"x = 5\na = let (x = x) x\n", "x = 5\na = 5\n"},
      {"a = (let (x = 1) (y) -> x).apply(2)\n", "a = 1\n"},
      {"o { a = let (x = 1) new { b = x } }\n", "o = { a = { b = 1 } }\n"},
  });
}

// A `let` that binds an object made in its own frame: the slot holds the object and the object
// holds the frame. Once the body has returned and kept nothing that can read the binding, the
// pair must go with the call instead of waiting, cycle-tracked, for the context to close. What
// the body kept still reads the binding (the language tests in expressions/let_after_body).
TEST_F(EvalTest, LetBindingsOfObjectsGoWithTheirCall) {
  runtime::CycleRegistry& registry = loader_.context->cycleRegistry();
  size_t before = registry.size();
  EXPECT_EQ(eval("a = IntSeq(1, 2000).fold(0, (acc, i) -> let (o = new Dynamic { x = i }) acc + o.x)\n"
                 "b = IntSeq(1, 2000).fold(0, (acc, i) -> let (f = (y) -> y + i) acc + f.apply(1))\n"
                 "c = IntSeq(1, 2000).fold(0, (acc, i) -> let (o: Listing<Int> = new Listing { i }) acc + o[0])\n"),
            "a = 2001000\nb = 2003000\nc = 2001000\n");
  // The module, its class and a few values made once; not one frame or object per call.
  EXPECT_LT(registry.size() - before, 200u);
}

// A parameter, `let` or `for` variable of a constrained type whose base is itself constrained
// is checked once: the base's constraint (traced here) runs once per value bound.
TEST_F(EvalTest, ConstrainedVariableTypesCheckTheirBaseOnce) {
  EXPECT_EQ(eval("typealias P = Int(trace(this) > 0)\n"
                 "local function f(x: P(this < 10)) = x\n"
                 "a = f(3)\n"
                 "b = let (y: P(this < 10) = 4) y\n"
                 "c = new Listing { for (z: P(this < 10) in List(5)) { z } }\n"),
            "a = 3\nb = 4\nc = { 5 }\n");
  EXPECT_EQ(log, (std::vector<std::string>{"TRACE: this = 3", "TRACE: this = 4", "TRACE: this = 5"}));
}

}  // namespace
}  // namespace vyl::core::buildertest

namespace vyl::core::buildertest {
namespace {

TEST_F(EvalTest, CollectionLiteralsWithComputedElements) {
  expectAll({
      {"x = 1\na = List(x, 2)\n", "x = 1\na = List(1, 2)\n"},
      {"a = Map(1)\n",
       "error: Number of `Map()` arguments must be a multiple of two: `Map(key1, value1, key2, value2, ..., keyN, "
       "valueN)` @1:10"},
  });
}

}  // namespace
}  // namespace vyl::core::buildertest

namespace vyl::core::buildertest {
namespace {

TEST_F(EvalTest, TraceLogsTheExpressionAndItsValueAndYieldsTheValue) {
  EXPECT_EQ(eval("o { a = 1 }\nx = trace(o).a\ny = trace(List(1,\n  2))\nz = trace(\"s\")\n"),
            "o = { a = 1 }\nx = 1\ny = List(1, 2)\nz = \"s\"\n");
  EXPECT_EQ(log, (std::vector<std::string>{"TRACE: o = new Dynamic { a = 1 }", "TRACE: List(1,\n  2) = List(1, 2)",
                                           "TRACE: \"s\" = \"s\""}));
  // Forcing the traced value raises its members' errors before anything is logged.
  log.clear();
  EXPECT_EQ(evalAt("x = trace(o) != null\no { a = throw(\"inner\") }\n"), "error: inner @2:9");
  EXPECT_TRUE(log.empty());
}

TEST(TraceFramingTest, PrettyFramingIndentsMultiLineSidesAndEndsWithALineFeed) {
  using ast::expression::unary::TraceNode;
  struct Case {
    const char* lhs;
    const char* rendered;
    bool pretty;
    const char* message;
  } cases[] = {
      {"x", "1", false, "x = 1"},
      {"f(\n1)", "1", false, "f(\n1) = 1"},
      {"x", "1", true, "x = 1\n"},
      {"o", "new {\n  a = 1\n}", true, "o =\n  new {\n    a = 1\n  }\n"},
      {"f(\n1)", "1", true, "\n  f(\n  1)\n= 1\n"},
      {"f(\n\n1)\n\n", "new {\n}\n", true, "\n  f(\n  \n  1)\n=\n  new {\n  }\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TraceNode::traceMessage(c.lhs, c.rendered, c.pretty), c.message) << c.lhs << " / " << c.rendered;
}

}  // namespace
}  // namespace vyl::core::buildertest
