// Operators evaluated end to end through the AST builder: each case is a module property
// `x = <expression>` and its rendered value, or the error message and where it points.
#include "../builder/eval_fixture.h"
#include "core/util/ansi_string_builder.h"

namespace vyl::core::buildertest {
namespace {

// Each row pairs source text with one comparable string. The expression is pasted after `x = `,
// evaluated by the fixture, and whatever comes back is compared whole with expected. Since a
// failure comes back in the same string, prefixed with `error: `, one table can mix values and
// failures. Text after a newline in the expression becomes further module members, which is how
// rows declare the locals they use. Tests that need more than the message read lastError after the
// evaluation, before the next one runs.
struct OperatorCase {
  const char* expression;
  const char* expected;  // the rendered value, or "error: " + message
};

// Both helpers build the module from the same prefix, and `x = ` fills columns 1 to 4, so an
// expression starts at 1:5. Changing that prefix would shift every location in the error tables.
class OperatorsTest : public EvalTest {
 protected:
  // Uses EXPECT rather than ASSERT so that one bad row does not hide the rows after it; the
  // streamed expression tells which row failed.
  void check(std::initializer_list<OperatorCase> cases) {
    for (const OperatorCase& c : cases) {
      EXPECT_EQ(evalProperty(std::string("x = ") + c.expression + "\n"), c.expected) << c.expression;
    }
  }
  // The error of `x = <expression>`: its message, where it points ("line:column", "-" for no
  // section) and its program values ("name: value; ...").
  struct ErrorCase {
    const char* expression;
    const char* message;
    // Columns count from 1 in the whole module text. For `x = 1 < throw("right")` the comparison
    // starts at column 5 and the throw at column 9, so 1:9 says the operand failed and not the
    // operator.
    const char* location;
    // Order counts, because the values are joined in the order the error holds them. An empty
    // string demands an error without program values.
    const char* programValues;
  };
  void checkErrors(std::initializer_list<ErrorCase> cases) {
    for (const ErrorCase& c : cases) {
      std::string result = evalProperty(std::string("x = ") + c.expression + "\n");
      EXPECT_EQ(result, std::string("error: ") + c.message) << c.expression;
      // Without an error the message expectation above has already failed, as the result lacks its
      // `error: ` prefix. Going on would dereference an empty lastError and end the whole run
      // instead of one row.
      if (!lastError) continue;
      EXPECT_EQ(locationOf(*lastError), c.location) << c.expression;
      std::string values;
      for (const ProgramValue& v : lastError->programValues()) {
        // The separator goes in front of each value but the first, giving for example `Left
        // operand: 1; Right operand: true`.
        if (!values.empty()) values += "; ";
        // The value goes through the fixture's render, so strings keep their quotes: the expected
        // text for "a" is `Left operand: "a"`, quotes included.
        values += v.name + ": " + render(v.value);
      }
      EXPECT_EQ(values, c.programValues) << c.expression;
    }
  }
};

// Operands of different kinds are unequal rather than an error, except that Int and Float compare
// as numbers. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it equals the Float
// 9007199254740992.0, while the same two numbers as Ints stay different. Strings compare without
// Unicode normalisation: é as one code point differs from e followed by a combining accent.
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

// The left operand is type-checked before the right one runs, so `1 && throw("x")` reports the Int
// and not x. If the left operand decides the result, the right one is neither run nor checked:
// `false && "yes"` is false, whereas `true && "yes"` is an error that names both types.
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
  // Stops the test before the indexing below can run past the end of the list.
  ASSERT_EQ(lastError->programValues().size(), 2u);
  EXPECT_EQ(lastError->programValues()[0].name, "Left operand");
  EXPECT_EQ(render(lastError->programValues()[0].value), "false");
  EXPECT_EQ(lastError->programValues()[1].name, "Right operand");
  EXPECT_EQ(render(lastError->programValues()[1].value), "0");
  // The location is the start of the whole operator expression, not the offending right operand,
  // which stands at column 14.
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

// Naming the variable `_` discards the value but still evaluates it, hence the row that fails with
// a. An inner binding hides an outer one of the same name. In the row with apply, the function
// leaves the `let` that bound y and still yields 1, not its argument 2.
TEST_F(OperatorsTest, LetExpression) {
  check({
      {"let (y = 1) y", "1"},
      {"let (_ = 2) 1", "1"},
      {"let (_ = throw(\"a\")) 1", "error: a"},
      {"let (y = 1) let (y = 2) y", "2"},
      {"(let (y = 1) (z) -> y).apply(2)", "1"},
      {"let (y = 1) let (z = y) z", "1"},
      {"let (y: Int = 1) y", "1"},
      {"let (y: String? = null) y", "null"},
  });
  // Inside its own value expression the name is not bound yet.
  EXPECT_EQ(eval("y = 10\nx = let (y = y) y\n"), "y = 10\nx = 10\n");
}

// A declared type checks the value before the body runs; its report text is written lazily.
TEST_F(OperatorsTest, LetChecksTheDeclaredTypeBeforeTheBody) {
  // These rows hold whole modules, not bare expressions. Each body throws, so a body that ran
  // before the type check would show up as the message body. In the second row 1 is an Int but
  // fails `this > 1`, so the constraint is checked as well as the base type.
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"x = let (y: Int = \"a\") throw(\"body\")\n", "Expected value of type `Int`, but got type `String`.\nValue: \"a\""},
      {"x = let (y: Int(this > 1) = 1) throw(\"body\")\n", "Type constraint `this > 1` violated.\nValue: 1"},
  };
  for (const auto& c : cases) {
    evalProperty(c.text);
    ASSERT_TRUE(lastError) << c.text;
    // The report comes from a callback stored in the error, so the table helpers, which compare
    // the returned string, are not used here. If the callback is missing, the plain message is
    // printed to show what was raised instead.
    ASSERT_TRUE(lastError->messageBuilder()) << c.text << ": " << messageOf(*lastError);
    util::AnsiStringBuilder out(false);
    lastError->messageBuilder()(out, false);
    EXPECT_EQ(out.toString(), c.message) << c.text;
  }
}

// The applied function checks its own arity and parameter type; both operands run first.
TEST_F(OperatorsTest, PipeErrorsComeFromTheAppliedFunction) {
  // A function that gets too few arguments is an error, not a partial application. When both sides
  // throw, the left error l wins, which fixes the evaluation order as left first.
  check({
      {"1 |> (x, y) -> x", "error: Expected 2 function arguments but got 1."},
      {"1 |> () -> 0", "error: Expected 0 function arguments but got 1."},
      {"1 |> throw(\"r\")", "error: r"},
      {"throw(\"l\") |> throw(\"f\")", "error: l"},
  });
  evalProperty("x = \"a\" |> (y: Int) -> y\n");
  ASSERT_TRUE(lastError);
  // A parameter type mismatch has its text written by the callback, like the declared types of
  // `let`, so it is checked apart from the arity rows above.
  ASSERT_TRUE(lastError->messageBuilder()) << messageOf(*lastError);
  util::AnsiStringBuilder out(false);
  lastError->messageBuilder()(out, false);
  EXPECT_EQ(out.toString(), "Expected value of type `Int`, but got type `String`.\nValue: \"a\"");
}

// Covers three places for a throw: directly in a body, in a body nested two deep, and in the bound
// value. The first two leave exactly one inserted frame, the last leaves none.
TEST_F(OperatorsTest, LetRecordsAFrameForBodyErrorsOnly) {
  evalProperty("x = let (y = 1) throw(\"b\")\n");
  ASSERT_TRUE(lastError);
  ASSERT_EQ(lastError->insertedStackFrames().size(), 1u);
  const StackFrame& frame = lastError->insertedStackFrames().begin()->second;
  // Only the end of the name is compared, so the test does not depend on how the module part
  // before `#` is written. A frame without a name becomes an empty string and fails the check
  // instead of throwing.
  EXPECT_TRUE(frame.memberName.value_or("").ends_with("#x.<let expr>")) << frame.memberName.value_or("");
  EXPECT_EQ(frame.startLine, 1);
  EXPECT_EQ(frame.startColumn, 5);

  // The outermost `let` of one root replaces the frames of the inner ones.
  evalProperty("x =\n  let (a = 1)\n    let (b = 2) throw(\"c\")\n");
  ASSERT_TRUE(lastError);
  ASSERT_EQ(lastError->insertedStackFrames().size(), 1u);
  EXPECT_EQ(lastError->insertedStackFrames().begin()->second.startLine, 2);

  // The throw now sits in the bound value, before the body is entered, so no frame is expected.
  evalProperty("x = let (y = throw(\"v\")) 1\n");
  ASSERT_TRUE(lastError);
  EXPECT_TRUE(lastError->insertedStackFrames().empty());
}

// Results are tabled in tests/lang/operators; these are the errors, with their locations (the
// whole operator expression, column 5 here) and program values.
TEST_F(OperatorsTest, ArithmeticErrors) {
  // Int is a signed 64-bit number ending at 9223372036854775807. The edge rows go just past it:
  // 3037000500 squared is 9223372037000250000, and the lowest Int times or divided by -1 would be
  // 2^63, one too many. `~/` by zero is a division error for two Ints; with a Float, or one
  // Duration divided by another or by an Int, the quotient is Infinity or NaN and the conversion
  // to Int fails instead. In `"a" % (1 % 0)` the inner error at column 12 comes before the String
  // is rejected.
  checkErrors({
      {"9223372036854775807 + 1", "Integer overflow.", "1:5", ""},
      {"-9223372036854775808 + -1", "Integer overflow.", "1:5", ""},
      {"-9223372036854775808 - 1", "Integer overflow.", "1:5", ""},
      {"9223372036854775807 - -1", "Integer overflow.", "1:5", ""},
      {"9223372036854775807 * 2", "Integer overflow.", "1:5", ""},
      {"-9223372036854775808 * -1", "Integer overflow.", "1:5", ""},
      {"3037000500 * 3037000500", "Integer overflow.", "1:5", ""},
      // The Int power's overflow carries no location of its own.
      {"2 ** 63", "Integer overflow.", "-", ""},
      {"(-2) ** 64", "Integer overflow.", "-", ""},
      {"3037000500 ** 2", "Integer overflow.", "-", ""},
      {"10 ** 19", "Integer overflow.", "-", ""},
      {"2 ** 2147483648", "Integer overflow.", "-", ""},
      {"1 % 0", "Division by zero.", "1:5", ""},
      {"0 % 0", "Division by zero.", "1:5", ""},
      {"-9223372036854775808 % 0", "Division by zero.", "1:5", ""},
      {"1 ~/ 0", "Division by zero.", "1:5", ""},
      {"-9223372036854775808 ~/ 0", "Division by zero.", "1:5", ""},
      {"-9223372036854775808 ~/ -1", "Integer overflow.", "1:5", ""},
      {"1 ~/ 0.0", "Cannot convert non-finite Float `Infinity` to Int.", "1:5", ""},
      {"1.0 ~/ 0", "Cannot convert non-finite Float `Infinity` to Int.", "1:5", ""},
      {"0.0 ~/ 0.0", "Cannot convert non-finite Float `NaN` to Int.", "1:5", ""},
      {"5.s ~/ 0", "Cannot convert non-finite Float `Infinity` to Int.", "1:5", ""},
      {"1.s ~/ 0.s", "Cannot convert non-finite Float `Infinity` to Int.", "1:5", ""},
      {"1.0e19 ~/ 1", "Cannot convert Float `1.0E19` to Int because it is too large.", "1:5", ""},
      {"-9223372036854775808 ~/ -1.0", "Cannot convert Float `9.223372036854776E18` to Int because it is too large.",
       "1:5", ""},
      // Both operands are evaluated before any kind is looked at.
      {"\"a\" % (1 % 0)", "Division by zero.", "1:12", ""},
      {"\"a\" ~/ (1 ~/ 0)", "Division by zero.", "1:13", ""},
      {"(1 % 0) % throw(\"never\")", "Division by zero.", "1:6", ""},
  });
}

// The message lists the types as left then right, and the program values follow the same order, so
// `"a" + 1` and `1 + "a"` need separate rows. Ordering is stricter than equality: `null < null` is
// an error, although `null == null` is true.
TEST_F(OperatorsTest, OperatorNotDefined) {
  checkErrors({
      {"\"a\" + 1", "Operator `+` is not defined for operand types `String` and `Int`.", "1:5",
       "Left operand: \"a\"; Right operand: 1"},
      {"1 + \"a\"", "Operator `+` is not defined for operand types `Int` and `String`.", "1:5",
       "Left operand: 1; Right operand: \"a\""},
      {"null + 1", "Operator `+` is not defined for operand types `Null` and `Int`.", "1:5",
       "Left operand: null; Right operand: 1"},
      {"1.s + 1.b", "Operator `+` is not defined for operand types `Duration` and `DataSize`.", "1:5",
       "Left operand: 1.s; Right operand: 1.b"},
      {"\"a\" - \"b\"", "Operator `-` is not defined for operand types `String` and `String`.", "1:5",
       "Left operand: \"a\"; Right operand: \"b\""},
      {"1.min - 1", "Operator `-` is not defined for operand types `Duration` and `Int`.", "1:5",
       "Left operand: 1.min; Right operand: 1"},
      {"\"ab\" * 2", "Operator `*` is not defined for operand types `String` and `Int`.", "1:5",
       "Left operand: \"ab\"; Right operand: 2"},
      {"1.min * 1.min", "Operator `*` is not defined for operand types `Duration` and `Duration`.", "1:5",
       "Left operand: 1.min; Right operand: 1.min"},
      {"true * 1", "Operator `*` is not defined for operand types `Boolean` and `Int`.", "1:5",
       "Left operand: true; Right operand: 1"},
      {"2 / 1.s", "Operator `/` is not defined for operand types `Int` and `Duration`.", "1:5",
       "Left operand: 2; Right operand: 1.s"},
      {"1.kb / 1.s", "Operator `/` is not defined for operand types `DataSize` and `Duration`.", "1:5",
       "Left operand: 1.kb; Right operand: 1.s"},
      {"2 ** 1.min", "Operator `**` is not defined for operand types `Int` and `Duration`.", "1:5",
       "Left operand: 2; Right operand: 1.min"},
      {"\"ab\" ** 2", "Operator `**` is not defined for operand types `String` and `Int`.", "1:5",
       "Left operand: \"ab\"; Right operand: 2"},
      {"7.min % 2.min", "Operator `%` is not defined for operand types `Duration` and `Duration`.", "1:5",
       "Left operand: 7.min; Right operand: 2.min"},
      {"null % 1", "Operator `%` is not defined for operand types `Null` and `Int`.", "1:5",
       "Left operand: null; Right operand: 1"},
      {"1 ~/ 1.s", "Operator `~/` is not defined for operand types `Int` and `Duration`.", "1:5",
       "Left operand: 1; Right operand: 1.s"},
      {"1.s ~/ 1.kb", "Operator `~/` is not defined for operand types `Duration` and `DataSize`.", "1:5",
       "Left operand: 1.s; Right operand: 1.kb"},
      {"1 < true", "Operator `<` is not defined for operand types `Int` and `Boolean`.", "1:5",
       "Left operand: 1; Right operand: true"},
      {"1 <= \"a\"", "Operator `<=` is not defined for operand types `Int` and `String`.", "1:5",
       "Left operand: 1; Right operand: \"a\""},
      {"true > false", "Operator `>` is not defined for operand types `Boolean` and `Boolean`.", "1:5",
       "Left operand: true; Right operand: false"},
      {"1.s >= 1.b", "Operator `>=` is not defined for operand types `Duration` and `DataSize`.", "1:5",
       "Left operand: 1.s; Right operand: 1.b"},
      {"null < null", "Operator `<` is not defined for operand types `Null` and `Null`.", "1:5",
       "Left operand: null; Right operand: null"},
      {"1 |> 2", "Operator `|>` is not defined for operand types `Int` and `Int`.", "1:5",
       "Left operand: 1; Right operand: 2"},
      {"1 |> null", "Operator `|>` is not defined for operand types `Int` and `Null`.", "1:5",
       "Left operand: 1; Right operand: null"},
      // The right operand's own error wins over the kind mismatch.
      {"1 < throw(\"right\")", "right", "1:9", ""},
  });
}

TEST_F(OperatorsTest, SubscriptErrors) {
  // The upper bound shown is the length minus one, so an empty receiver reads `0`..`-1`. Strings
  // are indexed by code point: the emoji followed by b has length 2, though the emoji alone takes
  // four UTF-8 bytes. Its expected text is split into two literals because b is a hex digit and
  // would otherwise be read as part of the `\x80` escape. Collections report column 5, the whole
  // subscript expression, where strings report the key.
  checkErrors({
      // A character index error points at the key expression.
      {"\"abc\"[3]", "Character index `3` is out of range `0`..`2`.", "1:11", "String: \"abc\""},
      {"\"abc\"[i]\nlocal i = -1", "Character index `-1` is out of range `0`..`2`.", "1:11", "String: \"abc\""},
      {"\"\"[0]", "Character index `0` is out of range `0`..`-1`.", "1:8", "String: \"\""},
      {"\"\\u{1F600}b\"[2]", "Character index `2` is out of range `0`..`1`.", "1:18", "String: \"\xF0\x9F\x98\x80" "b\""},
      {"List(1, 2, 3)[3]", "Element index `3` is out of range `0`..`2`.", "1:5", "Collection: List(1, 2, 3)"},
      {"List()[0]", "Element index `0` is out of range `0`..`-1`.", "1:5", "Collection: List()"},
      {"Map(\"a\", 1)[\"b\"]", "Cannot find key `\"b\"`.", "1:5", ""},
      {"o[5]\nlocal o { 1; 2 }", "Cannot find key `5`.", "1:5", ""},
      {"List(1)[0.0]", "Operator `[]` is not defined for operand types `List` and `Float`.", "1:5",
       "Left operand: List(1); Right operand: 0.0"},
      {"\"a\"[null]", "Operator `[]` is not defined for operand types `String` and `Null`.", "1:5",
       "Left operand: \"a\"; Right operand: null"},
      {"null[0]", "Operator `[]` is not defined for operand types `Null` and `Int`.", "1:5",
       "Left operand: null; Right operand: 0"},
      // A listing's index error names no receiver value.
      {"l[2]\nlocal l = new Listing { 1; 2 }", "Element index `2` is out of range `0`..`1`.", "1:5", ""},
      {"l[-1]\nlocal l = new Listing { 1; 2 }", "Element index `-1` is out of range `0`..`1`.", "1:5", ""},
      {"l[\"a\"]\nlocal l = new Listing { 1 }", "Operator `[]` is not defined for operand types `Listing` and `String`.",
       "1:5", "Left operand: { 1 }; Right operand: \"a\""},
      // Properties are no keys: a String key never reads one.
      {"d[\"name\"]\nlocal d { name = 1 }", "Cannot find key `\"name\"`.", "1:5", ""},
  });
  // Receivers whose values the fixture does not render: the message and label only.
  check({
      {"Set(1)[0]", "error: Operator `[]` is not defined for operand types `Set` and `Int`."},
      {"IntSeq(0, 2)[0]", "error: Operator `[]` is not defined for operand types `IntSeq` and `Int`."},
      {"Bytes(1, 2)[2]", "error: Element index `2` is out of range `0`..`1`."},
  });
  // lastError belongs to the last row of the table above, the Bytes one. Keep that row last, or
  // these checks will look at another error.
  ASSERT_TRUE(lastError);
  ASSERT_EQ(lastError->programValues().size(), 1u);
  // The label differs by receiver: Bytes uses Value, where the tables above show String and
  // Collection.
  EXPECT_EQ(lastError->programValues()[0].name, "Value");
}

}  // namespace
}  // namespace vyl::core::buildertest
