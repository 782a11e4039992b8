// Expressions, end to end: literals, unary operators, `if`, `throw`, `trace`, equality, logical
// operators, `??` and `let`.
#include "eval_fixture.h"

namespace vyl::core::buildertest {
namespace {

TEST_F(EvalTest, NumberAndStringLiterals) {
  expectAll({
      {"a = 1_000_000\nb = 0xFF\nc = 0b1010\nd = 0o17\n", "a = 1000000\nb = 255\nc = 10\nd = 15\n"},
      {"a = -9223372036854775808\nb = 9223372036854775807\n", "a = -9223372036854775808\nb = 9223372036854775807\n"},
      {"a = 1e400\nb = -1e400\nc = 1e-400\nd = 1.5\n", "a = Infinity\nb = -Infinity\nc = 0.0\nd = 1.5\n"},
      {"a = \"\"\nb = \"x\"\nc = \"\\(1)\"\nd = \"a\\(2)b\"\n", "a = \"\"\nb = \"x\"\nc = \"1\"\nd = \"a2b\"\n"},
      {"a = \"\"\"\n  two\n  lines\n  \"\"\"\n", "a = \"two\nlines\"\n"},
      {"a = true\nb = false\nc = null\n", "a = true\nb = false\nc = null\n"},
      {"a = 5.min\nb = 1.5.gb\nc = 2.ms\n", "a = 5.min\nb = 1.5.gb\nc = 2.ms\n"},
      {"a = List()\nb = List(1, \"a\", List(2))\n", "a = List()\nb = List(1, \"a\", List(2))\n"},
  });
}

TEST_F(EvalTest, UnaryOperatorsAndConditionals) {
  expectAll({
      {"a = !true\nb = !false\n", "a = false\nb = true\n"},
      {"a = !1\n", "error: Operator `!` is not defined for operand type `Int`. @1:5"},
      {"x = 9223372036854775807\na = -x\n", "x = 9223372036854775807\na = -9223372036854775807\n"},
      {"x = -9223372036854775808\na = -x\n", "error: Integer overflow. @2:5"},
      {"x = 0.0\na = -x\n", "x = 0.0\na = -0.0\n"},
      {"x = 5.min\na = -x\nb = -(3.mb)\n", "x = 5.min\na = -5.min\nb = -3.mb\n"},
      {"x = \"s\"\na = -x\n", "error: Operator `-` is not defined for operand type `String`. @2:5"},
      {"a = if (true) 1 else throw(\"not reached\")\n", "a = 1\n"},
      {"a = if (1) 1 else 2\n", "error: Expected value of type `Boolean`, but got type `Int`. @1:9"},
      {"a = if (null) 1 else 2\n", "error: Expected value of type `Boolean`, but got `null`. @1:9"},
  });
}

TEST_F(EvalTest, ThrowAndTrace) {
  expectAll({
      {"a = throw(\"boom %s {0}\")\n", "error: boom %s {0} @1:5"},
      {"a = throw(1)\n", "error: Operator `throw` is not defined for operand type `Int`. @1:5"},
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
