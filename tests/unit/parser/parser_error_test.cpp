// Every syntax error of the grammar: its exact message and span.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "parser/parser.h"
#include "tree_printer.h"
#include "../thread_with_stack.h"

namespace vyl::parser {
namespace {

using testing::u16;

// Drives the parser with broken source and checks the error it throws. Each table row names the
// entry point to call, the source, the full message and the span, and expectError runs the row and
// compares both. The last two tests work without tables: one looks at the partial module that an
// error carries, the other at the limit on nesting depth. Rows do not depend on each other, so
// they can be added or reordered freely.
enum Entry { M, E, R };  // parseModule, parseExpressionInput, parseReplInput

// One row of a table. The rows use aggregate initialisation, so the order of the fields is the
// order of the values in the braces.
struct ErrorCase {
  Entry entry;
  const char* source;
  // Must not be null, because expectError builds a std::string from it. The row does not own the
  // text: a message made at run time has to live in a named string that outlasts the table.
  const char* message;
  // Start offset, then length, counted in the UTF-16 text that u16 makes from the source. In
  // "super?.x" the token `?.` starts at 5 and is two units long, hence {5, 2}.
  Span span;
};

// Starts with the backtick that closes the quote opened in keywordMessage, so the two pieces give
// a correct message only when joined.
const char* kKeyword = "` is not allowed here.\n\nIf you must use this name as identifier, enclose it in backticks.";

std::string keywordMessage(const char* keyword) { return std::string("Keyword `") + keyword + kKeyword; }

// Runs one row through the entry point it names and checks the ParserError that comes out. An
// exception of another type is not caught here and would end the whole test, not just the row.
void expectError(const ErrorCase& c) {
  std::u16string source = u16(c.source);
  try {
    switch (c.entry) {
      case M: Parser::parseModule(source); break;
      case E: Parser::parseExpressionInput(source); break;
      case R: Parser::parseReplInput(source); break;
    }
    // Reached only when the parser accepted the source. The failure is non-fatal, so the remaining
    // rows of the table still run.
    ADD_FAILURE() << "no error for: " << c.source;
  } catch (const ParserError& e) {
    // Wrapping the expected text in a std::string makes this a comparison of contents; two plain
    // char pointers would be compared by address.
    EXPECT_EQ(e.what(), std::string(c.message)) << "source: " << c.source;
    EXPECT_EQ(e.span(), c.span) << "source: " << c.source << " got " << e.span().toString();
  }
}

TEST(ParserErrors, TokenStreamAndExpressions) {
  // Kept in a named local because the table stores its c_str(); a temporary would be gone before
  // the loop reads the pointer.
  const std::string keywordClass = keywordMessage("class");
  // A token found on a later line than expected is mostly reported right after the previous token:
  // in "(1\n2" the `2` sits at 3, yet the span is {2, 1}. With "a; -b" the minus is on the same
  // line and keeps its own offset, 3. The input's end also has two forms: a missing delimiter
  // gives `EOF` with length 1, as for "super" at {5, 1}, while a missing identifier or type gives
  // an empty token with length 0, as for "x." at {2, 0}.
  const ErrorCase cases[] = {
      {E, "1 2", "Unexpected token `2`. Expected `end of file`.", {2, 1}},
      {E, "", "Unexpected end of file.", {0, 1}},
      {E, "1 +", "Unexpected end of file.", {3, 1}},
      {E, "(1\n2", "Unexpected token `2`. Expected `)`.", {2, 1}},  // later line: right after prev
      {E, "(1", "Unexpected token `EOF`. Expected `)`.", {2, 1}},
      {E, ")", "Unexpected token `)`.", {0, 1}},
      {E, "(1 +)", "Unexpected token `)`. Expected `)`.", {4, 1}},
      {E, "foo {}",
       "Unexpected token: `{`.\n\nIf you meant to write an amends expression, wrap the parent in "
       "parentheses. Try: `(foo) { ... }`",
       {4, 1}},
      {E, "a.b\n{}",
       "Unexpected token: `{`.\n\nIf you meant to write an amends expression, wrap the parent in "
       "parentheses. Try: `(a.b) { ... }`",
       {4, 1}},
      {E, "(x: Int)", "Unexpected token `EOF`. Expected `->`.", {8, 1}},
      {E, "()", "Unexpected token `EOF`. Expected `->`.", {2, 1}},
      {E, "(x, y", "Unexpected token `EOF`. Expected `,` or `)`.", {5, 1}},
      {E, "(x, 1) -> x", "Unexpected token `1`. Expected `identifier`.", {4, 1}},
      {E, "f(,)", "Unexpected token `,`.", {2, 1}},
      {E, "f(1 2)", "Unexpected token `2`. Expected `,` or `)`.", {4, 1}},
      {E, "(f)(1)", "Unexpected token `(`. Expected `end of file`.", {3, 1}},
      {E, "f(1)(2)", "Unexpected token `(`. Expected `end of file`.", {4, 1}},
      {E, "f\n(1)", "Unexpected token `(`. Expected `end of file`.", {1, 1}},
      {E, "a\n-b", "Unexpected token `-`. Expected `end of file`.", {1, 1}},
      {E, "a; -b", "Unexpected token `-`. Expected `end of file`.", {3, 1}},
      {E, "a // c\n- b", "Unexpected token `-`. Expected `end of file`.", {1, 1}},
      {E, "xs\n[0]", "Unexpected token `[`. Expected `end of file`.", {2, 1}},
      {E, "super", "Unexpected token `EOF`. Expected `[`.", {5, 1}},
      {E, "super?.x", "Unexpected token `?.`. Expected `[`.", {5, 2}},
      {E, "super[1", "Unexpected token `EOF`. Expected `]`.", {7, 1}},
      {E, "import(\"a\" + \"b\")", "Unexpected token `+`. Expected `)`.", {11, 1}},
      {E, "import \"a\"", "Unexpected token `\"`. Expected `(`.", {7, 1}},
      {E, "if (a) b", "Unexpected token `EOF`. Expected `else`.", {8, 1}},
      {E, "if (a) else", "Unexpected token `else`. Expected `else`.", {7, 4}},
      {E, "if a", "Unexpected token `a`. Expected `(`.", {3, 1}},
      {E, "let (x 1) x", "Unexpected token `1`. Expected `=`.", {7, 1}},
      {E, "let (1 = 1) x", "Unexpected token `1`. Expected `identifier`.", {5, 1}},
      {E, "xs[1", "Unexpected token `EOF`. Expected `]`.", {4, 1}},
      {E, "x.class", keywordClass.c_str(), {2, 5}},
      {E, "new", "Unexpected token ``. Expected a type or `{`.", {3, 0}},
      {E, "new Foo", "Unexpected token `EOF`. Expected `{`.", {7, 1}},
      {E, "throw 1", "Unexpected token `1`. Expected `(`.", {6, 1}},
      {E, "x.", "Unexpected token ``. Expected `identifier`.", {2, 0}},
  };
  for (const auto& c : cases) expectError(c);
}

TEST(ParserErrors, Types) {
  // A default marker needs a union around it, so "x is *A" is refused with a span over both the
  // star and the type, {5, 2}. With two markers the span is the second star alone: in "x is *A |
  // *B" it is at 10. Two types in parentheses can only be function parameters, which is why "x is
  // (A, B)" goes on to ask for `->`.
  const ErrorCase cases[] = {
      {E, "x is *A", "Only type unions can have a default marker (*).", {5, 2}},
      {E, "x is *A | *B", "A type union cannot have more than one default type.", {10, 1}},
      {E, "x is A | B | *C | *D", "A type union cannot have more than one default type.", {18, 1}},
      {E, "x is (A, B)", "Unexpected token `EOF`. Expected `->`.", {11, 1}},
      {E, "x is ()", "Unexpected token `)`. Expected a type.", {6, 1}},
      {E, "x is String()", "Unexpected token `)`. Expected `)`.", {12, 1}},
      {E, "x is List<>", "Unexpected token `>`. Expected a type.", {10, 1}},
      {E, "x is List<Int", "Unexpected token `EOF`. Expected `,` or `>`.", {13, 1}},
      {E, "x is \"\"\"\n\"\"\"", "Unexpected token `\"\"\"`. Expected a type.", {5, 3}},
      {E, "x is 1", "Unexpected token `1`. Expected a type.", {5, 1}},
      {E, "x is", "Unexpected token ``. Expected a type.", {4, 0}},
      {E, "new 1 {}", "Unexpected token `1`. Expected a type or `{`.", {4, 1}},
      {E, "x is (A", "Unexpected token `EOF`. Expected `,` or `)`.", {7, 1}},
      {E, "x is (A) -> ", "Unexpected token ``. Expected a type.", {12, 0}},
      {E, "x is String(a b)", "Unexpected token `b`. Expected `,` or `)`.", {14, 1}},
      {M, "class A<in> {}", "Unexpected token `>`. Expected `identifier`.", {10, 1}},
      {M, "class A<T", "Unexpected token `EOF`. Expected `,` or `>`.", {9, 1}},
      {M, "x:", "Unexpected token ``. Expected a type.", {2, 0}},
  };
  for (const auto& c : cases) expectError(c);
}

// Covers unterminated strings, bad escapes and the layout rules of multi-line strings. An
// unterminated string is reported at the end of the source with length 0, and the message names
// the closing delimiter with as many `#` signs as the opening one had.
TEST(ParserErrors, Strings) {
  const char* unicode = "Invalid Unicode escape sequence `\\u{110000}`.\n\nValid Unicode escape sequences "
                        "are \\u{0} to \\u{10FFFF} (1-6 hexadecimal characters).";
  // The whitespace before the closing delimiter is the prefix that content lines must repeat
  // exactly; a tab does not stand in for four spaces. The span marks where the text of the short
  // line begins: with a four-space prefix, "  c" starting at 10 is reported at 12. An escape such
  // as `\t` at the start of a line counts as content, not as indentation, even though it yields a
  // tab.
  const char* indentation = "Line must match or exceed indentation of the String's last line.";
  // The span covers what stands between the opening delimiter and the line break, such as {3, 3}
  // for `abc` and {3, 1} for a single space. With no line break at all it covers the whole
  // literal, {0, 6}.
  const char* contentFirst = "The content of a multi-line string must begin on a new line.";
  // A line continuation uses up the line break before the closing delimiter, so that row fails
  // although the delimiter looks to be on its own line. After plain text the span is the whole
  // literal; after an interpolation it is the interpolation, {4, 4}.
  const char* closingOwnLine = "The closing delimiter of a multi-line string must begin on a new line.";
  const ErrorCase cases[] = {
      {E, "\"abc", "Missing `\"` delimiter.", {4, 0}},
      {E, "##\"abc", "Missing `\"##` delimiter.", {6, 0}},
      {E, "\"\"\"\nabc", "Missing `\"\"\"` delimiter.", {7, 0}},
      {E, "#\"\"\"\nabc", "Missing `\"\"\"#` delimiter.", {8, 0}},
      {E, "\"a\\\nb\"",
       "Invalid line continuation escape sequence.\n\nLine continuations are only allowed in multi-line strings.",
       {2, 2}},
      {M, "amends \"a\\\nb\"",
       "Invalid line continuation escape sequence.\n\nLine continuations are only allowed in multi-line strings.",
       {9, 2}},
      {M, "amends \"a\\(x)\"", "String constant cannot have interpolated values.", {9, 2}},
      {M, "import \"\"\"\n\"\"\"", "Unexpected token `\"\"\"`. Expected `\"`.", {7, 3}},
      {M, "amends \"a", "Missing `\"` delimiter.", {9, 0}},
      {E, "\"\\u{110000}\"", unicode, {1, 10}},
      {E, "\"\\u{}\"",
       "Invalid Unicode escape sequence `\\u{}`.\n\nValid Unicode escape sequences are \\u{0} to "
       "\\u{10FFFF} (1-6 hexadecimal characters).",
       {1, 4}},
      {E, "\"\\u{FFFFFFFF}\"",
       "Invalid Unicode escape sequence `\\u{FFFFFFFF}`.\n\nValid Unicode escape sequences are \\u{0} "
       "to \\u{10FFFF} (1-6 hexadecimal characters).",
       {1, 12}},
      {E, "#\"\\#u{zz}\"#",
       "Invalid Unicode escape sequence `\\#u{zz}`.\n\nValid Unicode escape sequences are \\#u{0} to "
       "\\#u{10FFFF} (1-6 hexadecimal characters).",
       {2, 7}},
      {E, "\"\"\"\"\"\"", contentFirst, {0, 6}},
      {E, "\"\"\"abc\n\"\"\"", contentFirst, {3, 3}},
      {E, "\"\"\" \n\"\"\"", contentFirst, {3, 1}},
      {E, "\"\"\"\\(x)\n\"\"\"", contentFirst, {3, 0}},
      {E, "\"\"\"\n    a\n  c\n    \"\"\"", indentation, {12, 1}},
      {E, "\"\"\"\n    a\n  \n    \"\"\"", indentation, {12, 0}},
      {E, "\"\"\"\n\ta\n    \"\"\"", indentation, {5, 1}},
      {E, "\"\"\"\n\ta\n\t\"\"\"x", "Unexpected token `x`. Expected `end of file`.", {11, 1}},
      {E, "\"\"\"\n  a\n\\tb\n  \"\"\"", indentation, {8, 0}},
      {E, "\"\"\"\n  a\n\\(x)\n  \"\"\"", indentation, {8, 0}},
      {E, "\"\"\"\n  a\\\n  \"\"\"", closingOwnLine, {0, 14}},
      {E, "\"\"\"\na\"\"\"", closingOwnLine, {0, 8}},
      {E, "\"\"\"\n\\(x)\"\"\"", closingOwnLine, {4, 4}},
      {E, "\"\\(x\"", "Unexpected token `\"`. Expected `)`.", {4, 1}},
  };
  for (const auto& c : cases) expectError(c);
}

// Covers what may precede a declaration, what may follow its name and where declarations may
// stand. Position matters for the message: `import` is refused as a keyword once a property has
// been parsed, but after a leading doc comment or modifier the complaint is about that header.
TEST(ParserErrors, ModulesAndDeclarations) {
  const std::string keywordImport = keywordMessage("import");
  const std::string keywordProtected = keywordMessage("protected");
  const std::string keywordUnderscore = keywordMessage("_");
  const std::string keywordClass = keywordMessage("class");
  // The entry point decides the span. A module reports the `import` keyword, at {8, 6} after "///
  // doc" and its line break, whereas the REPL input reports the doc comment itself, {0, 5}.
  const char* imports = "Imports cannot have doc comments, annotations or modifiers.";
  const char* expressions = "Expressions cannot have doc comments, annotations or modifiers.";
  // A blank line splits doc comments into separate blocks, and just one block can belong to a
  // declaration. The later block is the one reported, here at offset 7. Inside a class body the
  // same layout gives an unexpected-token message instead.
  const char* dangling =
      "Dangling documentation comment.\n\nDocumentation comments must be attached to modules, classes, "
      "typealiases, methods, or properties.";
  // Used where a token cannot begin a declaration. Annotations have to come before modifiers, so
  // "local @A x = 1" fails at the `@`, offset 6.
  const char* invalidTop = "Invalid token at position. Expected a class, typealias, method, or property.";
  const ErrorCase cases[] = {
      {M, "/// doc\nimport \"a\"", imports, {8, 6}},
      {M, "local import \"a\"", imports, {6, 6}},
      {M, "x = 1\nimport \"a\"", keywordImport.c_str(), {6, 6}},
      {M, "/// doc", "Unexpected end of file.", {7, 0}},
      {M, "@A", "Unexpected end of file.", {2, 0}},
      {M, "class", "Unexpected token ``. Expected `identifier`.", {5, 0}},
      {M, "x", "Invalid property definition. Expected a type annotation, `=` or `{`.", {0, 1}},
      {M, "x: Int {}",
       "Properties with type annotations cannot have object bodies.\n\nTo define both a type annotation "
       "and an object body, try using assignment instead.\nFor example: `obj: Bird = new { ... }`.",
       {7, 1}},
      {M, "/// a\n\n/// b\nx = 1", dangling, {7, 5}},
      {M, "/// a\n\n/// b\nmodule m", dangling, {7, 5}},
      {M, "class A {", "Missing `}` delimiter.", {9, 1}},
      {M, "class A { x = 1", "Missing `}` delimiter.", {15, 1}},
      {M, "class A { class B }", keywordClass.c_str(), {10, 5}},
      {M, "class A { /// a\n\n/// b\nx = 1 }", "Unexpected token `/// b`. Expected `identifier`.", {17, 5}},
      {M, "local @A x = 1", invalidTop, {6, 1}},
      {M, "1", invalidTop, {0, 1}},
      {M, "#!x\n#!y", invalidTop, {4, 3}},
      {M, "protected x = 1", keywordProtected.c_str(), {0, 9}},
      {M, "_ = 1", keywordUnderscore.c_str(), {0, 1}},
      {M, "typealias T List", "Unexpected token `List`. Expected `=`.", {12, 4}},
      {M, "function f = 1", "Unexpected token `=`. Expected `(`.", {11, 1}},
      {M, "function f(a b) = 1", "Unexpected token `b`. Expected `,` or `)`.", {13, 1}},
      {M, "import 1", "Unexpected token `1`. Expected `\"`.", {7, 1}},
      {M, "import \"a\" as", "Unexpected token ``. Expected `identifier`.", {13, 0}},
      {M, "module", "Unexpected token ``. Expected `identifier`.", {6, 0}},
      {M, "module a.", "Unexpected token ``. Expected `identifier`.", {9, 0}},
      {M, "amends", "Unexpected token `EOF`. Expected `\"`.", {6, 1}},
      {M, "function f() = 1 x", "Invalid property definition. Expected a type annotation, `=` or `{`.", {17, 1}},
      {R, "/// d\nimport \"a\"", imports, {0, 5}},
      {R, "local x", expressions, {0, 5}},
      {R, "@A", expressions, {0, 2}},
      {R, "local", expressions, {0, 5}},
      {R, "@A 1", expressions, {0, 2}},
  };
  for (const auto& c : cases) expectError(c);
}

TEST(ParserErrors, ObjectBodies) {
  // A missing `}` is reported right after the last token that was accepted, not at the token that
  // stopped the body: "new { class A }" gives {5, 1}, just behind the opening brace. The same
  // holds when the source simply ends. A property with a type needs `=` here, so the brace in "x:
  // Int {}" is refused with a different message from the one a module gives.
  const ErrorCase cases[] = {
      {E, "new { x: Int {} }", "Unexpected token `{`. Expected `=`.", {13, 1}},
      {E, "new { a = 1 b: Int {} }", "Unexpected token `{`. Expected `=`.", {19, 1}},
      {E, "new { a, b c }", "Unexpected token `c`. Expected `,` or `->`.", {11, 1}},
      {E, "new { _ }", "Unexpected token `}`. Expected `,` or `->`.", {8, 1}},
      {E, "new { hidden [k] = 1 }", "Unexpected token `[`. Expected `identifier`.", {13, 1}},
      {E, "new { [[p] ] = 1 }", "Unexpected token `] ]`. Expected `]]`.", {9, 1}},
      {E, "new { [[p] = 1 }", "Unexpected token `=`. Expected `]]`.", {9, 1}},
      {E, "new { [[p = 1 }", "Unexpected token `=`. Expected `]]`.", {10, 1}},
      {E, "new { [[p]] }", "Unexpected token `}`. Expected `{` or `=`.", {12, 1}},
      {E, "new { [k] }", "Unexpected token `}`. Expected `{` or `=`.", {10, 1}},
      {E, "new { [k 1] = 1 }", "Unexpected token `1`. Expected `]`.", {9, 1}},
      {E, "new { [] = 1 }", "Unexpected token `]`. Expected `]`.", {7, 1}},
      {E, "new { class A }", "Missing `}` delimiter.", {5, 1}},
      {E, "new { x = 1 typealias T = A }", "Missing `}` delimiter.", {11, 1}},
      {E, "new { x = 1", "Missing `}` delimiter.", {11, 1}},
      {E, "new { when (c) {} else when (d) {} }", "Unexpected token `when`. Expected `{`.", {23, 4}},
      {E, "new { when c {} }", "Unexpected token `c`. Expected `(`.", {11, 1}},
      {E, "new { for (x of xs) {} }", "Unexpected token `of`. Expected `in`.", {13, 2}},
      {E, "new { for (x in xs }", "Unexpected token `}`. Expected `)`.", {19, 1}},
      {E, "new { local }", "Unexpected token `}`. Expected `identifier`.", {12, 1}},
      {E, "new { local x }", "Unexpected token `}`. Expected `{` or `=`.", {14, 1}},
      {E, "new { function f() }", "Unexpected token `}`. Expected `=`.", {19, 1}},
      {E, "new { function f = 1 }", "Unexpected token `=`. Expected `(`.", {17, 1}},
      {E, "new { @A x = 1 }", "Unexpected token `@`. Expected `}`.", {6, 1}},
      {E, "new { ... }", "Unexpected token `}`. Expected `}`.", {10, 1}},
      {E, "new { x = }", "Unexpected token `}`. Expected `}`.", {10, 1}},
  };
  for (const auto& c : cases) expectError(c);
}

// An error from parseModule carries a tree of what was complete before the failure, while one from
// parseExpressionInput carries none. FAIL() returns from the test, so if one of the sources
// parses, the checks after it do not run.
TEST(ParserErrors, PartialModuleOnError) {
  std::u16string source = u"module m\nimport \"a\"\nx = 1\ny = (";
  try {
    Parser::parseModule(source);
    FAIL();
  } catch (const ParserError& e) {
    const syntax::Module* partial = e.partialModule();
    // Fatal on purpose: the lines below dereference the pointer.
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(testing::shape(partial),
              "Module(ModuleDecl(_ Keyword QualifiedIdentifier(m) _) ImportClause(StringConstant['a'] _) "
              "ClassProperty(_ x _ IntLiteralExpr[1]))");
    // Ends with the last complete member. "x = 1" occupies 20 to 24, so the length is 25, and the
    // unfinished "y = (" is left out of both the shape and the span.
    EXPECT_EQ(partial->span(), Span(0, 25));
  }
  try {
    Parser::parseModule(u"/// a\nlocal");
    FAIL();
  } catch (const ParserError& e) {
    ASSERT_NE(e.partialModule(), nullptr);
    EXPECT_EQ(testing::shape(e.partialModule()), "Module(_)");
    // The five units are the doc comment "/// a". It counts towards the span although the shape
    // shows no declaration for it.
    EXPECT_EQ(e.partialModule()->span(), Span(0, 5));
  }
  try {
    Parser::parseExpressionInput(u"(");
    FAIL();
  } catch (const ParserError& e) {
    EXPECT_EQ(e.partialModule(), nullptr);
  }
}

// Sanitizer builds multiply the parser's stack frames many times over; the evaluator parses on a
// thread with a large stack, and so does this test.
void runWithLargeStack(const std::function<void()>& body) { vyl::test::runOnThreadWithStack(512u * 1024 * 1024, body); }

// Each construct that can nest has to hit the depth limit and throw, not exhaust the stack. The
// second half guards the other side: moderate nesting and very wide unions must still parse.
TEST(ParserErrors, DeepNestingIsASyntaxErrorNotACrash) {
  runWithLargeStack([] {
  const std::string message =
      "The source is nested too deeply: more than 1000 levels of nested expressions, object bodies, "
      "types or string interpolations.";
  auto repeat = [](std::u16string_view piece, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out.append(piece);
    return out;
  };
  const std::u16string deep[] = {
      u"x = " + repeat(u"(", 100000),
      u"x = " + repeat(u"new { a = ", 5000),
      u"x = " + repeat(u"\"\\(", 5000),
      u"x: " + repeat(u"(", 5000),
      u"x: " + repeat(u"List<", 5000),
      u"x = " + repeat(u"-", 100000) + u"1",
      u"x = 1" + repeat(u" ?? 1", 100000),
      u"x = 1" + repeat(u" + 1", 100000),
      u"x = a" + repeat(u".b", 100000),
      u"x = a" + repeat(u"!!", 100000),
      u"x = " + repeat(u"if (a) b else ", 100000) + u"c",
      u"x: A" + repeat(u" ?", 100000),
  };
  for (const auto& source : deep) {
    try {
      Parser::parseModule(source);
      // Shows just the first 20 units, because some of these sources are more than a million units
      // long.
      ADD_FAILURE() << "no error for " << toUtf8(source.substr(0, 20));
    } catch (const ParserError& e) {
      EXPECT_EQ(e.what(), message) << toUtf8(source.substr(0, 20));
    }
  }
  // Nesting well below the limit parses.
  std::u16string fine = u"x = " + repeat(u"(", 500) + u"1" + repeat(u")", 500);
  EXPECT_NO_THROW(Parser::parseModule(fine));
  // Each addition adds a level, so 900 of them stay under the limit of 1000.
  std::u16string sum = u"x = 1" + repeat(u" + 1", 900);
  EXPECT_NO_THROW(Parser::parseModule(sum));
  // A union is a flat list of members, however long: its width is no nesting.
  std::u16string wide = u"typealias T = \"a\"" + repeat(u" | \"a\"", 5000) + u" | *\"b\"";
  auto tree = Parser::parseModule(wide);
  const syntax::TypeAlias* alias = tree.root().getTypeAliases().at(0);
  // The cast is unchecked and relies on the alias having a union as its type, which the source
  // above guarantees by its `|` separators.
  const auto* un = static_cast<const syntax::Type::UnionType*>(alias->getType());
  // One leading "a", 5000 repeated ones and the final "b" make 5002 members. The marked member is
  // the last, so its zero-based index, checked next, is 5001.
  EXPECT_EQ(un->getTypes().size(), 5002u);
  EXPECT_EQ(un->getDefaultIndex(), 5001);
  });
}

}  // namespace
}  // namespace vyl::parser
