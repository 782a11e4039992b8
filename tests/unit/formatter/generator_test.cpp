// Format node widths and the layout generator's fits-or-breaks decisions.
#include <gtest/gtest.h>

#include "formatter/format_node.h"
#include "formatter/generator.h"
#include "parser/source_text.h"

namespace vyl::formatter {
namespace {

std::string layOut(const FormatNode* node, int32_t startColumn = 0) {
  std::u16string out;
  Generator generator(out);
  FormatArena arena;
  if (startColumn > 0) generator.node(arena.ownedText(std::u16string(startColumn, u'.')), Generator::Wrap::DETECT);
  generator.node(node, Generator::Wrap::DETECT);
  return parser::toUtf8(out.substr(startColumn));
}

TEST(FormatNodeTest, Widths) {
  FormatArena a;
  std::vector<bool> none;
  std::vector<bool> five(6, false);
  five[5] = true;
  EXPECT_EQ(a.nodes({})->width(none), 0);
  EXPECT_EQ(a.text(u"")->width(none), 0);
  EXPECT_EQ(a.text(u"a\U0001F600")->width(none), 3);  // two units for the emoji
  EXPECT_EQ(a.text(u"a\nb")->width(none), 3);
  const FormatNode* comma = a.ifWrap(5, a.text(u","), a.empty());
  EXPECT_EQ(comma->width(five), 1);
  EXPECT_EQ(comma->width(none), 0);
  EXPECT_EQ(a.group(0, {a.forceLine(), a.text(u"x")})->width(none), 101);
  EXPECT_EQ(*a.group(1, {a.line()}), *a.group(1, {a.line()}));
  EXPECT_EQ(a.group(1, {a.line()})->hash(), a.group(1, {a.line()})->hash());
  EXPECT_FALSE(*a.group(1, {a.line()}) == *a.group(2, {a.line()}));
}

TEST(GeneratorTest, GroupsBreakOnlyWhenTheyDoNotFit) {
  FormatArena a;
  const FormatNode* ab = a.group(0, {a.text(u"a"), a.spaceOrLine(), a.text(u"b")});
  EXPECT_EQ(layOut(ab), "a b");
  EXPECT_EQ(layOut(ab, 98), "a\nb");
  std::u16string hundred(100, u'x');
  EXPECT_EQ(layOut(a.group(1, {a.text(hundred)})), parser::toUtf8(hundred));
  // A group of width 100 one column in is broken, so its IfWrap takes the broken branch.
  const FormatNode* wrapped =
      a.nodes({a.group(2, {a.line(), a.ownedText(std::u16string(100, u'y'))}), a.ifWrap(2, a.text(u","), a.empty())});
  EXPECT_EQ(layOut(wrapped, 1), "\n" + std::string(100, 'y') + ",");
  EXPECT_EQ(layOut(a.nodes({a.group(3, {a.text(u"z")}), a.ifWrap(3, a.text(u","), a.empty())})), "z");
}

// A group whose width depends on the layout (an IfWrap below it) is measured only as far as the
// rest of the line: the fits-or-breaks decision at the edge is the one the whole width gives.
TEST(GeneratorTest, LayoutDependentWidthsDecideAtTheLineEnd) {
  FormatArena a;
  std::vector<bool> none;
  const FormatNode* comma = a.ifWrap(9, a.text(u","), a.empty());
  auto wide = [&](int32_t n, int32_t id) {
    return a.group(id, {a.ownedText(std::u16string(n, u'x')), comma, a.line(), a.text(u"y"), comma});
  };
  EXPECT_EQ(wide(150, 0)->width(none), 151);
  EXPECT_GT(wide(150, 0)->width(none, 10), 10);
  EXPECT_EQ(wide(50, 0)->width(none, 51), 51);
  // 99 units and "y" fill the line exactly; one more unit in front breaks the group.
  EXPECT_EQ(layOut(wide(99, 1)), std::string(99, 'x') + "y");
  EXPECT_EQ(layOut(wide(99, 1), 1), std::string(99, 'x') + "\ny");
  // Nested a thousand deep, each level fits or breaks as the sum of everything below it says:
  // the outer levels break, and the 99 inner ones fit on the last line with "z".
  const FormatNode* nested = a.text(u"z");
  for (int32_t i = 0; i < 1000; ++i) nested = a.group(10 + i, {a.text(u"("), comma, a.line(), nested});
  std::string expected;
  for (int32_t i = 0; i < 901; ++i) expected += "(\n";
  EXPECT_EQ(layOut(nested), expected + std::string(99, '(') + "z");
}

TEST(GeneratorTest, IndentationIsWrittenOnlyBeforeText) {
  FormatArena a;
  const FormatNode* indented = a.indent({a.line(), a.text(u"x")});
  std::u16string out;
  Generator broken(out);
  broken.node(a.group(0, {a.forceLine(), indented}), Generator::Wrap::DETECT);
  EXPECT_EQ(parser::toUtf8(out), "\n\n  x");
  EXPECT_EQ(layOut(indented), "x");
  EXPECT_EQ(layOut(a.nodes({a.forceLine(), a.forceLine()})), "\n\n");
  // A text holding a line feed counts its whole length.
  std::u16string text;
  Generator g(text);
  g.node(a.text(u"/* a\nb */"), Generator::Wrap::DETECT);
  EXPECT_EQ(g.column(), 9);
}

TEST(GeneratorTest, MultilineStringsMoveToTheCurrentIndentation) {
  FormatArena a;
  // Source closing delimiter at column 5: content lines lose four columns and gain the indent.
  const FormatNode* string = a.multilineStringGroup(
      5, {a.text(u"\"\"\""), a.forceLine(), a.text(u"    line"), a.forceLine(), a.text(u"      deeper"),
          a.forceLine(), a.text(u"    "), a.forceLine(), a.text(u"    "), a.text(u"\"\"\"")});
  std::u16string out;
  Generator g(out);
  g.node(a.group(0, {a.indent({a.forceLine(), string})}), Generator::Wrap::DETECT);
  EXPECT_EQ(parser::toUtf8(out), "\n  \"\"\"\n  line\n    deeper\n\n  \"\"\"");
}

}  // namespace
}  // namespace vyl::formatter
