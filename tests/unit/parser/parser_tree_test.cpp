// Parsing every construct: the tree's shape, its spans and parents, and the equality of two
// parses of one text.
#include <gtest/gtest.h>

#include "parser/parser.h"
#include "tree_printer.h"

namespace vyl::parser {
namespace {

using namespace syntax;
using testing::checkTree;
using testing::shape;
using testing::u16;

// Checks successful parses by printing each tree as one line of text and comparing it with the
// expected line. Rows go through exprShape or moduleShape, which also test the tree's invariants
// and compare it with a second parse of the same source before returning the text. A problem found
// on the way is returned as text too, so it shows up as a mismatch in the row's comparison. REPL
// inputs are handled in their own test, without the second parse.
struct ShapeCase {
  const char* source;
  // Written as the node's name, a detail in square brackets where it has one, then its children in
  // parentheses. A lone `_` marks an optional child that is absent, so positions stay readable:
  // "x: Int" prints a property with `_` for its missing value. The source's own `_` name prints as
  // Underscore instead. The number on an ObjectBody counts its parameters, and the one on a
  // UnionType is the zero-based index of the default member, or -1 without one.
  const char* shape;
};

// Parses as an expression input; checks the invariants and that a second parse is equal.
std::string exprShape(const char* text) try {
  // Held in a local because both parses and checkTree read the same text.
  std::u16string source = u16(text);
  auto tree = Parser::parseExpressionInput(source);
  // An empty result means that no invariant was broken. This runs before the shape is built, so a
  // tree with bad spans or parents is reported as such even when its shape would match.
  std::string problem = checkTree(tree.root(), source);
  // The prefix cannot occur in an expected shape, so the row is sure to fail and its output gives
  // the reason.
  if (!problem.empty()) return "invariant: " + problem;
  // Parses the same text again to get a tree built independently. Comparing a tree with itself
  // would prove little, since equality by address would pass as well.
  auto again = Parser::parseExpressionInput(source);
  // Equal trees must also have equal hash codes, so the two are tested together. The reverse is
  // not demanded: nothing here checks that different trees differ.
  if (!(tree.root() == again.root()) || tree->hashCode() != again->hashCode()) return "unequal reparse";
  return shape(&tree.root());
} catch (const ParserError& e) {
  // The handler belongs to the function's try block, so it catches a ParserError from either
  // parse. The locals of the body no longer exist here; the text can only come from the exception.
  // Returning it lets the other rows of the table run.
  return std::string("error: ") + e.what();
}

// Does for whole modules what exprShape does for expressions, with the same order of checks and
// the same texts for failures. A change to the checks in one of them belongs in the other too.
std::string moduleShape(const char* text) try {
  std::u16string source = u16(text);
  auto tree = Parser::parseModule(source);
  // The source is passed along with the tree so that the checks can be made against the text it
  // was parsed from.
  std::string problem = checkTree(tree.root(), source);
  if (!problem.empty()) return "invariant: " + problem;
  auto again = Parser::parseModule(source);
  if (!(tree.root() == again.root()) || tree->hashCode() != again->hashCode()) return "unequal reparse";
  return shape(&tree.root());
} catch (const ParserError& e) {
  return std::string("error: ") + e.what();
}

TEST(ParserTree, Expressions) {
  // Parentheses are ambiguous until their end: "(x)" is a parenthesized expression, and an arrow
  // after it turns the same text into a parameter list. For strings the shape shows the decoded
  // text. In a multi-line string the closing delimiter's indentation is removed from each line, so
  // `b` indented by four keeps two spaces under a two-space delimiter. Raw CR LF and CR both
  // become a line feed, while an escaped `\r` stays a carriage return. In a `#` string, `\n`
  // without the `#` remains two ordinary characters.
  const ShapeCase cases[] = {
      {"x", "x"},
      {"x()", "UnqualifiedAccessExpr(x ArgumentList)"},
      {"f(1, 2,)", "UnqualifiedAccessExpr(f ArgumentList(IntLiteralExpr[1] IntLiteralExpr[2]))"},
      {"0x1F_FF", "IntLiteralExpr[0x1F_FF]"},
      {"1_000", "IntLiteralExpr[1_000]"},
      {"1.5e-3", "FloatLiteralExpr[1.5e-3]"},
      {"true", "BoolLiteralExpr[true]"},
      {"null", "NullLiteralExpr"},
      {"this", "ThisExpr"},
      {"outer", "OuterExpr"},
      {"module", "ModuleExpr"},
      {"a.b", "QualifiedAccessExpr[.](a b _)"},
      {"a?.b(1)", "QualifiedAccessExpr[?.](a b ArgumentList(IntLiteralExpr[1]))"},
      {"a\n.b", "QualifiedAccessExpr[.](a b _)"},
      {"super.f(1)", "SuperAccessExpr(f ArgumentList(IntLiteralExpr[1]))"},
      {"super.f", "SuperAccessExpr(f _)"},
      {"super[k]", "SuperSubscriptExpr(k)"},
      {"xs[0]", "SubscriptExpr(xs IntLiteralExpr[0])"},
      {"x!!", "NonNullExpr(x)"},
      {"import(\"a.vyl\")", "ImportExpr(StringConstant['a.vyl'])"},
      {"import*(\"*.vyl\")", "ImportExpr[*](StringConstant['*.vyl'])"},
      {"read(\"env:X\")", "ReadExpr[read](SingleLineStringLiteralExpr(StringChars['env:X']))"},
      {"read*(g)", "ReadExpr[read*](g)"},
      {"read?(u + 1)", "ReadExpr[read?](BinaryOperatorExpr[+](u IntLiteralExpr[1]))"},
      {"throw(\"x\")", "ThrowExpr(SingleLineStringLiteralExpr(StringChars['x']))"},
      {"trace(x)", "TraceExpr(x)"},
      {"if (a) b else c.d", "IfExpr(a b QualifiedAccessExpr[.](c d _))"},
      {"let (x = 1) x + 1",
       "LetExpr(TypedIdentifier(x _) IntLiteralExpr[1] BinaryOperatorExpr[+](x IntLiteralExpr[1]))"},
      {"let (_ = 1) 2", "LetExpr(Underscore IntLiteralExpr[1] IntLiteralExpr[2])"},
      {"new Foo {}", "NewExpr(DeclaredType(QualifiedIdentifier(Foo) _) ObjectBody[0])"},
      {"new {}", "NewExpr(_ ObjectBody[0])"},
      {"new Foo {} {}",
       "AmendsExpr(NewExpr(DeclaredType(QualifiedIdentifier(Foo) _) ObjectBody[0]) ObjectBody[0])"},
      {"(foo) {}", "AmendsExpr(ParenthesizedExpr(foo) ObjectBody[0])"},
      {"(foo)\n{} {}", "AmendsExpr(AmendsExpr(ParenthesizedExpr(foo) ObjectBody[0]) ObjectBody[0])"},
      {"!a == b", "BinaryOperatorExpr[==](LogicalNotExpr(a) b)"},
      {"-2 ** 2", "BinaryOperatorExpr[**](UnaryMinusExpr(IntLiteralExpr[2]) IntLiteralExpr[2])"},
      {"-a.b", "UnaryMinusExpr(QualifiedAccessExpr[.](a b _))"},
      {"2 ** 3 ** 2",
       "BinaryOperatorExpr[**](IntLiteralExpr[2] BinaryOperatorExpr[**](IntLiteralExpr[3] IntLiteralExpr[2]))"},
      {"a ?? b ?? c", "BinaryOperatorExpr[??](a BinaryOperatorExpr[??](b c))"},
      {"a - b - c", "BinaryOperatorExpr[-](BinaryOperatorExpr[-](a b) c)"},
      {"a |> f |> g", "BinaryOperatorExpr[|>](BinaryOperatorExpr[|>](a f) g)"},
      {"a || b && c", "BinaryOperatorExpr[||](a BinaryOperatorExpr[&&](b c))"},
      {"a + b * c % d ~/ e / f",
       "BinaryOperatorExpr[+](a BinaryOperatorExpr[/](BinaryOperatorExpr[~/](BinaryOperatorExpr[%]("
       "BinaryOperatorExpr[*](b c) d) e) f))"},
      {"a < b != c >= d",
       "BinaryOperatorExpr[!=](BinaryOperatorExpr[<](a b) BinaryOperatorExpr[>=](c d))"},
      {"a\n+ b", "BinaryOperatorExpr[+](a b)"},
      // Line feeds inside a block comment are not line breaks between tokens.
      {"a /*\n*/ - b", "BinaryOperatorExpr[-](a b)"},
      {"f /*\n*/ (1)", "UnqualifiedAccessExpr(f ArgumentList(IntLiteralExpr[1]))"},
      {"x is String == true",
       "BinaryOperatorExpr[==](TypeCheckExpr(x DeclaredType(QualifiedIdentifier(String) _)) BoolLiteralExpr[true])"},
      {"a == b is String",
       "BinaryOperatorExpr[==](a TypeCheckExpr(b DeclaredType(QualifiedIdentifier(String) _)))"},
      {"x as List<Int>.length",
       "QualifiedAccessExpr[.](TypeCastExpr(x DeclaredType(QualifiedIdentifier(List) "
       "TypeArgumentList(DeclaredType(QualifiedIdentifier(Int) _)))) length _)"},
      {"x as Foo.bar", "TypeCastExpr(x DeclaredType(QualifiedIdentifier(Foo bar) _))"},
      {"(x)", "ParenthesizedExpr(x)"},
      {"(x + 1)", "ParenthesizedExpr(BinaryOperatorExpr[+](x IntLiteralExpr[1]))"},
      {"(x.y)", "ParenthesizedExpr(QualifiedAccessExpr[.](x y _))"},
      {"(1)", "ParenthesizedExpr(IntLiteralExpr[1])"},
      {"(x) -> x", "FunctionLiteralExpr(ParameterList(TypedIdentifier(x _)) x)"},
      {"(x, y) -> x", "FunctionLiteralExpr(ParameterList(TypedIdentifier(x _) TypedIdentifier(y _)) x)"},
      {"(x,) -> x", "FunctionLiteralExpr(ParameterList(TypedIdentifier(x _)) x)"},
      {"(x: Int) -> x",
       "FunctionLiteralExpr(ParameterList(TypedIdentifier(x TypeAnnotation(DeclaredType(QualifiedIdentifier(Int) _)))) x)"},
      {"(x: Int, _) -> x",
       "FunctionLiteralExpr(ParameterList(TypedIdentifier(x TypeAnnotation(DeclaredType(QualifiedIdentifier(Int) _))) Underscore) x)"},
      {"(_) -> 1", "FunctionLiteralExpr(ParameterList(Underscore) IntLiteralExpr[1])"},
      {"(_, y) -> y", "FunctionLiteralExpr(ParameterList(Underscore TypedIdentifier(y _)) y)"},
      {"() -> 1", "FunctionLiteralExpr(ParameterList IntLiteralExpr[1])"},
      {"\"\"", "SingleLineStringLiteralExpr"},
      {"\"\\(x)\"", "SingleLineStringLiteralExpr(StringInterpolation(x))"},
      {"\"a\\(x)b\"", "SingleLineStringLiteralExpr(StringChars['a'] StringInterpolation(x) StringChars['b'])"},
      {"\"a\\tb\\u{41}\"", "SingleLineStringLiteralExpr(StringChars['a\tbA'])"},
      {"#\"a\\#u{41}\\n\"\"#", "SingleLineStringLiteralExpr(StringChars['aA\\n\"'])"},
      {"\"\\(\"\\(1)\")\"",
       "SingleLineStringLiteralExpr(StringInterpolation(SingleLineStringLiteralExpr(StringInterpolation(IntLiteralExpr[1]))))"},
      {"\"\"\"\n  a\n\n    b\n  \"\"\"", "MultiLineStringLiteralExpr(StringChars['a\n\n  b'])"},
      {"\"\"\"\n\"\"\"", "MultiLineStringLiteralExpr(StringChars[''])"},
      {"\"\"\"\n  \"\"\"", "MultiLineStringLiteralExpr"},
      {"\"\"\"\n    abc \\\n    def\n    \"\"\"", "MultiLineStringLiteralExpr(StringChars['abc def'])"},
      {"\"\"\"\r\na\rb\\r\r\n\"\"\"", "MultiLineStringLiteralExpr(StringChars['a\nb\r'])"},
      {"\"\"\"\n\\(x)  y\n\\t\n\"\"\"",
       "MultiLineStringLiteralExpr(StringInterpolation(x) StringChars['  y\n\t'])"},
      {"\"\"\"\n  a\\(x)\n  \"\"\"", "MultiLineStringLiteralExpr(StringChars['a'] StringInterpolation(x))"},
  };
  // The comparison is non-fatal and adds the source to the output, since the shape alone may not
  // tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(exprShape(c.source), c.shape) << "source: " << c.source;
}

// Covers the members of object bodies and how the parser tells them apart. A name may begin a
// parameter, a property or an element, and what follows decides: "a, b -> a" declares two
// parameters, "a = 1" a property, and "x;" an element. A type does not settle it either: "a: Int
// -> a" is a parameter, "a: Int = 1" a property.
TEST(ParserTree, ObjectBodies) {
  // Members need no separator between them, so "a = 1 b = 2" is two properties; a semicolon or a
  // new line matters where the next token could continue the expression. "a = x - 1" is one
  // property holding a subtraction, but with the minus on the next line it becomes a property and
  // an element. A property or entry given by bodies instead of a value prints `_` in the value's
  // place, and several bodies in a row stay in one member: "a {} {}" has two.
  const ShapeCase cases[] = {
      {"new { a = 1 b { c = 2 } }",
       "NewExpr(_ ObjectBody[0](ObjectProperty(a _ IntLiteralExpr[1]) ObjectProperty(b _ _ "
       "ObjectBody[0](ObjectProperty(c _ IntLiteralExpr[2])))))"},
      {"new { a -> 1 }", "NewExpr(_ ObjectBody[1](TypedIdentifier(a _) ObjectElement(IntLiteralExpr[1])))"},
      {"new { a, b -> a }",
       "NewExpr(_ ObjectBody[2](TypedIdentifier(a _) TypedIdentifier(b _) ObjectElement(a)))"},
      {"new { _ -> 1 }", "NewExpr(_ ObjectBody[1](Underscore ObjectElement(IntLiteralExpr[1])))"},
      {"new { a: Int -> a }",
       "NewExpr(_ ObjectBody[1](TypedIdentifier(a TypeAnnotation(DeclaredType(QualifiedIdentifier(Int) _))) ObjectElement(a)))"},
      {"new { a: Int = 1 b = 2 }",
       "NewExpr(_ ObjectBody[0](ObjectProperty(a TypeAnnotation(DeclaredType(QualifiedIdentifier(Int) _)) "
       "IntLiteralExpr[1]) ObjectProperty(b _ IntLiteralExpr[2])))"},
      {"new { x; x.y; f(1) }",
       "NewExpr(_ ObjectBody[0](ObjectElement(x) ObjectElement(QualifiedAccessExpr[.](x y _)) "
       "ObjectElement(UnqualifiedAccessExpr(f ArgumentList(IntLiteralExpr[1])))))"},
      {"new { a {} {} }", "NewExpr(_ ObjectBody[0](ObjectProperty(a _ _ ObjectBody[0] ObjectBody[0])))"},
      {"new { b: Int = 1 }",
       "NewExpr(_ ObjectBody[0](ObjectProperty(b TypeAnnotation(DeclaredType(QualifiedIdentifier(Int) _)) IntLiteralExpr[1])))"},
      {"new { x = 1; local y = 2 hidden z: Int = 3 }",
       "NewExpr(_ ObjectBody[0](ObjectProperty(x _ IntLiteralExpr[1]) ObjectProperty(Modifier[LOCAL] y _ "
       "IntLiteralExpr[2]) ObjectProperty(Modifier[HIDDEN] z TypeAnnotation(DeclaredType(QualifiedIdentifier(Int) _)) IntLiteralExpr[3])))"},
      {"new { local function f<T>(a): T = a }",
       "NewExpr(_ ObjectBody[0](ObjectMethod(Modifier[LOCAL] Keyword f TypeParameterList(TypeParameter(T)) "
       "ParameterList(TypedIdentifier(a _)) TypeAnnotation(DeclaredType(QualifiedIdentifier(T) _)) a)))"},
      {"new { function f() = 1 }", "NewExpr(_ ObjectBody[0](ObjectMethod(Keyword f _ ParameterList _ IntLiteralExpr[1])))"},
      {"new { [\"k\"] = 1\n[k] {} }",
       "NewExpr(_ ObjectBody[0](ObjectEntry(SingleLineStringLiteralExpr(StringChars['k']) IntLiteralExpr[1]) "
       "ObjectEntry(k _ ObjectBody[0])))"},
      {"new { [[p]] = 1 [[q]] {} }",
       "NewExpr(_ ObjectBody[0](MemberPredicate(p IntLiteralExpr[1]) MemberPredicate(q _ ObjectBody[0])))"},
      {"new { ...a ...?b }", "NewExpr(_ ObjectBody[0](ObjectSpread[...](a) ObjectSpread[...?](b)))"},
      {"new { for (x in xs) { x } }",
       "NewExpr(_ ObjectBody[0](ForGenerator(TypedIdentifier(x _) _ xs ObjectBody[0](ObjectElement(x)))))"},
      {"new { for (k, v: Int in m) {} }",
       "NewExpr(_ ObjectBody[0](ForGenerator(TypedIdentifier(k _) TypedIdentifier(v TypeAnnotation(DeclaredType("
       "QualifiedIdentifier(Int) _))) m ObjectBody[0])))"},
      {"new { for (_, v in m) {} }",
       "NewExpr(_ ObjectBody[0](ForGenerator(Underscore TypedIdentifier(v _) m ObjectBody[0])))"},
      {"new { when (c) { 1 } else { 2 } when (d) {} }",
       "NewExpr(_ ObjectBody[0](WhenGenerator(c ObjectBody[0](ObjectElement(IntLiteralExpr[1])) "
       "ObjectBody[0](ObjectElement(IntLiteralExpr[2]))) WhenGenerator(d ObjectBody[0] _)))"},
      // New-line rules inside bodies: "[", "(" and "-" on a new line start the next member.
      {"new { a = x\n[k] = 1 }",
       "NewExpr(_ ObjectBody[0](ObjectProperty(a _ x) ObjectEntry(k IntLiteralExpr[1])))"},
      {"new { a = x\n-1 }",
       "NewExpr(_ ObjectBody[0](ObjectProperty(a _ x) ObjectElement(UnaryMinusExpr(IntLiteralExpr[1]))))"},
      {"new { f\n(1) }",
       "NewExpr(_ ObjectBody[0](ObjectElement(f) ObjectElement(ParenthesizedExpr(IntLiteralExpr[1]))))"},
      {"new { a = x; [k] = 1 }",
       "NewExpr(_ ObjectBody[0](ObjectProperty(a _ x) ObjectEntry(k IntLiteralExpr[1])))"},
      {"new { a = x - 1 }", "NewExpr(_ ObjectBody[0](ObjectProperty(a _ BinaryOperatorExpr[-](x IntLiteralExpr[1]))))"},
  };
  // These rows are expression inputs, each a `new` without a type, so the body under test appears
  // after the `_` that stands for the missing type.
  for (const auto& c : cases) EXPECT_EQ(exprShape(c.source), c.shape) << "source: " << c.source;
}

// Pins down how type operators combine. `?` binds tighter than `|`, so "A? | B" is a union whose
// first member is nullable. A function's return type takes in all that follows the arrow: "(A) ->
// B?" returns a nullable type and "(A) -> B | C" returns a union. Making the function itself
// nullable takes parentheses, as in "((A) -> B)?", and these stay in the tree as a
// ParenthesizedType.
TEST(ParserTree, Types) {
  // Suffixes apply from left to right, so their order changes the tree: "Int(isPositive)?" is a
  // nullable constrained type, while "Int?(isPositive)" constrains a nullable one. A FunctionType
  // prints its parameters first and the return type last, which is why "() -> A" has a single
  // child. Trailing commas are accepted in parameter, argument and constraint lists and add no
  // child.
  const ShapeCase cases[] = {
      {"x is *A | B", "TypeCheckExpr(x UnionType[0](DeclaredType(QualifiedIdentifier(A) _) DeclaredType(QualifiedIdentifier(B) _)))"},
      {"x is A | *B | C",
       "TypeCheckExpr(x UnionType[1](DeclaredType(QualifiedIdentifier(A) _) DeclaredType(QualifiedIdentifier(B) _) "
       "DeclaredType(QualifiedIdentifier(C) _)))"},
      {"x is A? | B",
       "TypeCheckExpr(x UnionType[-1](NullableType(DeclaredType(QualifiedIdentifier(A) _)) DeclaredType(QualifiedIdentifier(B) _)))"},
      {"x is (A | B)?",
       "TypeCheckExpr(x NullableType(ParenthesizedType(UnionType[-1](DeclaredType(QualifiedIdentifier(A) _) "
       "DeclaredType(QualifiedIdentifier(B) _)))))"},
      {"x is (A) -> B?",
       "TypeCheckExpr(x FunctionType(DeclaredType(QualifiedIdentifier(A) _) NullableType(DeclaredType(QualifiedIdentifier(B) _))))"},
      {"x is ((A) -> B)?",
       "TypeCheckExpr(x NullableType(ParenthesizedType(FunctionType(DeclaredType(QualifiedIdentifier(A) _) "
       "DeclaredType(QualifiedIdentifier(B) _)))))"},
      {"x is (A) -> B | C",
       "TypeCheckExpr(x FunctionType(DeclaredType(QualifiedIdentifier(A) _) UnionType[-1](DeclaredType(QualifiedIdentifier(B) _) "
       "DeclaredType(QualifiedIdentifier(C) _))))"},
      {"x is A | (B) -> C | D",
       "TypeCheckExpr(x UnionType[-1](DeclaredType(QualifiedIdentifier(A) _) FunctionType(DeclaredType(QualifiedIdentifier(B) _) "
       "UnionType[-1](DeclaredType(QualifiedIdentifier(C) _) DeclaredType(QualifiedIdentifier(D) _)))))"},
      {"x is () -> A", "TypeCheckExpr(x FunctionType(DeclaredType(QualifiedIdentifier(A) _)))"},
      {"x is (A, B,) -> C",
       "TypeCheckExpr(x FunctionType(DeclaredType(QualifiedIdentifier(A) _) DeclaredType(QualifiedIdentifier(B) _) "
       "DeclaredType(QualifiedIdentifier(C) _)))"},
      {"x is (A)", "TypeCheckExpr(x ParenthesizedType(DeclaredType(QualifiedIdentifier(A) _)))"},
      {"x is String(isEmpty)",
       "TypeCheckExpr(x ConstrainedType(DeclaredType(QualifiedIdentifier(String) _) isEmpty))"},
      {"x is String(a, b,)",
       "TypeCheckExpr(x ConstrainedType(DeclaredType(QualifiedIdentifier(String) _) a b))"},
      {"x is Int(isPositive)?",
       "TypeCheckExpr(x NullableType(ConstrainedType(DeclaredType(QualifiedIdentifier(Int) _) isPositive)))"},
      {"x is Int?(isPositive)",
       "TypeCheckExpr(x ConstrainedType(NullableType(DeclaredType(QualifiedIdentifier(Int) _)) isPositive))"},
      {"x is Map<String, Int,>",
       "TypeCheckExpr(x DeclaredType(QualifiedIdentifier(Map) TypeArgumentList(DeclaredType(QualifiedIdentifier(String) _) "
       "DeclaredType(QualifiedIdentifier(Int) _))))"},
      {"x is Foo.Bar<Int>",
       "TypeCheckExpr(x DeclaredType(QualifiedIdentifier(Foo Bar) TypeArgumentList(DeclaredType(QualifiedIdentifier(Int) _))))"},
      {"x is \"a\" | \"b\"",
       "TypeCheckExpr(x UnionType[-1](StringConstantType(StringConstant['a']) StringConstantType(StringConstant['b'])))"},
      {"x is unknown", "TypeCheckExpr(x UnknownType)"},
      {"x is nothing", "TypeCheckExpr(x NothingType)"},
      {"x is module", "TypeCheckExpr(x ModuleType)"},
  };
  // Each type is wrapped in "x is", because the entry point used by exprShape takes an expression
  // and not a bare type.
  for (const auto& c : cases) EXPECT_EQ(exprShape(c.source), c.shape) << "source: " << c.source;
  // A constraint "(" on a new line is not the type's: the expression input then fails there.
  EXPECT_THROW(Parser::parseExpressionInput(u"x is String\n(isEmpty)"), ParserError);
}

// The first child of a Module is its declaration, or `_` when the source has none, as with an
// empty text or one that holds just comments. An `amends` clause alone is enough to create a
// ModuleDecl, whose other parts then print as `_`.
TEST(ParserTree, Modules) {
  // Doc comments interrupted by an ordinary comment line still form one DocComment, and a blank
  // line between the comment and its member does not detach it. Annotations come before modifiers,
  // and a repeated modifier is kept twice, as "local local x = 1" shows. Bodies are optional for
  // `external function f()` and for "class A", which leave `_` in their place. Backticks around an
  // identifier stay part of its printed text.
  const ShapeCase cases[] = {
      {"", "Module(_)"},
      {"// only\n;;/* comments */", "Module(_)"},
      {"#!/usr/bin/env vyl\n", "Module(_)"},
      {"amends \"base.vyl\"", "Module(ModuleDecl(_ _ _ ExtendsOrAmendsClause[amends](StringConstant['base.vyl'])))"},
      {"/// doc\n@Ann { x = 1 }\nopen module a.`b` extends \"c.vyl\"\nimport \"d.vyl\" as d\nimport* \"*.vyl\"\nx = 1",
       "Module(ModuleDecl(DocComment Annotation(DeclaredType(QualifiedIdentifier(Ann) _) ObjectBody[0](ObjectProperty(x _ "
       "IntLiteralExpr[1]))) Modifier[OPEN] Keyword QualifiedIdentifier(a `b`) ExtendsOrAmendsClause[extends](StringConstant['c.vyl'])) "
       "ImportClause(StringConstant['d.vyl'] d) ImportClause[*](StringConstant['*.vyl'] _) ClassProperty(_ x _ IntLiteralExpr[1]))"},
      {"x: Int", "Module(_ ClassProperty(_ x TypeAnnotation(DeclaredType(QualifiedIdentifier(Int) _)) _))"},
      {"x {} {}", "Module(_ ClassProperty(_ x _ _ ObjectBody[0] ObjectBody[0]))"},
      {"local local x = 1", "Module(_ ClassProperty(_ Modifier[LOCAL] Modifier[LOCAL] x _ IntLiteralExpr[1]))"},
      {"@A @B local x = 1",
       "Module(_ ClassProperty(_ Annotation(DeclaredType(QualifiedIdentifier(A) _) _) Annotation(DeclaredType(QualifiedIdentifier(B) _) _) "
       "Modifier[LOCAL] x _ IntLiteralExpr[1]))"},
      {"function f(a: Int, b): String = a",
       "Module(_ ClassMethod(_ f _ ParameterList(TypedIdentifier(a TypeAnnotation(DeclaredType(QualifiedIdentifier(Int) _))) "
       "TypedIdentifier(b _)) TypeAnnotation(DeclaredType(QualifiedIdentifier(String) _)) a))"},
      {"external function f()", "Module(_ ClassMethod(_ Modifier[EXTERNAL] f _ ParameterList _ _))"},
      {"abstract class A<in T, out U, V> extends B<T> { x: T function f() = 1 }",
       "Module(_ Class(_ Modifier[ABSTRACT] Keyword A TypeParameterList(TypeParameter[in](T) TypeParameter[out](U) "
       "TypeParameter(V)) DeclaredType(QualifiedIdentifier(B) TypeArgumentList(DeclaredType(QualifiedIdentifier(T) _))) "
       "ClassBody(ClassProperty(_ x TypeAnnotation(DeclaredType(QualifiedIdentifier(T) _)) _) ClassMethod(_ f _ ParameterList _ "
       "IntLiteralExpr[1]))))"},
      {"class A", "Module(_ Class(_ Keyword A _ _ _))"},
      {"typealias T<X> = List<X>",
       "Module(_ TypeAlias(_ Keyword T TypeParameterList(TypeParameter(X)) DeclaredType(QualifiedIdentifier(List) "
       "TypeArgumentList(DeclaredType(QualifiedIdentifier(X) _)))))"},
      {"/// a\n// plain\n/// b\nx = 1", "Module(_ ClassProperty(DocComment x _ IntLiteralExpr[1]))"},
      {"/// a\n\nx = 1", "Module(_ ClassProperty(DocComment x _ IntLiteralExpr[1]))"},
      {"x = 1 y = 2; z = 3", "Module(_ ClassProperty(_ x _ IntLiteralExpr[1]) ClassProperty(_ y _ IntLiteralExpr[2]) "
                             "ClassProperty(_ z _ IntLiteralExpr[3]))"},
  };
  // Uses moduleShape, so these sources are also checked for invariants and for an equal second
  // parse.
  for (const auto& c : cases) EXPECT_EQ(moduleShape(c.source), c.shape) << "source: " << c.source;
}

// A REPL input is a flat mix of imports, declarations and expressions in source order. What
// follows a name decides its kind: in "x = 1 x" the first `x` becomes a property and the second an
// expression. Unlike Module, ReplInput prints no `_` for a missing module declaration, so an empty
// input has no children at all.
TEST(ParserTree, ReplInput) {
  struct ReplCase {
    const char* source;
    const char* shape;
  };
  // "1 2" yields two expressions here, though the expression entry point rejects the same text.
  // Declarations may follow expressions freely, as the row with a class, a method and a typealias
  // shows.
  const ReplCase cases[] = {
      {"", "ReplInput"},
      {"// c\n;", "ReplInput"},
      {"x = 1 x", "ReplInput(ClassProperty(_ x _ IntLiteralExpr[1]) x)"},
      {"local x = 1", "ReplInput(ClassProperty(_ Modifier[LOCAL] x _ IntLiteralExpr[1]))"},
      {"import \"a.vyl\"", "ReplInput(ImportClause(StringConstant['a.vyl'] _))"},
      {"amends \"a.vyl\" x = 1",
       "ReplInput(ModuleDecl(_ _ _ ExtendsOrAmendsClause[amends](StringConstant['a.vyl'])) ClassProperty(_ x _ IntLiteralExpr[1]))"},
      {"f(1)", "ReplInput(UnqualifiedAccessExpr(f ArgumentList(IntLiteralExpr[1])))"},
      {"x { y = 1 } x: Int", "ReplInput(ClassProperty(_ x _ _ ObjectBody[0](ObjectProperty(y _ IntLiteralExpr[1]))) "
                             "ClassProperty(_ x TypeAnnotation(DeclaredType(QualifiedIdentifier(Int) _)) _))"},
      {"1 2 class A function f() = 1 typealias T = A",
       "ReplInput(IntLiteralExpr[1] IntLiteralExpr[2] Class(_ Keyword A _ _ _) ClassMethod(_ f _ ParameterList _ IntLiteralExpr[1]) "
       "TypeAlias(_ Keyword T _ DeclaredType(QualifiedIdentifier(A) _)))"},
  };
  for (const auto& c : cases) {
    std::u16string source = u16(c.source);
    // Called without a handler, so a ParserError would leave the loop and fail the test as a whole
    // instead of one row.
    auto tree = Parser::parseReplInput(source);
    // Compared with an empty string, so a broken invariant appears in the failure output as
    // checkTree words it.
    EXPECT_EQ(checkTree(tree.root(), source), "") << c.source;
    EXPECT_EQ(shape(&tree.root()), c.shape) << "source: " << c.source;
  }
  // With nothing to cover, the span is empty and sits at the start of the text.
  auto tree = Parser::parseReplInput(u"");
  EXPECT_EQ(tree->span(), Span(0, 0));
  auto two = Parser::parseReplInput(u" x = 1 y ");
  // The span runs from the first token to the last and leaves out the outer spaces: `x` is at 1
  // and `y` at 7, so the length is 7 although the text has 9 characters.
  EXPECT_EQ(two->span(), Span(1, 7));
}

}  // namespace
}  // namespace vyl::parser
