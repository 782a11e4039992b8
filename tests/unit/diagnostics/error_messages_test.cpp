// Filling message texts: placeholders, quoting, numbers, indented and literal messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/runtime/error_messages.h"
#include "core/runtime/identifier.h"
#include "core/runtime/message_bundle.h"
#include "core/runtime/vm_exception.h"

using namespace vyl::core::runtime;

namespace {
// Checks how message texts are filled, first from the bundle by key and then from patterns given
// directly through `fill`. Brace patterns follow quoting rules in which apostrophes make braces
// literal, and numbers are grouped and rounded to a fixed form. Literal messages follow separate
// rules and know only percent placeholders. The last test passes the typed arguments of evaluation
// errors, whose kind decides how they are shown.
std::string fill(std::string_view pattern, std::initializer_list<MessageArg> args) {
  return ErrorMessages::format(pattern, std::span<const MessageArg>(args.begin(), args.size()));
}
}  // namespace

TEST(ErrorMessages, BundleTextsFilledWithArguments) {
  EXPECT_EQ(ErrorMessages::create("integerOverflow"), "Integer overflow.");
  EXPECT_EQ(ErrorMessages::create("outerIsNotConst"), "Cannot reference `outer` from here because it's not `const`.");
  // With an argument present the text goes through the pattern rules, which turn the doubled
  // apostrophes around Location into single ones.
  EXPECT_EQ(ErrorMessages::create("httpRedirectNoLocation", {"https://example.com/a"}),
            "Cannot follow HTTP redirect because no 'Location' header was found.\n\n"
            "HTTP Request: `GET https://example.com/a`");
  // Raised without arguments, the stored doubled apostrophes stay.
  EXPECT_NE(ErrorMessages::create("httpRedirectNoLocation").find("''Location''"), std::string::npos);
  std::string finalClass = ErrorMessages::create("cannotExtendFinalClass", {"Foo"});
  EXPECT_TRUE(finalClass.starts_with("Cannot extend non-open class `Foo`.\n\n")) << finalClass;
  EXPECT_TRUE(finalClass.ends_with("`open class MyClass { ... }`")) << finalClass;
  // Integers are grouped in threes even inside code quotes, so 1234 appears as 1,234.
  EXPECT_EQ(ErrorMessages::create("elementIndexOutOfRange", {1234, 0, 9}),
            "Element index `1,234` is out of range `0`..`9`.");
  EXPECT_EQ(ErrorMessages::create("typeMismatch", {"Int", "abc"}), "Expected value of type `Int`, but got type `abc`.");
  // A placeholder without its argument stays as written.
  EXPECT_EQ(ErrorMessages::create("cannotFindPropertyInModule", {"x", "m"}),
            "Cannot find property `x` in module `m`.\n\nAvailable properties in module `m`:\n{2}");
  // An unknown key throws with and without arguments; neither path falls back to showing the key.
  EXPECT_THROW(ErrorMessages::create("noSuchKey"), MissingMessageError);
  EXPECT_THROW(ErrorMessages::create("noSuchKey", {1}), MissingMessageError);
}

TEST(ErrorMessages, TimeOutSecondsUseTheTwoDecimalPattern) {
  struct Case {
    double seconds;
    const char* shown;
  };
  // At most two decimals are kept, with no grouping and no zero before the point. Exact ties go to
  // the even digit: 0.125 gives .12 while 0.375 gives .38. A value that rounds to nothing, such as
  // 0.001, still shows "0".
  for (Case c : {Case{1.0, "1"}, {0.125, ".12"}, {0.375, ".38"}, {0.5, ".5"}, {30.0, "30"}, {0.001, "0"},
                 {1234.5, "1234.5"}, {-0.5, "-.5"}}) {
    EXPECT_EQ(ErrorMessages::create("evaluationTimedOut", {c.seconds}),
              std::string("Evaluation timed out after ") + c.shown + " second(s).")
        << c.seconds;
  }
  // The pattern also applies to an integer and leaves out the thousands separator that a plain
  // placeholder would add.
  EXPECT_EQ(ErrorMessages::create("evaluationTimedOut", {1234}), "Evaluation timed out after 1234 second(s).");
  // Text given for a numeric placeholder is inserted unchanged instead of being refused.
  EXPECT_EQ(ErrorMessages::create("evaluationTimedOut", {"soon"}), "Evaluation timed out after soon second(s).");
}

TEST(ErrorMessages, NumbersAreGroupedTheSameInEveryLocale) {
  struct IntCase {
    int64_t value;
    const char* shown;
  };
  // The smallest 64-bit integer has no positive counterpart in its type, so formatting it by
  // negating first would overflow.
  for (IntCase c : {IntCase{0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234567, "-1,234,567"},
                    {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"}}) {
    EXPECT_EQ(ErrorMessages::formatNumber(c.value), c.shown);
  }
  struct FloatCase {
    double value;
    const char* shown;
  };
  // Decimals are limited to three and trailing zeros are dropped. As a double, 0.0005 lies
  // slightly above the tie and rounds up to 0.001. Negative zero keeps its sign, and infinities
  // and NaN have texts of their own.
  for (FloatCase c : {FloatCase{2.0, "2"}, {0.125, "0.125"}, {1234.5675, "1,234.568"}, {0.0005, "0.001"},
                      {1.0005, "1"},  // just below the tie in binary
                      {0.00049, "0"}, {-0.0, "-0"}, {-1234.5, "-1,234.5"}, {1e22, "10,000,000,000,000,000,000,000"},
                      {std::nan(""), "NaN"}, {HUGE_VAL, "∞"}, {-HUGE_VAL, "-∞"}}) {
    EXPECT_EQ(ErrorMessages::formatNumber(c.value), c.shown) << c.value;
  }
  // Booleans and null are made through named functions, while numbers convert by themselves; 1.5
  // and 12345 follow the grouped number rules.
  EXPECT_EQ(fill("{0} {1} {2} {3}", {MessageArg::boolean(true), MessageArg::null(), 1.5, 12345}), "true null 1.5 12,345");
}

TEST(ErrorMessages, QuotingAndBraceRules) {
  struct Case {
    const char* pattern;
    const char* shown;
  };
  for (Case c : {
           Case{"it''s {0}", "it's x"},
           {"a '{0}' b {0}", "a {0} b x"},       // a quoted stretch makes braces literal
           {"'{' ... '}' {0}", "{ ... } x"},
           {"don't {0}", "dont {0}"},            // an unclosed quote runs to the end
           {"'it''s' {0}", "it's x"},            // a doubled apostrophe inside a quoted stretch
           {"a } b {0}", "a } b x"},             // a closing brace alone is text
           {"{x} and {0}", "{x} and x"},         // not a placeholder: kept as text
           {"{ 0 } {1,number,#.##}", "x {1}"},  // a missing argument drops its number format
           {"{0}{0}", "xx"},
       }) {
    // Each pattern gets the single argument "x", so index 0 is filled and index 1 is missing.
    EXPECT_EQ(fill(c.pattern, {"x"}), c.shown) << c.pattern;
  }
  // A format kind that isn't supported throws, unlike an unknown placeholder name, which stays in
  // the text.
  EXPECT_THROW(fill("{0,date}", {"x"}), std::logic_error);
}

TEST(ErrorMessages, IndentedTextPrefixesEveryLine) {
  EXPECT_EQ(ErrorMessages::createIndented("typeMismatchBecause", "  ", {"Int"}), "  * Value is not of type `Int` because:");
  // The blank line between the paragraphs gets the prefix too, so it holds two spaces instead of
  // being empty.
  EXPECT_EQ(ErrorMessages::createIndented("cannotAssignToNothing", "  ", {"Int"}),
            "  Expected `nothing`, but got type `Int`.\n  \n"
            "  `nothing` is typically used as the return type of functions that throw errors.");
  // The prefix goes before the tab that the second line already starts with. The operands are
  // paired as `A` with `C` and then `B` with `C`, so the third operand is used twice.
  EXPECT_EQ(ErrorMessages::createIndented("operatorNotDefined3", "> ", {"+", "A", "B", "C"}),
            "> Operator `+` is not defined for operand types `A` and `C`.\n"
            "> \t└─ Operator `+` is not defined for operand types `B` and `C`.");
}

TEST(ErrorMessages, LiteralMessagesTakeOnlyPercentPlaceholders) {
  auto literal = [](std::string_view text, std::initializer_list<MessageArg> args) {
    return ErrorMessages::formatLiteral(text, std::span<const MessageArg>(args.begin(), args.size()));
  };
  EXPECT_EQ(literal("Class `Function%d` does not exist.", {5}), "Class `Function5` does not exist.");
  // Placeholders are filled from the left, and those left over when the arguments run out stay as
  // written.
  EXPECT_EQ(literal("%s at %s", {"a"}), "a at %s");
  // Doubled percent signs, `%n`, braces and apostrophes all stay untouched and use up no argument,
  // so 12345 goes to the `%s`. It is also not grouped here.
  EXPECT_EQ(literal("100%% of %n {0} it's %s", {12345}), "100%% of %n {0} it's 12345");
  // Doubles keep a decimal point, as in 1.0, and these large and small values switch to an
  // exponent: 1e7 gives 1.0E7 and 0.0001 gives 1.0E-4.
  EXPECT_EQ(literal("%s %s %s", {1.0, 1e7, 0.0001}), "1.0 1.0E7 1.0E-4");
  EXPECT_EQ(literal("no %s here", {}), "no %s here");
}

TEST(ErrorMessages, EvaluationErrorArgumentsKeepTheirKind) {
  // An identifier shows its bare name, and a multiline argument is joined with line breaks into
  // its one placeholder.
  std::vector<MessageArgument> args = {MessageArgument(Identifier::get(std::string_view("name"))),
                                       MessageArgument("module"),
                                       MessageArgument::multiline({"alpha", "beta"})};
  EXPECT_EQ(ErrorMessages::create("cannotFindPropertyInModule", args),
            "Cannot find property `name` in module `module`.\n\nAvailable properties in module `module`:\nalpha\nbeta");
  // Integer arguments are grouped here as well, and a string value passed as a plain argument
  // appears without quotes, unlike the program value below.
  EXPECT_EQ(ErrorMessages::create("elementIndexOutOfRange",
                                  std::vector<MessageArgument>{MessageArgument::ofInt(-5000), MessageArgument::ofInt(0),
                                                               MessageArgument(makeStringUtf8("n"))}),
            "Element index `-5,000` is out of range `0`..`n`.");
  // A program value shows its single-line text form, cut at 80 characters.
  std::vector<MessageArgument> program = {MessageArgument::program("", makeStringUtf8(std::string(100, 'x')))};
  // The quoted text would be 102 characters long. The opening quote, 76 letters and three dots
  // make up the 80 allowed, so the closing quote is cut off.
  EXPECT_EQ(ErrorMessages::create("cannotFindKey", program), "Cannot find key `\"" + std::string(76, 'x') + "...`.");
}
