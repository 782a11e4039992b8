// The lossless parser: every token kept, tree shapes, error messages and ranges.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "formatter/generic_parser.h"
#include "formatter/generic_parser_impl.h"
#include "core/runtime/stack_guard.h"
#include "parser/parser.h"
#include "parser/parser_error.h"
#include "parser/source_text.h"

namespace vyl::formatter {
namespace {

using parser::toUtf8;

// Walks depth first and left to right, so the leaves come out in source order as long as the
// parser keeps children in that order. A node without children counts as a leaf, whatever its
// type. The pointers are borrowed: the tree they come from must outlive `out`.
void collectLeaves(const Node* node, std::vector<const Node*>& out) {
  if (node->children().empty()) {
    out.push_back(node);
    return;
  }
  for (const Node* child : node->children()) collectLeaves(child, out);
}

// Rebuilds the source from the leaves, taking the text between two leaves from the source; that
// text must be blanks or dropped trailing commas, so nothing but layout is lost.
void expectLossless(std::u16string_view source) {
  // The tree stays in a local until the end because `leaves` holds bare pointers to its nodes.
  GenericTree tree = GenericParser::parseModule(source);
  std::vector<const Node*> leaves;
  collectLeaves(tree.root, leaves);
  // Index of the first code unit not yet rebuilt. For `x = 1\n` the leaves end at 1, 3 and 5, so
  // the blanks at 1 and 3 are gaps and the newline at 5 is the tail.
  int32_t at = 0;
  std::u16string rebuilt;
  for (const Node* leaf : leaves) {
    // An empty source gives a MODULE without children, which collectLeaves hands back as the
    // single leaf. It has no text, and the append after the loop supplies whatever the source
    // holds.
    if (leaf->span().length == 0 && leaf->type() == NodeType::MODULE) continue;
    // A leaf starting before `at` would overlap the last one or be out of order. Stopping here
    // also keeps the subtraction below from going negative and turning into a huge substr count.
    // ASSERT leaves this function only; the calling test goes on with its next source.
    ASSERT_GE(leaf->span().charIndex, at) << toUtf8(source);
    for (char16_t c : source.substr(at, leaf->span().charIndex - at)) {
      // A semicolon is not among the accepted characters, so the parser has to keep it as a leaf
      // of its own; the same goes for comments.
      ASSERT_TRUE(c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u',')
          << "lost text before " << toUtf8(leaf->text(source)) << " in: " << toUtf8(source);
    }
    rebuilt += source.substr(at, leaf->span().charIndex - at);
    rebuilt += leaf->text(source);
    at = leaf->span().charIndex + leaf->span().length;
  }
  // Text after the last leaf, such as the final line break, belongs to no leaf and is copied here.
  rebuilt += source.substr(at);
  EXPECT_EQ(toUtf8(rebuilt), toUtf8(source));
}

// "TYPE(CHILD CHILD ...)" with leaves as their type name, affixes included.
std::string shape(const Node* node) {
  std::string out(nodeTypeName(node->type()));
  // A leaf prints as its bare type name, without its text, so expected shapes show structure and
  // node kinds but not which identifier or operator was read.
  if (node->children().empty()) return out;
  out += "(";
  for (size_t i = 0; i < node->children().size(); ++i) {
    if (i) out += " ";
    out += shape(node->children()[i]);
  }
  return out + ")";
}

// The string is built while the local tree is still alive, so callers get a result that does not
// depend on its nodes.
std::string moduleShape(std::u16string_view source) {
  GenericTree tree = GenericParser::parseModule(source);
  return shape(tree.root);
}

// Folds the outcome of a parse into one string, so a table can compare message and range together.
// Errors of type ParserError get the prefix `lexer: `, which keeps them from matching an expected
// GenericParserError text. A successful parse gives `no error`.
std::string errorOf(std::u16string_view source) {
  try {
    GenericParser::parseModule(source);
  } catch (const GenericParserError& e) {
    return e.toString();
  } catch (const parser::ParserError& e) {
    return std::string("lexer: ") + e.what();
  }
  return "no error";
}

TEST(GenericParserTest, KeepsEveryTokenOfVariedSources) {
  const char16_t* sources[] = {
      u"",
      u"   \n  ",
      u"// only\n/* comments */;\n",
      u"#!/usr/bin/env vyl\n// c1\nmodule a.b // c2\namends \"x.vyl\"\nimport \"a.vyl\" // c3\n"
      u"// c4\nimport \"b.vyl\" as b\n// c5\nfoo = 1\n",
      u"/// doc\n@Ann { x = 1 }\nlocal hidden /* m */ const x: Int(this > 0)? = 1 + 2 * -3 ** 4\n",
      u"class A<in T, out U> extends B { /* c */ function f(a, b: Int,): String = \"\\(a) x\"; y }\n",
      u"typealias T<X> = *\"a\" | \"b\" | (Int, String) -> List<X>\n",
      u"x = new Listing { 1; 2\n[\"k\"] = 3\n[[a == b]] { z = 1 } ...y ...?z for (k, v in m) { [k] = v }"
      u" when (c) { 1 } else { 2 } local function g(q) = q }\n",
      u"y = (a) { b = 1 } { c = 2 }\nz = let (p = 1) if (p) q else r\nw = (x, y) -> x.b?.c(1)!![0]\n",
      u"s = \"\"\"\n  line \\(x)\n  \\\n  more\n  \"\"\"\nt = #\"raw \\#(y) \"#\n",
      u"f = foo(a, /* c */)\ng = super.h(1) + super[\"k\"] + module.x + this.y + outer.z\n",
      u"h = import(\"a.vyl\") ?? read?(\"env:X\") ?? throw(\"e\") ?? trace(1)\nk = x is String || y as Int\n",
      u"m = new { _, x -> x }\nn = new { x, /* t */ -> x }\no = (a, /* t */) -> a\n",
  };
  for (const char16_t* source : sources) expectLossless(source);
}

TEST(GenericParserTest, KeepsEveryTokenOfTheStandardLibrary) {
  // Looks at the directory itself, not at subdirectories, and picks up new library sources without
  // a change here.
  for (const auto& entry : std::filesystem::directory_iterator(VYL_SOURCE_DIR "/src/stdlib")) {
    if (entry.path().extension() != ".vyl") continue;
    // Binary mode keeps line endings as they are in the file, so carriage returns reach the parser
    // too.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Spans count char16_t units, so the bytes are decoded before any offset is used.
    std::u16string source = parser::decodeUtf8(bytes.str());
    // Names the file on failure, since expectLossless prints just the source text.
    SCOPED_TRACE(entry.path().string());
    expectLossless(source);
  }
}

TEST(GenericParserTest, TreeShapes) {
  struct Case {
    const char16_t* source;
    // The beginning of the expected shape() text; it may stop once the point of the case is made.
    const char* shape;
  };
  // The cases also fix where comments hang. One between two imports lies inside IMPORT_LIST, while
  // one after the last import belongs to MODULE; the one before `extends` goes into the clause it
  // precedes. Operators show associativity: `a - b - c` nests in its left operand, `a ** b ** c`
  // in its right. Type suffixes wrap outwards, so `Int?(this > 0)?` is a nullable of a constrained
  // of a nullable type.
  const Case cases[] = {
      {u"", "MODULE"},
      {u"// a\n", "MODULE(LINE_COMMENT)"},
      {u"import \"a\"; // c\n// d\nimport \"b\"\n// e\nx = 1",
       "MODULE(IMPORT_LIST(IMPORT(TERMINAL STRING_CHARS(TERMINAL TERMINAL TERMINAL)) SEMICOLON "
       "LINE_COMMENT LINE_COMMENT IMPORT(TERMINAL STRING_CHARS(TERMINAL TERMINAL TERMINAL))) "
       "LINE_COMMENT CLASS_PROPERTY(CLASS_PROPERTY_HEADER(CLASS_PROPERTY_HEADER_BEGIN(IDENTIFIER)) "
       "TERMINAL CLASS_PROPERTY_BODY(INT_LITERAL_EXPR)))"},
      {u"class A /* c */ extends B",
       "MODULE(CLASS(CLASS_HEADER(TERMINAL IDENTIFIER CLASS_HEADER_EXTENDS(BLOCK_COMMENT TERMINAL "
       "DECLARED_TYPE(QUALIFIED_IDENTIFIER(IDENTIFIER))))))"},
      {u"class A { }", "MODULE(CLASS(CLASS_HEADER(TERMINAL IDENTIFIER) CLASS_BODY(TERMINAL TERMINAL)))"},
      {u"x = a - b - c",
       "MODULE(CLASS_PROPERTY(CLASS_PROPERTY_HEADER(CLASS_PROPERTY_HEADER_BEGIN(IDENTIFIER)) TERMINAL "
       "CLASS_PROPERTY_BODY(BINARY_OP_EXPR(BINARY_OP_EXPR(UNQUALIFIED_ACCESS_EXPR(IDENTIFIER) "
       "OPERATOR UNQUALIFIED_ACCESS_EXPR(IDENTIFIER)) OPERATOR UNQUALIFIED_ACCESS_EXPR(IDENTIFIER)))))"},
      {u"x = a ** b ** c",
       "MODULE(CLASS_PROPERTY(CLASS_PROPERTY_HEADER(CLASS_PROPERTY_HEADER_BEGIN(IDENTIFIER)) TERMINAL "
       "CLASS_PROPERTY_BODY(BINARY_OP_EXPR(UNQUALIFIED_ACCESS_EXPR(IDENTIFIER) OPERATOR "
       "BINARY_OP_EXPR(UNQUALIFIED_ACCESS_EXPR(IDENTIFIER) OPERATOR UNQUALIFIED_ACCESS_EXPR(IDENTIFIER))))))"},
      // A minus or a subscript on the next line starts a new member, not a continuation.
      {u"x { a\n- b\nc\n[d] = 1 }",
       "MODULE(CLASS_PROPERTY(CLASS_PROPERTY_HEADER(CLASS_PROPERTY_HEADER_BEGIN(IDENTIFIER)) "
       "OBJECT_BODY(TERMINAL OBJECT_MEMBER_LIST(OBJECT_ELEMENT(UNQUALIFIED_ACCESS_EXPR(IDENTIFIER)) "
       "OBJECT_ELEMENT(UNARY_MINUS_EXPR(TERMINAL UNQUALIFIED_ACCESS_EXPR(IDENTIFIER))) "
       "OBJECT_ELEMENT(UNQUALIFIED_ACCESS_EXPR(IDENTIFIER)) OBJECT_ENTRY(OBJECT_ENTRY_HEADER(TERMINAL UNQUALIFIED_ACCESS_EXPR(IDENTIFIER) TERMINAL TERMINAL) "
       "INT_LITERAL_EXPR)) TERMINAL)))"},
      // Line breaks inside a block comment do not end the expression before a minus or a subscript.
      {u"x { a /* c\n */ - b\nc /* c\n */ [d] }",
       "MODULE(CLASS_PROPERTY(CLASS_PROPERTY_HEADER(CLASS_PROPERTY_HEADER_BEGIN(IDENTIFIER)) "
       "OBJECT_BODY(TERMINAL OBJECT_MEMBER_LIST(OBJECT_ELEMENT(BINARY_OP_EXPR(UNQUALIFIED_ACCESS_EXPR(IDENTIFIER) "
       "BLOCK_COMMENT OPERATOR UNQUALIFIED_ACCESS_EXPR(IDENTIFIER))) OBJECT_ELEMENT(SUBSCRIPT_EXPR("
       "UNQUALIFIED_ACCESS_EXPR(IDENTIFIER) BLOCK_COMMENT OPERATOR UNQUALIFIED_ACCESS_EXPR(IDENTIFIER) TERMINAL))) TERMINAL)))"},
      // A parenthesis on the next line is not a call.
      {u"x { f\n(1) }",
       "MODULE(CLASS_PROPERTY(CLASS_PROPERTY_HEADER(CLASS_PROPERTY_HEADER_BEGIN(IDENTIFIER)) "
       "OBJECT_BODY(TERMINAL OBJECT_MEMBER_LIST(OBJECT_ELEMENT(UNQUALIFIED_ACCESS_EXPR(IDENTIFIER)) "
       "OBJECT_ELEMENT(PARENTHESIZED_EXPR("},
      {u"x = f(a,)",
       "MODULE(CLASS_PROPERTY(CLASS_PROPERTY_HEADER(CLASS_PROPERTY_HEADER_BEGIN(IDENTIFIER)) TERMINAL "
       "CLASS_PROPERTY_BODY(UNQUALIFIED_ACCESS_EXPR(IDENTIFIER ARGUMENT_LIST(TERMINAL "
       "ARGUMENT_LIST_ELEMENTS(UNQUALIFIED_ACCESS_EXPR(IDENTIFIER)) TERMINAL)))))"},
      {u"local /* c */ hidden x = 1",
       "MODULE(CLASS_PROPERTY(CLASS_PROPERTY_HEADER(CLASS_PROPERTY_HEADER_BEGIN(MODIFIER_LIST(MODIFIER "
       "BLOCK_COMMENT MODIFIER) IDENTIFIER)) TERMINAL CLASS_PROPERTY_BODY(INT_LITERAL_EXPR)))"},
      {u"x: Int?(this > 0)?",
       "MODULE(CLASS_PROPERTY(CLASS_PROPERTY_HEADER(CLASS_PROPERTY_HEADER_BEGIN(IDENTIFIER) "
       "TYPE_ANNOTATION(TERMINAL NULLABLE_TYPE(CONSTRAINED_TYPE(NULLABLE_TYPE(DECLARED_TYPE("
       "QUALIFIED_IDENTIFIER(IDENTIFIER)) TERMINAL) CONSTRAINED_TYPE_CONSTRAINT(TERMINAL "
       "CONSTRAINED_TYPE_ELEMENTS(BINARY_OP_EXPR(THIS_EXPR OPERATOR INT_LITERAL_EXPR)) TERMINAL)) "
       "TERMINAL)))))"},
      {u"s = \"a\\nb\"",
       "MODULE(CLASS_PROPERTY(CLASS_PROPERTY_HEADER(CLASS_PROPERTY_HEADER_BEGIN(IDENTIFIER)) TERMINAL "
       "CLASS_PROPERTY_BODY(SINGLE_LINE_STRING_LITERAL_EXPR(TERMINAL STRING_CHARS STRING_ESCAPE "
       "STRING_CHARS TERMINAL))))"},
  };
  for (const Case& c : cases) {
    std::string actual = moduleShape(c.source);
    // Compares a prefix, which lets the `f\n(1)` case end at `PARENTHESIZED_EXPR(`, where it is
    // already clear that no call was parsed.
    EXPECT_TRUE(actual.starts_with(c.shape)) << toUtf8(c.source) << "\n got: " << actual;
  }
  // The object parameters take the comment after the brace.
  EXPECT_NE(moduleShape(u"x = new { /* c */ y -> y }").find("OBJECT_PARAMETER_LIST(BLOCK_COMMENT PARAMETER"),
            std::string::npos);
}

TEST(GenericParserTest, ErrorsNameTheTokenAndRange) {
  struct Case {
    const char16_t* source;
    const char* error;
  };
  const Case cases[] = {
      {u"x = 1\n)", "Invalid token at position. Expected a class, typealias, method, or property. at (2:1 - 2:2)"},
      {u"x = 1 +", "Unexpected end of file. at (1:8 - 1:8)"},
      {u"x = f(a\ny = 2", "Unexpected token `y`. Expected `,` or `)`. at (1:8 - 1:8)"},
      {u"if = 1", "Keyword `if` is not allowed here.\n\nIf you must use this name as identifier, enclose "
                  "it in backticks. at (1:1 - 1:3)"},
      // A keyword is named as it is written, not by its token kind.
      {u"read* = 1", "Keyword `read*` is not allowed here.\n\nIf you must use this name as identifier, "
                     "enclose it in backticks. at (1:1 - 1:6)"},
      {u"class A { typealias = 1 }", "Keyword `typealias` is not allowed here.\n\nIf you must use this "
                                     "name as identifier, enclose it in backticks. at (1:11 - 1:20)"},
      {u"x = y.import*", "Keyword `import*` is not allowed here.\n\nIf you must use this name as "
                         "identifier, enclose it in backticks. at (1:7 - 1:14)"},
      {u"/// doc\n", "Unexpected end of file. at (2:1 - 2:1)"},
      {u"/// doc\nimport \"a\"", "Imports cannot have doc comments, annotations or modifiers. at (2:1 - 2:7)"},
      {u"open amends \"a\"", "Amends or extends declaration cannot have doc comments, annotations or "
                             "modifiers. at (1:6 - 1:12)"},
      {u"x: Int { }", "Properties with type annotations cannot have object bodies.\n\nTo define both a "
                      "type annotation and an object body, try using assignment instead.\nFor example: "
                      "`obj: Bird = new { ... }`. at (1:8 - 1:9)"},
      {u"x { y: Int { } }", "Unexpected token `{`. Expected `=`. at (1:12 - 1:13)"},
      {u"x = foo { }", "Unexpected token: `{`.\n\nIf you meant to write an amends expression, wrap the "
                       "parent in parentheses. Try: `(foo) { ... }` at (1:9 - 1:10)"},
      {u"class A {", "Missing `}` delimiter. at (1:10 - 1:10)"},
      {u"x { [[c] ] = 1 }", "Unexpected token `] ]`. Expected `]]`. at (1:8 - 1:9)"},
      {u"x = \"a", "Missing `\"` delimiter. at (1:7 - 1:7)"},
      {u"x = \"\"\" a\n\"\"\"", "The content of a multi-line string must begin on a new line. at (1:8 - 1:10)"},
      {u"x = \"\"\"\n  a\n b\n  \"\"\"",
       "Line must match or exceed indentation of the String's last line. at (3:1 - 3:3)"},
      {u"x = \"\"\"\n  a \"\"\"",
       "The closing delimiter of a multi-line string must begin on a new line. at (2:1 - 2:5)"},
      {u"import \"a\\(b)\"", "String constant cannot have interpolated values. at (1:10 - 1:12)"},
      {u"x: *Int", "Only type unions can have a default marker (*). at (1:4 - 1:8)"},
      {u"x: *Int | *String", "A type union cannot have more than one default type. at (1:11 - 1:12)"},
      {u"x: (A, B, C)", "Unexpected token `EOF`. Expected `->`. at (1:13 - 1:13)"},
      {u"x = super?.y", "Unexpected token `?.`. Expected `[`. at (1:10 - 1:12)"},
      {u"x = f(,)", "Unexpected token `,`. Expected `)`. at (1:7 - 1:8)"},
      {u"x = (", "Unexpected end of file. at (1:6 - 1:6)"},
      {u"x { for (a, b, c in m) { } }", "Unexpected token `,`. Expected `in`. at (1:14 - 1:15)"},
  };
  // The whole string has to match, including the advice after the blank line and the range.
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.source), c.error) << toUtf8(c.source);
}

TEST(GenericParserTest, DeepNestingIsASyntaxErrorNotACrash) {
  // Sanitizer builds need far more stack per level than the default thread has.
  core::runtime::StackGuard::runWithLargeStack([&] {
    std::u16string parens = u"x = ";
    // The brackets are balanced, so depth is the one thing wrong with this source.
    for (int i = 0; i < 5000; ++i) parens += u"(";
    parens += u"1";
    for (int i = 0; i < 5000; ++i) parens += u")";
    // Bodies that amend the amended expression nest as deeply, with no bracket in between.
    std::u16string amends = u"x = (a)";
    for (int i = 0; i < 5000; ++i) amends += u" {}";
    for (const std::u16string& source : {parens, amends}) {
      // The sources are over 10,000 characters long; the first 20 are enough to tell the two
      // apart.
      EXPECT_NE(errorOf(source).find("nested too deeply"), std::string::npos) << toUtf8(source.substr(0, 20));
    }
  });
}

TEST(GenericParserTest, AcceptsTheNestingTheEvaluatorsParserAccepts) {
  // Both parsers stop at the same depth, so what evaluates can be formatted, and one level more
  // fails in both with the same message.
  core::runtime::StackGuard::runWithLargeStack([&] {
    struct Shape {
      // A source is `head`, then `open` n times, `middle`, and `close` n times. With n = 2 the
      // second shape gives `x = new { a = new { a = 1 } }`. Chains and suffixes leave `middle` and
      // `close` empty, as in `x = a.b.b`.
      const char16_t *head, *open, *middle, *close;
    };
    // Beside bracketed forms the table has prefixes, suffixes and operator chains. These have no
    // closing token, yet each repetition makes the tree deeper, so they must meet the limit as
    // well.
    const Shape shapes[] = {
        {u"x = ", u"(", u"1", u")"},
        {u"x = ", u"new { a = ", u"1", u" }"},
        {u"x = ", u"\"\\(", u"1", u")\""},
        {u"x = ", u"-", u"1", u""},
        {u"x = 1", u" + 1", u"", u""},
        {u"x = 1", u" ?? 1", u"", u""},
        {u"x = a", u".b", u"", u""},
        {u"x = a", u".b + a.b", u"", u""},
        {u"x = a", u"[0]", u"", u""},
        {u"x = a", u"!!", u"", u""},
        {u"x = (a)", u" {}", u"", u""},
        {u"x = ", u"if (a) b else ", u"c", u""},
        {u"x = ", u"(a) -> ", u"1", u""},
        {u"x = 1", u" is Int || 1", u"", u""},
        {u"x: ", u"(", u"A", u")"},
        {u"x: ", u"List<", u"A", u">"},
        {u"x: A", u" ?", u"", u""},
    };
    // Compared as a prefix, because toString adds the range after the message.
    const std::string tooDeep = "The source is nested too deeply: more than 1000 levels";
    for (const Shape& shape : shapes) {
      auto source = [&](int n) {
        std::u16string out = shape.head;
        for (int i = 0; i < n; ++i) out += shape.open;
        out += shape.middle;
        for (int i = 0; i < n; ++i) out += shape.close;
        return out;
      };
      // Reduces the evaluator's parser to accepted or refused, which is what the search below
      // needs.
      auto evaluatorAccepts = [&](int n) {
        try {
          parser::Parser::parseModule(source(n));
          return true;
        } catch (const parser::ParserError&) {
          return false;
        }
      };
      // The largest accepted n is searched for, not assumed to be 1000, since one repetition of a
      // shape may count as more or less than one level.
      int low = 1, high = 3000;  // accepted, refused
      ASSERT_TRUE(evaluatorAccepts(low)) << toUtf8(source(1));
      ASSERT_FALSE(evaluatorAccepts(high)) << toUtf8(source(1));
      // Bisection: `low` stays accepted and `high` refused, starting from the two asserts above.
      // From 1 and 3000 the first probe is 1500; a refusal there makes the next one 750. While the
      // gap exceeds 1, `mid` lies strictly between them, so the loop ends with neighbours. This
      // relies on acceptance not coming back at a greater n.
      while (high - low > 1) {
        int mid = (low + high) / 2;
        (evaluatorAccepts(mid) ? low : high) = mid;
      }
      EXPECT_EQ(errorOf(source(low)), "no error") << toUtf8(source(1));
      // If the parse succeeds, substr on the shorter `no error` returns it whole and the
      // comparison fails as it should. The n = 1 source serves as a short label for the shape.
      EXPECT_EQ(errorOf(source(high)).substr(0, tooDeep.size()), tooDeep) << toUtf8(source(1));
    }
    // A union's members are one flat list: both parsers take any number of them.
    std::u16string wide = u"x: A";
    // 5000 members are well past the 1000-level limit, so this passes only if members do not count
    // as levels.
    for (int i = 0; i < 5000; ++i) wide += u" | A";
    EXPECT_NO_THROW(parser::Parser::parseModule(wide));
    EXPECT_EQ(errorOf(wide), "no error");
  });
}

// An object body's typed parameter is parsed once to tell it from a member and once as the
// parameter; a constraint in its type can hold another such body. The answer found the first
// time is kept, so the work grows with the square of the levels at most (the nesting limit
// bounds them), where it used to double with every level.
TEST(GenericParserTest, TypedParametersNestedInConstraintsAreNotReparsedPerLevel) {
  // Two levels give `x = new { a: Int(new { a: Int(true) -> 1 }) -> 1 }`: each body sits in the
  // constraint of the parameter type around it.
  auto source = [](int levels) {
    std::u16string s = u"x = ";
    for (int i = 0; i < levels; ++i) s += u"new { a: Int(";
    s += u"true";
    for (int i = 0; i < levels; ++i) s += u") -> 1 }";
    return s;
  };
  // Takes two measures of one parse. `lists` counts parameter lists in the finished tree, which
  // shape() walks from the root; the returned arena size also includes nodes that speculative
  // parses left behind.
  auto parse = [&](int levels, size_t& lists) {
    GenericTree tree = GenericParser::parseModule(source(levels));
    std::string text = shape(tree.root);
    lists = 0;
    for (size_t at = text.find("OBJECT_PARAMETER_LIST"); at != std::string::npos;
         at = text.find("OBJECT_PARAMETER_LIST", at + 1)) {
      ++lists;
    }
    return tree.arena->size();
  };
  size_t lists8 = 0;
  size_t lists16 = 0;
  size_t nodes8 = parse(8, lists8);
  size_t nodes16 = parse(16, lists16);
  // One parameter list per level: repeated parsing must not leave a second copy in the tree.
  EXPECT_EQ(lists8, 8u);
  EXPECT_EQ(lists16, 16u);
  // Twice the levels, at most four times the nodes (the speculative parses leave theirs in the
  // arena); doubling per level would make it 256 times.
  EXPECT_LT(nodes16, nodes8 * 5) << nodes8 << " nodes for 8 levels, " << nodes16 << " for 16";
  // A node attached twice would put a leaf before `at` and trip the order check.
  expectLossless(source(16));
}

TEST(GenericParserTest, LookaheadPredicatesBacktrack) {
  // Shared by the parsers below, which take it by reference, so it is declared before them and
  // outlives them.
  NodeArena arena;
  struct Case {
    const char16_t* source;
    bool isLiteral;
  };
  // The arrow is not what decides in each case: `(a, b)` counts as a literal for its comma, while
  // `()` needs the arrow. A lone `(` must answer false at the end of input instead of throwing.
  const Case cases[] = {{u"(a) -> a", true}, {u"(a, b) -> a", true}, {u"(a: Int) -> a", true},
                        {u"(_) -> 1", true}, {u"() -> 1", true},     {u"(a, b)", true},
                        {u"(a) + 1", false}, {u"()", false},         {u"(1)", false},
                        {u"(", false}};
  for (const Case& c : cases) {
    GenericParserImpl impl(c.source, arena);
    EXPECT_EQ(impl.isFunctionLiteral(), c.isLiteral) << toUtf8(c.source);
    // The predicate only looks ahead. The cursor must be back at the start so that the real parse
    // reads the same tokens again.
    EXPECT_EQ(impl.cursor(), 0);
  }
  GenericParserImpl impl(u"// a\n/* b */ ; x", arena);
  // Comments and the semicolon are skipped to find `x`, and the cursor check below shows that none
  // of them was consumed.
  EXPECT_EQ(impl.lookahead(), parser::Token::IDENTIFIER);
  EXPECT_FALSE(impl.lookaheadAttached());  // the semicolon among the affixes parts what follows
  EXPECT_EQ(impl.cursor(), 0);
}

}  // namespace
}  // namespace vyl::formatter
