// Power-assertion diagrams over hand-built node trees, and the value tracking behind them.
#include <gtest/gtest.h>

#include "core/ast/expression/member/invoke_method_lexical_nodes.h"
#include "core/ast/member/function_nodes.h"
#include "core/runtime/power_assertions.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_value_tracker.h"
#include "diagnostics_fixture.h"

namespace vyl::core::diagtest {
namespace {

using nodetest::LambdaNode;

// Checks the text diagrams that place recorded values under the parts of an expression, and the
// trackers that collect such values from a running tree. Most tests put module text in `src`,
// record values for nodes whose sections are found in that text, and compare the whole diagram
// character by character. `src` has to be set before `returned` is called, because the section is
// looked up in it, and `values` gathers what the next `diagram` call draws. The last test records
// nothing by hand: it runs a real tree under open trackers and reads back what they saw.
class PowerAssertionsTest : public DiagnosticsTest {
 protected:
  // A node over `needle` (its `occurrence`-th appearance) that returned `value`.
  const ast::VylNode* returned(const std::string& needle, Value value, int occurrence = 0) {
    // The lambda's empty result plays no part in a diagram; the node supplies the place in the
    // source and the value is recorded by hand.
    auto* node = makeNode<LambdaNode>([](VmFrame&) { return Value(); }, find(src.get(), needle, occurrence));
    values.record(node, std::move(value));
    return node;
  }
  std::string diagram(const SourceSection& expression, const std::string& indent = "",
                      PowerAssertions::FirstLinePostfix postfix = {}) {
    util::AnsiStringBuilder out(false);
    PowerAssertions::render(out, indent, expression, values, postfix);
    return out.toString();
  }

  Ref<Source> src;
  TrackedValues values;
};

TEST_F(PowerAssertionsTest, ValuesHangUnderTheirAnchorsInLayers) {
  src = module("file:///t.vyl", "fact = name.length > 5\n");
  returned("name.length > 5", Value::ofBoolean(false));
  returned("name", str("ab"));
  returned("name.length", Value::ofInt(2));
  // The literal 5 has a recorded value too, yet the diagram below has no column for it, since its
  // text already says as much.
  values.record(makeNode<ast::ConstantValueNode>(find(src.get(), "5"), Value::ofInt(5)), Value::ofInt(5));
  // Anchors are columns 0 (`name`), 5 (`length`, not the start of `name.length`) and 12 (`>`). The
  // text "ab" with its quotes fills columns 0 to 3, which leaves a single blank before column 5,
  // so it drops to a row of its own.
  EXPECT_EQ(diagram(find(src.get(), "name.length > 5"), "", [](util::AnsiStringBuilder& out) { out.append(" (t.vyl:1)"); }),
            "name.length > 5 (t.vyl:1)\n"
            "│    │      │\n"
            "│    2      false\n"
            "\"ab\"");
}

TEST_F(PowerAssertionsTest, WhatIsNotWorthShowing) {
  src = module("file:///t.vyl", "x = 1 == 2 && f.apply(3) && \"\\(s)\" != List(1) && xs.every((y) -> y > 0)\n");
  SourceSection expression = find(src.get(), "1 == 2 && f.apply(3) && \"\\(s)\" != List(1) && xs.every((y) -> y > 0)");
  values.record(makeNode<ast::ConstantValueNode>(find(src.get(), "1"), Value::ofInt(1)), Value::ofInt(1));
  // The kind of node decides here: a constant node is left out even though its text is a call and
  // its value 9 is not what the text suggests.
  values.record(makeNode<ast::ConstantValueNode>(find(src.get(), "List(1)"), Value::ofInt(9)), Value::ofInt(9));
  returned("\"\\(s)\"", str("v"));                 // a string that is one interpolation is a literal
  returned("f", str("once"));
  // `back()` is the node just recorded for `f`, so this line must directly follow that call to
  // give the same node a second value.
  values.record(values.entries().back().node, str("twice"));  // a node that ran twice: not shown
  returned("y > 0", Value::ofBoolean(true));         // inside a function literal
  // With nothing to show, the result is the expression and its line break, without marker rows;
  // diagrams that do show values end without a break.
  EXPECT_EQ(diagram(expression), utf16ToUtf8(expression.characters()) + "\n");
}

TEST_F(PowerAssertionsTest, ADirectCallOfAnUpperCaseNameWithLiteralArgumentsIsALiteral) {
  src = module("file:///t.vyl", "x = Make(1) == make(1) || Make(y)\n");
  auto method = [&](const char* name) {
    auto m = ast::member::ClassMethod::create(SourceSection(), SourceSection(), 0, id(name), name, {}, {},
                                              Ref<VmTyped>(anyClass->prototype()), {}, std::nullopt);
    ast::FrameDescriptor d;
    d.addSlot(id("p"));
    m->initFunctionNode(makeNode<ast::member::FunctionNode>(d, m, 1, std::vector<ast::type::TypeNode*>(), nullptr, false,
                                                            nodetest::constantNode(Value::null())));
    anyClass->addMethod(m);
    return m;
  };
  auto upper = method("Make");
  auto lower = method("make");
  auto direct = [&](ast::member::ClassMethod* m, const std::string& text, Value result) {
    // Every call gets an empty list of argument nodes, so `Make(1)` and `Make(y)` differ only in
    // section and result. That one is hidden and the other shown must therefore follow from the
    // source text.
    auto* node = makeNode<ast::expression::member::InvokeMethodDirectNode>(
        find(src.get(), text), m, nodetest::constantNode(Value::null()), std::vector<ExpressionNode*>{});
    values.record(node, std::move(result));
  };
  direct(upper.get(), "Make(1)", Value::ofInt(1));
  direct(lower.get(), "make(1)", Value::ofInt(2));
  direct(upper.get(), "Make(y)", Value::ofInt(3));
  // The shown calls are anchored at their first character, columns 11 and 22. The 1 of `Make(1)`
  // is missing, while `make(1)` shows its 2 because its name starts in lower case.
  EXPECT_EQ(diagram(find(src.get(), "Make(1) == make(1) || Make(y)")),
            "Make(1) == make(1) || Make(y)\n"
            "           │          │\n"
            "           2          3");
}

TEST_F(PowerAssertionsTest, FunctionValuesAndDuplicatesAreNotRepeated) {
  src = module("file:///t.vyl", "x = f == g\n");
  Ref<VmFunction> fn = function(0, nodetest::constantNode(Value::null()));
  returned("f", fn->self());
  const ast::VylNode* g1 = returned("g", Value::ofInt(1));
  auto* g2 = makeNode<LambdaNode>([](VmFrame&) { return Value(); }, find(src.get(), "g"));
  values.record(g2, Value::ofInt(1));  // another node with the same place and text
  returned("f == g", Value::ofBoolean(false));
  (void)g1;
  // `f` has no column because its value is a function, and the two records for `g` give one.
  // `false` starts at column 2 and would run over column 5, so the 1 is written first and `false`
  // goes below it.
  EXPECT_EQ(diagram(find(src.get(), "f == g")), "f == g\n  │  │\n  │  1\n  false");
}

TEST_F(PowerAssertionsTest, AnchorsOfMemberAccessSubscriptsAndOperators) {
  src = module("file:///t.vyl", "x = a?.bb[0] /* note */ + c\n");
  returned("a?.bb", Value::ofInt(7));
  returned("a?.bb[0]", Value::ofInt(8));
  returned("a?.bb[0] /* note */ + c", Value::ofInt(9));
  // A member access hangs under the member's name (column 3, past `?.`), a subscript under its
  // bracket (5), and a binary operation under its operator (20), which is found beyond the
  // comment.
  EXPECT_EQ(diagram(find(src.get(), "a?.bb[0] /* note */ + c")),
            "a?.bb[0] /* note */ + c\n"
            "   │ │              │\n"
            "   │ 8              9\n"
            "   7");
}

TEST_F(PowerAssertionsTest, OnlyTheIterableOfAForGeneratorIsShown) {
  src = module("file:///t.vyl", "x = new Listing { for (e in items) { e } }.isEmpty\n");
  returned("items", Value::ofInt(3));
  values.record(makeNode<LambdaNode>([](VmFrame&) { return Value(); }, span(src.get(), 1, 38, 1)),
                Value::ofInt(4));  // the body's element
  returned("new Listing { for (e in items) { e } }.isEmpty", Value::ofBoolean(false));
  // `items` starts 24 characters into the expression and `isEmpty` at 39, hence 24 blanks, a bar,
  // and 14 more blanks. The 4 recorded for the body's element must not appear.
  EXPECT_EQ(diagram(find(src.get(), "new Listing { for (e in items) { e } }.isEmpty")),
            "new Listing { for (e in items) { e } }.isEmpty\n" + std::string(24, ' ') + "│" + std::string(14, ' ') +
                "│\n" + std::string(24, ' ') + "3" + std::string(14, ' ') + "false");
}

TEST_F(PowerAssertionsTest, AMultiLineExpressionKeepsValuesOnTheRowOfTheirAnchor) {
  src = module("file:///t.vyl", "res = a.b ==\n    c.d\n");
  // Offset 6 skips `res = `; the 14 characters are `a.b ==`, the line break, four blanks and
  // `c.d`.
  SourceSection expression(src.get(), 6, 14);
  returned("a.b", Value::ofInt(1));
  returned("c.d", Value::ofInt(2));
  values.record(makeNode<LambdaNode>([](VmFrame&) { return Value(); }, expression), Value::ofBoolean(false));
  std::string postfixed = diagram(expression, "> ", [](util::AnsiStringBuilder& out) { out.append(" <-"); });
  // The postfix goes on the first source line only, and the second loses its indentation, so `d`
  // is marked at column 2. The value of the whole expression hangs under `==` in the first row,
  // and the separating blank line carries no indent.
  EXPECT_EQ(postfixed, "> a.b == <-\n"
                           ">   │ │\n"
                           ">   │ false\n"
                           ">   1\n"
                           "\n"
                           "> c.d\n"
                           ">   │\n"
                           ">   2");
  EXPECT_EQ(PowerAssertions::lines(expression).size(), 2u);
}

TEST_F(PowerAssertionsTest, ARowOfALineEndedByCarriageReturnAndLineFeedHasNeither) {
  src = module("file:///t.vyl", "res = a.b ==\r\n    c.d\r\n");
  // One character longer than with a bare line feed, to take in the carriage return; if that
  // stayed in the row, it would stand between `==` and the postfix.
  SourceSection expression(src.get(), 6, 15);
  returned("a.b", Value::ofInt(1));
  returned("c.d", Value::ofInt(2));
  EXPECT_EQ(diagram(expression, "", [](util::AnsiStringBuilder& out) { out.append(" <-"); }),
            "a.b == <-\n"
            "  │\n"
            "  1\n"
            "\n"
            "c.d\n"
            "  │\n"
            "  2");
}

TEST_F(PowerAssertionsTest, LongValueTextsAreCut) {
  src = module("file:///t.vyl", "x = s.isEmpty\n");
  returned("s", makeStringUtf8(std::string(200, 'q')));
  std::string text = diagram(find(src.get(), "s.isEmpty"));
  std::string lastRow = text.substr(text.rfind('\n') + 1);
  // The quoted text has 202 characters; 97 are kept, the opening quote and 96 letters, and the
  // dots bring it to 100. The closing quote is cut off.
  EXPECT_EQ(lastRow, "\"" + std::string(96, 'q') + "...");
}

TEST_F(PowerAssertionsTest, WhitespaceHelpers) {
  EXPECT_EQ(PowerAssertions::leadingWhitespace(u" \t x"), 3);
  EXPECT_EQ(PowerAssertions::leadingWhitespace(u"   "), 3);
  // The em space counts as whitespace but the no-break space does not, so trimming stops after one
  // character although five are allowed.
  EXPECT_EQ(PowerAssertions::trimLeadingWhitespace(u"\u2003\u00A0x", 5), u"\u00A0x");
  // The number is an upper limit: two of the four blanks go.
  EXPECT_EQ(PowerAssertions::trimLeadingWhitespace(u"    x", 2), u"  x");
  EXPECT_EQ(PowerAssertions::trimLeadingWhitespace(u"  x", 0), u"  x");
}

// An expression node that adds the Ints of its two children.
class AddNode final : public ExpressionNode {
 public:
  AddNode(ExpressionNode* left, ExpressionNode* right) : left_(adopt(left)), right_(adopt(right)) {}
  Value executeGeneric(VmFrame& frame) override {
    return Value::ofInt(left_->executeGeneric(frame).asInt() + right_->executeGeneric(frame).asInt());
  }
  VYL_NODE_CHILDREN(left_, right_)

 private:
  ExpressionNode* left_;
  ExpressionNode* right_;
};

// A leaf that declines instrumentation but still adds its 1 to the sum, so a run can be right
// while this node's value goes unrecorded.
class Opaque final : public ExpressionNode {
 public:
  Value executeGeneric(VmFrame&) override { return Value::ofInt(1); }
  bool isInstrumentable() const override { return false; }
};

TEST_F(PowerAssertionsTest, TrackersRecordWhatInstrumentedNodesReturnWhileTheyAreOpen) {
  auto* two = makeNode<LambdaNode>([](VmFrame&) { return Value::ofInt(2); });
  auto* five = nodetest::constantNode(Value::ofInt(5));
  auto* opaque = makeNode<Opaque>();
  auto* inner = makeNode<AddNode>(two, opaque);
  auto* sum = makeNode<AddNode>(inner, five);
  TestRoot* r = root("r");
  r->setBody(sum);
  auto run = [&] {
    Value args[2];
    return r->call(args, 2).asInt();
  };
  // 2 + 1 + 5. This run comes before any tracker exists, so the counts checked later leave it out.
  EXPECT_EQ(run(), 8);

  VmValueTrackerFactory& factory = VmContext::current()->valueTrackerFactory();
  // A tracker is open as soon as it is created; no separate start is needed.
  std::unique_ptr<VmValueTracker> outer = factory.create();
  EXPECT_EQ(VmValueTracker::activeTrackerDepth(), 1);
  EXPECT_EQ(run(), 8);  // wrapped nodes answer as before
  const TrackedValues& seen = outer->values();
  // Lookups use the original node pointers, which remain the keys even though the nodes are now
  // wrapped.
  ASSERT_NE(seen.find(two), nullptr);
  EXPECT_EQ(seen.find(two)->size(), 1u);
  EXPECT_EQ(seen.find(sum)->front().asInt(), 8);
  EXPECT_EQ(seen.find(inner)->front().asInt(), 3);
  EXPECT_EQ(seen.find(five)->front().asInt(), 5);
  EXPECT_EQ(seen.find(opaque), nullptr);  // not instrumentable
  EXPECT_EQ(seen.entries().front().node, two);  // in the order of the first value returned

  std::unique_ptr<VmValueTracker> nested = factory.create();
  EXPECT_TRUE(VmValueTracker::hasActiveTracker());
  // One run feeds both open trackers: the outer one reaches two values for `two`, while the nested
  // one, opened later, has one.
  run();
  EXPECT_EQ(outer->values().find(two)->size(), 2u);
  EXPECT_EQ(nested->values().find(two)->size(), 1u);
  nested->close();
  outer->close();
  run();
  // Closing ends the recording but keeps the values, which can still be read.
  EXPECT_EQ(outer->values().find(two)->size(), 2u);  // closed: nothing more recorded
  EXPECT_FALSE(VmValueTracker::hasActiveTracker());
}

}  // namespace
}  // namespace vyl::core::diagtest
