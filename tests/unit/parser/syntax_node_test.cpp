// Syntax nodes: text forms, equality and hashing rules, accessors and header spans, visitor.
#include <gtest/gtest.h>

#include "parser/parser.h"
#include "parser/syntax/parser_visitor.h"
#include "tree_printer.h"

namespace vyl::parser {
namespace {

using namespace syntax;
using testing::u16;

// Parses short inputs and checks what the resulting syntax trees report: text, equality, hash
// codes, spans, accessors and the fold made by a visitor. Spans are offsets into the exact input,
// so changing a character in a source string shifts the numbers expected after it. Nodes are
// reached through references and raw pointers taken from a tree, and the tests keep that tree in a
// local for as long as they use them. One test builds nodes directly in an arena to reach
// constructor checks without the parser.
const Expr& exprOf(const SyntaxTree<Module>& tree, size_t member = 0) {
  return *tree->getProperties().at(member)->getExpr();
}

TEST(SyntaxNode, TextForms) {
  // Offsets in the parsed text: a is at 4, + at 6, the opening quote at 8 and the closing quote at
  // 14. The literal therefore has length 7 with its quotes, and the whole sum runs from 4 to 14,
  // length 11.
  std::u16string source = u"x = a + \"s\\(b)\"";
  auto tree = Parser::parseModule(source);
  // The cast is unchecked and relies on the source parsing to a sum at the top level.
  const auto& plus = static_cast<const Expr::BinaryOperatorExpr&>(exprOf(tree));
  EXPECT_EQ(plus.toString(),
            "BinaryOp{children=[UnqualifiedAccessExpr{span=Span[charIndex=4, length=1], "
            "children=[Identifier{value='a', span=Span[charIndex=4, length=1]}, null]}, "
            "SingleLineStringLiteralExpr{span=Span[charIndex=8, length=7], children=[StringChars{string='s', "
            "span=Span[charIndex=9, length=1]}, StringInterpolation{span=Span[charIndex=10, length=4], "
            "children=[UnqualifiedAccessExpr{span=Span[charIndex=12, length=1], children=[Identifier{value='b', "
            "span=Span[charIndex=12, length=1]}, null]}]}]}], op=PLUS, span=Span[charIndex=4, length=11]}");

  // The four lines start at offsets 0, 20, 37 and 61, which anchor the spans expected below.
  auto decl = Parser::parseModule(u"module m amends \"b\"\nimport* \"a\" as x\nlocal y: *\"p\" | \"q\" = 1\n"
                                  u"class C<in T>");
  EXPECT_EQ(decl->getDecl()->getExtendsOrAmendsDecl()->toString(),
            "ExtendsOrAmendsClause{type=AMENDS, span=Span[charIndex=9, length=10], "
            "children=[StringConstant{string='b', span=Span[charIndex=16, length=3]}]}");
  EXPECT_EQ(decl->getImports().at(0)->toString(),
            "Import{isGlob=true, span=Span[charIndex=20, length=16], children=[StringConstant{string='a', "
            "span=Span[charIndex=28, length=3]}, Identifier{value='x', span=Span[charIndex=35, length=1]}]}");
  const ClassProperty* y = decl->getProperties().at(0);
  EXPECT_EQ(y->getModifiers()[0]->toString(), "Modifier{value=LOCAL, span=Span[charIndex=37, length=5]}");
  // The union starts at its default marker, offset 46, while the member it marks starts at 47. It
  // ends with the second string at 55, giving length 10.
  EXPECT_EQ(y->getTypeAnnotation()->getType()->toString(),
            "UnionType{defaultIndex=0, span=Span[charIndex=46, length=10], children=[StringConstantType{"
            "span=Span[charIndex=47, length=3], children=[StringConstant{string='p', span=Span[charIndex=47, "
            "length=3]}]}, StringConstantType{span=Span[charIndex=53, length=3], children=[StringConstant{"
            "string='q', span=Span[charIndex=53, length=3]}]}]}");
  const Class* c = decl->getClasses().at(0);
  EXPECT_EQ(c->getTypeParameterList()->getParameters()[0]->toString(),
            "TypeParameter{variance=IN, children=[Identifier{value='T', span=Span[charIndex=72, length=1]}], "
            "span=Span[charIndex=69, length=4]}");
  // The class keyword is a child in its own right, so code that indexes children() must count it
  // as well.
  EXPECT_EQ(c->children()[1]->toString(), "Keyword{span=Span[charIndex=61, length=5], children=[]}");
  // An absent optional part keeps its place as a null child. Later children do not move up, so a
  // walk over children() must expect null.
  EXPECT_EQ(decl->getDecl()->children()[0], nullptr);

  // The spread begins with its dots at 6 and ends with x at 10, so the four characters of the
  // nullable marker count towards its length of 5.
  auto spread = Parser::parseExpressionInput(u"new { ...?x }");
  const auto& body = *static_cast<const Expr::NewExpr&>(spread.root()).getBody();
  EXPECT_EQ(body.getMembers()[0]->toString(),
            "ObjectSpread{isNullable=true, span=Span[charIndex=6, length=5], children=[UnqualifiedAccessExpr{"
            "span=Span[charIndex=10, length=1], children=[Identifier{value='x', span=Span[charIndex=10, "
            "length=1]}, null]}]}");

}

TEST(SyntaxNode, EqualityAndHashing) {
  // The same construct at another offset differs (spans), while value fields the rules leave
  // out do not count.
  auto a = Parser::parseExpressionInput(u"import(\"a\")");
  auto b = Parser::parseExpressionInput(u"import*(\"a\")");
  EXPECT_FALSE(a.root() == b.root());  // the keyword makes the span one longer
  // Both inputs are 12 characters long, so the roots cover equal spans and the difference must
  // come from below. The string constants are ab at offset 7 and a at offset 8.
  auto g1 = Parser::parseExpressionInput(u"import(\"ab\")");
  auto g2 = Parser::parseExpressionInput(u"import*(\"a\")");
  // Same spans; the string constants differ in text, so not equal.
  EXPECT_FALSE(g1.root() == g2.root());

  // Two separate parses give distinct node objects, so this holds only if equality compares
  // structure rather than addresses. Equal trees must also hash alike to work as keys.
  auto i1 = Parser::parseModule(u"import \"a\"");
  auto i2 = Parser::parseModule(u"import \"a\"");
  EXPECT_TRUE(i1.root() == i2.root());
  EXPECT_EQ(i1->hashCode(), i2->hashCode());

  // Union default index and spread nullability take part in equality.
  auto u1 = Parser::parseExpressionInput(u"x is *A | B");
  // Moving the star from A to B changes the default member, yet both unions start at offset 5 and
  // are 6 characters long.
  auto u2 = Parser::parseExpressionInput(u"x is A | *B");
  const Node* t1 = static_cast<const Expr::TypeCheckExpr&>(u1.root()).getType();
  const Node* t2 = static_cast<const Expr::TypeCheckExpr&>(u2.root()).getType();
  EXPECT_EQ(t1->span().length, t2->span().length);
  EXPECT_FALSE(*t1 == *t2);

  // Booleans and numbers are value fields left out of equality.
  auto t = Parser::parseExpressionInput(u"true");
  auto f = Parser::parseExpressionInput(u"null");
  EXPECT_FALSE(t.root() == f.root());  // different classes
  // Both literals have the same class and the span 0 to 2, which is enough for them to be equal.
  // Equality of nodes therefore does not mean that two expressions have the same value.
  auto n1 = Parser::parseExpressionInput(u"12");
  auto n2 = Parser::parseExpressionInput(u"34");
  EXPECT_TRUE(n1.root() == n2.root());
  auto b1 = Parser::parseExpressionInput(u"true");
  // The word is cut to four letters to match the length of true, so the spans agree and the class
  // decides.
  auto b2 = Parser::parseExpressionInput(u"fals");  // an identifier: another class
  EXPECT_FALSE(b1.root() == b2.root());

  // Identifiers compare their text.
  auto x = Parser::parseExpressionInput(u"x");
  auto y = Parser::parseExpressionInput(u"y");
  EXPECT_FALSE(x.root() == y.root());
  // Both names have the span of offset 0 and length 1, so the hash must take in the identifier's
  // text to tell them apart.
  EXPECT_NE(x->hashCode(), y->hashCode());

  // Hash of a leaf: 31 * (31 + span hash) + 1 (the empty list).
  auto leaf = Parser::parseExpressionInput(u"  this");
  EXPECT_EQ(leaf->hashCode(), 31 * (31 + Span(2, 4).hashCode()) + 1);
}

TEST(SyntaxNode, AccessorsAndHeaderSpans) {
  std::u16string source =
      u"/// doc\n@A\nopen module a.`b c`\nimport \"i\"\n"
      u"class K\n"
      u"abstract class L<T> extends M { function f(): Int }\n"
      u"typealias N<X> = X\n"
      u"/// p\nlocal p {} {}\n"
      u"function g(x) = x\n"
      u"hidden function h(): Int = 1\n";
  auto tree = Parser::parseModule(source);
  const Module& m = tree.root();
  // Cuts a span out of the same string that was parsed, so the expectations can be read as source
  // text instead of offsets.
  auto text = [&](Span s) { return toUtf8(source.substr(s.charIndex, s.length)); };

  const ModuleDecl* decl = m.getDecl();
  ASSERT_NE(decl, nullptr);
  EXPECT_NE(decl->getDocComment(), nullptr);
  EXPECT_EQ(decl->getAnnotations().size(), 1u);
  EXPECT_EQ(decl->getModifiers().size(), 1u);
  // The name's text drops the backticks, while the spans checked next keep them because they refer
  // to the raw source.
  EXPECT_EQ(decl->getName()->text(), u"a.b c");
  // A header starts at the modifiers, after the doc comment and annotations. The full span checked
  // next starts at the doc comment.
  EXPECT_EQ(text(decl->headerSpan()), "open module a.`b c`");
  EXPECT_EQ(text(decl->span()), "/// doc\n@A\nopen module a.`b c`");
  EXPECT_EQ(decl->getDocComment()->text(source), u"/// doc\n");

  // The counts are asserted, not just expected, because the lines below index into these lists and
  // would run past the end if an element were missing.
  ASSERT_EQ(m.getImports().size(), 1u);
  ASSERT_EQ(m.getClasses().size(), 2u);
  EXPECT_EQ(text(m.getClasses()[0]->getHeaderSpan()), "class K");
  // A class header takes in modifiers, type parameters and the supertype, and stops before the
  // body.
  EXPECT_EQ(text(m.getClasses()[1]->getHeaderSpan()), "abstract class L<T> extends M");
  const ClassBody* body = m.getClasses()[1]->getBody();
  EXPECT_EQ(body->getMethods().size(), 1u);
  EXPECT_EQ(text(body->getMethods()[0]->getHeaderSpan()), "function f(): Int");
  // A method declared without a body has a null expression, so callers must test for it.
  EXPECT_EQ(body->getMethods()[0]->getExpr(), nullptr);
  ASSERT_EQ(m.getTypeAliases().size(), 1u);
  // The alias header ends before the equals sign, leaving out the aliased type.
  EXPECT_EQ(text(m.getTypeAliases()[0]->getHeaderSpan()), "typealias N<X>");
  ASSERT_EQ(m.getProperties().size(), 1u);
  const ClassProperty* p = m.getProperties()[0];
  // A property may be given as several object bodies in a row. In that form it has neither a type
  // annotation nor an expression, as the two checks below confirm.
  EXPECT_EQ(p->getBodyList().size(), 2u);
  EXPECT_EQ(p->getTypeAnnotation(), nullptr);
  EXPECT_EQ(p->getExpr(), nullptr);
  EXPECT_EQ(text(p->span()), "/// p\nlocal p {} {}");
  // The module's list holds g and h. The method f belongs to the body of L and is not counted
  // here.
  ASSERT_EQ(m.getMethods().size(), 2u);
  EXPECT_EQ(text(m.getMethods()[0]->getHeaderSpan()), "function g(x)");
  // With a return type present the header runs to its end; without one, as in g, it stops at the
  // closing parenthesis.
  EXPECT_EQ(text(m.getMethods()[1]->getHeaderSpan()), "hidden function h(): Int");

  // A module of an empty text has one empty slot.
  auto empty = Parser::parseModule(u"");
  EXPECT_EQ(empty->children().size(), 1u);
  EXPECT_EQ(empty->getDecl(), nullptr);
  EXPECT_TRUE(empty->getImports().empty());
  EXPECT_TRUE(empty->getClasses().empty());
  // A module with only a declaration has no imports; imports stop at the first member.
  auto onlyDecl = Parser::parseModule(u"module x");
  EXPECT_TRUE(onlyDecl->getImports().empty());

  // Object method header span; object property modifiers.
  std::u16string objSource = u"new { local function f(a): Int = a  function g() = 1 }";
  auto obj = Parser::parseExpressionInput(objSource);
  auto members = static_cast<const Expr::NewExpr&>(obj.root()).getBody()->getMembers();
  const auto* f = members[0]->as<ObjectMember::ObjectMethod>();
  ASSERT_NE(f, nullptr);
  // The header stops before the equals sign, as it does for class methods, and includes the local
  // modifier.
  EXPECT_EQ(toUtf8(objSource.substr(f->headerSpan().charIndex, f->headerSpan().length)),
            "local function f(a): Int");
  const auto* g = members[1]->as<ObjectMember::ObjectMethod>();
  EXPECT_EQ(toUtf8(objSource.substr(g->headerSpan().charIndex, g->headerSpan().length)), "function g()");
  EXPECT_EQ(f->getModifierCount(), 1);
  EXPECT_EQ(f->getIdentifier()->getValue(), u"f");

  EXPECT_EQ(Identifier::removeBackticks(u"`a b`"), u"a b");
  EXPECT_EQ(Identifier::removeBackticks(u"ab"), u"ab");
  EXPECT_EQ(Identifier::removeBackticks(u""), u"");
  // A pair of backticks with nothing between them gives an empty name, and the empty input above
  // must not be indexed for a first character.
  EXPECT_EQ(Identifier::removeBackticks(u"``"), u"");
}

TEST(SyntaxNode, TextReadsTheSpanAndDocCommentLines) {
  std::u16string source = u"/// one\n/// two\n// between\n/// three\nx = 1";
  auto tree = Parser::parseModule(source);
  const DocComment* doc = tree->getProperties()[0]->getDocComment();
  ASSERT_NE(doc, nullptr);
  // The plain comment between the doc lines does not end the doc comment, but it gets no span. The
  // three spans are therefore not adjacent in the source.
  EXPECT_EQ(doc->getSpans().size(), 3u);
  EXPECT_EQ(doc->text(source), u"/// one\n/// two\n/// three\n");
  // Reading through the base type must give the same joined lines. Cutting one range from the
  // first doc line to the last would bring in the plain comment.
  EXPECT_EQ(static_cast<const Node*>(doc)->text(source), u"/// one\n/// two\n/// three\n");
  EXPECT_EQ(tree->getProperties()[0]->getExpr()->text(source), u"1");
}

TEST(SyntaxNode, ConstructionRejectsEmptyRequiredSlots) {
  Arena arena;
  auto* one = arena.make<Expr::IntLiteralExpr>(u"1", Span(0, 1));
  // The third operand is a required child, so a null there throws while the node is being built
  // instead of surfacing later in a tree walk.
  EXPECT_THROW(arena.make<Expr::IfExpr>(one, one, nullptr, Span(0, 1)), std::logic_error);
  // The second argument of this node is optional, and null is its normal value when absent.
  EXPECT_NO_THROW(arena.make<Expr::SuperAccessExpr>(arena.make<Identifier>(u"x", Span(0, 1)), nullptr, Span(0, 1)));
}

// The import pre-scan's way of using the visitor: a list result folded over the whole module.
class ImportLister : public BaseParserVisitor<std::vector<std::u16string>> {
 public:
  using Result = std::vector<std::u16string>;
  // The result for nodes that add nothing to the list; an empty list leaves the fold unchanged.
  Result defaultResult() override { return {}; }
  // Appends b after a, so entries keep the order in which the nodes were visited. With nothing
  // gathered so far, b is the whole result.
  Result aggregateResult(Result a, Result b) override {
    if (a.empty()) return b;
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // Returns without visiting the children, which ends the walk of this subtree with one entry.
  Result visitImportClause(const ImportClause& node) override {
    return {u"import " + std::u16string(node.getImportStr()->getString())};
  }
  Result visitExtendsOrAmendsClause(const ExtendsOrAmendsClause& node) override {
    return {u"amends " + std::u16string(node.getUrl()->getString())};
  }
  Result visitImportExpr(const Expr::ImportExpr& node) override {
    return {u"import() " + std::u16string(node.getImportStr()->getString())};
  }
  // The operand is not visited, so an import nested inside a read would not be listed.
  Result visitReadExpr(const Expr::ReadExpr& node) override { return {u"read"}; }
};

TEST(SyntaxNode, VisitorFoldsOverTheWholeTree) {
  auto tree = Parser::parseModule(
      u"amends \"base\"\nimport \"a\"\nx = new { y = import(\"b\")\n[read(\"c\")] = 1 }\n"
      u"class C { z = \"\\(import(\"d\"))\" }");
  ImportLister lister;
  auto found = tree->accept(lister);
  // The order is that of the source. The last entry sits in a string interpolation inside a class
  // property, which shows that the walk reaches expressions at that depth.
  std::vector<std::u16string> expected = {u"amends base", u"import a", u"import() b", u"read",
                                          u"import() d"};
  EXPECT_EQ(found, expected);

  // A visitor without a result walks every node once.
  struct Counter : BaseParserVisitor<void> {
    int identifiers = 0;
    // Overriding this one method is enough, because the inherited visits carry the walk down to
    // the identifiers.
    void visitIdentifier(const Identifier&) override { ++identifiers; }
  } counter;
  tree->accept(counter);
  EXPECT_EQ(counter.identifiers, 4);  // x, y, C, z
}

}  // namespace
}  // namespace vyl::parser
