// Operators evaluated end to end through the AST builder: each case is a module property
// `x = <expression>` and its rendered value, or the error message and where it points.
#include "../builder/eval_fixture.h"

namespace vyl::core::buildertest {
namespace {

struct OperatorCase {
  const char* expression;
  const char* expected;  // the rendered value, or "error: " + message
};

class OperatorsTest : public EvalTest {
 protected:
  void check(std::initializer_list<OperatorCase> cases) {
    for (const OperatorCase& c : cases) {
      EXPECT_EQ(evalProperty(std::string("x = ") + c.expression + "\n"), c.expected) << c.expression;
    }
  }
};

TEST_F(OperatorsTest, Equality) {
  check({
      {"1 == 1.0", "true"},
      {"1.0 == 1", "true"},
      {"1 != 1.0", "false"},
      {"9007199254740993 == 9007199254740992.0", "true"},
      {"9007199254740993 == 9007199254740992", "false"},
      {"0.0 == -0.0", "true"},
      {"0.0 != -0.0", "false"},
      {"1 == \"1\"", "false"},
      {"true == 1", "false"},
      {"\"a\" == null", "false"},
      {"null == 0", "false"},
      {"null != 0", "true"},
      {"null == null", "true"},
      {"\"A\" == \"a\"", "false"},
      {"\"ab\" == \"\\(\"a\")b\"", "true"},
      {"\"\\u{E9}\" == \"e\\u{301}\"", "false"},
      {"true == true", "true"},
      {"true != false", "true"},
      // Objects compare by their members, forcing both; the locals follow the expression.
      {"p == q\nlocal p { a = 1 }\nlocal q { a = 1 }", "true"},
      {"p != q\nlocal p { a = 1 }\nlocal q { a = 2 }", "true"},
      {"p == q\nlocal p { a = 1 }\nlocal q { 1 }", "false"},
      {"p == q\nlocal p { a = throw(\"member\") }\nlocal q { a = 1 }", "error: member"},
  });
}

TEST_F(OperatorsTest, LogicalOperators) {
  check({
      {"true && true", "true"},
      {"true && false", "false"},
      {"false && true", "false"},
      {"false || false", "false"},
      {"false || true", "true"},
      {"true || false", "true"},
      {"false && throw(\"x\")", "false"},
      {"true || throw(\"x\")", "true"},
      {"false && \"yes\"", "false"},
      {"true || 0", "true"},
      {"1 && true", "error: Operator `&&` is not defined for left operand type `Int`."},
      {"1 && throw(\"x\")", "error: Operator `&&` is not defined for left operand type `Int`."},
      {"null || true", "error: Operator `||` is not defined for left operand type `Null`."},
      {"\"\" || true", "error: Operator `||` is not defined for left operand type `String`."},
      {"true && \"yes\"", "error: Operator `&&` is not defined for operand types `Boolean` and `String`."},
      {"false || 0", "error: Operator `||` is not defined for operand types `Boolean` and `Int`."},
      {"throw(\"a\") && true", "error: a"},
  });
  // The program values name both operands.
  evalProperty("x = false || 0\n");
  ASSERT_TRUE(lastError);
  ASSERT_EQ(lastError->programValues().size(), 2u);
  EXPECT_EQ(lastError->programValues()[0].name, "Left operand");
  EXPECT_EQ(render(lastError->programValues()[0].value), "false");
  EXPECT_EQ(lastError->programValues()[1].name, "Right operand");
  EXPECT_EQ(render(lastError->programValues()[1].value), "0");
  EXPECT_EQ(locationOf(*lastError), "1:5");
}

TEST_F(OperatorsTest, NullCoalescing) {
  check({
      {"null ?? 1", "1"},
      {"0 ?? 1", "0"},
      {"false ?? true", "false"},
      {"\"\" ?? \"x\"", "\"\""},
      {"null ?? null", "null"},
      {"1 ?? throw(\"x\")", "1"},
      {"throw(\"a\") ?? 1", "error: a"},
      {"null ?? null ?? 3", "3"},
  });
  // An object on the left is returned without its members being evaluated.
  EXPECT_EQ(evalProperty("x = let (r = o ?? 1) 5\nlocal o { a = throw(\"never\") }\n"), "5");
}

TEST_F(OperatorsTest, LetExpression) {
  check({
      {"let (y = 1) y", "1"},
      {"let (_ = 2) 1", "1"},
      {"let (_ = throw(\"a\")) 1", "error: a"},
      {"let (y = 1) let (y = 2) y", "2"},
      {"(let (y = 1) (z) -> y).apply(2)", "1"},
      {"let (y = 1) let (z = y) z", "1"},
  });
  // Inside its own value expression the name is not bound yet.
  EXPECT_EQ(eval("y = 10\nx = let (y = y) y\n"), "y = 10\nx = 10\n");
}

TEST_F(OperatorsTest, LetRecordsAFrameForBodyErrorsOnly) {
  evalProperty("x = let (y = 1) throw(\"b\")\n");
  ASSERT_TRUE(lastError);
  ASSERT_EQ(lastError->insertedStackFrames().size(), 1u);
  const StackFrame& frame = lastError->insertedStackFrames().begin()->second;
  EXPECT_TRUE(frame.memberName.value_or("").ends_with("#x.<let expr>")) << frame.memberName.value_or("");
  EXPECT_EQ(frame.startLine, 1);
  EXPECT_EQ(frame.startColumn, 5);

  // The outermost `let` of one root replaces the frames of the inner ones.
  evalProperty("x =\n  let (a = 1)\n    let (b = 2) throw(\"c\")\n");
  ASSERT_TRUE(lastError);
  ASSERT_EQ(lastError->insertedStackFrames().size(), 1u);
  EXPECT_EQ(lastError->insertedStackFrames().begin()->second.startLine, 2);

  evalProperty("x = let (y = throw(\"v\")) 1\n");
  ASSERT_TRUE(lastError);
  EXPECT_TRUE(lastError->insertedStackFrames().empty());
}

}  // namespace
}  // namespace vyl::core::buildertest
