// The operator nodes as their parents and the standard library use them: typed entry points,
// operands evaluated once whatever the node has met before, and the comparator entry of `<`
// and `>` with its instrumentation wrapper.
#include <cmath>
#include <vector>

#include "../builder/eval_fixture.h"
#include "core/ast/expression/binary/addition_node.h"
#include "core/ast/expression/binary/comparison_nodes.h"
#include "core/ast/expression/binary/equality_nodes.h"
#include "core/ast/expression/binary/exponentiation_node.h"
#include "core/ast/expression/binary/subscript_node.h"
#include "core/ast/expression/binary/subtraction_node.h"
#include "core/ast/frame/vm_frame.h"
#include "core/ast/node_arena.h"
#include "core/runtime/vm_bytes.h"

namespace vyl::core::buildertest {
namespace {

using ast::ExpressionNode;
using ast::InstrumentationProbe;
using ast::makeNode;
using ast::UnexpectedResultException;
using ast::VmFrame;
namespace binary = ast::expression::binary;

// An operand that yields the next of its values on each run and counts its runs.
class SequenceNode final : public ExpressionNode {
 public:
  explicit SequenceNode(std::vector<Value> values) : values_(std::move(values)) {}
  Value executeGeneric(VmFrame&) override { return values_[static_cast<size_t>(runs++) % values_.size()]; }
  int runs = 0;

 private:
  std::vector<Value> values_;
};

class OperatorNodesTest : public EvalTest {
 protected:
  OperatorNodesTest() {
    EXPECT_EQ(evalProperty("x = 1\n"), "1");  // loads the base module, whose classes the errors name
    frame_ = VmFrame::createEmpty();
  }
  VmFrame& frame() { return *frame_; }
  template <class Node>
  Node* node(std::vector<Value> left, std::vector<Value> right) {
    left_ = makeNode<SequenceNode>(std::move(left));
    right_ = makeNode<SequenceNode>(std::move(right));
    return makeNode<Node>(SourceSection::unavailable(), left_, right_);
  }
  // The value an entry point answered, or the one its unexpected-result signal carried ("signal: ...").
  template <class Entry>
  std::string outcome(Entry entry) {
    try {
      return render(entry());
    } catch (const UnexpectedResultException& e) {
      return "signal: " + render(e.result);
    } catch (const VmException& e) {
      return "error: " + messageOf(e);
    }
  }

  Ref<VmFrame> frame_;
  SequenceNode* left_ = nullptr;
  SequenceNode* right_ = nullptr;
};

Value I(int64_t i) { return Value::ofInt(i); }
Value F(double d) { return Value::ofFloat(d); }

TEST_F(OperatorNodesTest, TypedEntryPointsHandOnValuesOfAnotherKind) {
  auto* plus = node<binary::AdditionNode>({I(1), I(1), I(2)}, {I(2), F(2.5), I(3)});
  EXPECT_EQ(outcome([&] { return Value::ofInt(plus->executeInt(frame())); }), "3");
  // The Int entry of an Int plus a Float: the Float sum as the signal, not an error.
  EXPECT_EQ(outcome([&] { return Value::ofInt(plus->executeInt(frame())); }), "signal: 3.5");
  // Having met both, the node still adds two Ints exactly.
  EXPECT_EQ(outcome([&] { return plus->executeGeneric(frame()); }), "5");
  EXPECT_EQ(left_->runs, 3);
  EXPECT_EQ(right_->runs, 3);

  auto* minus = node<binary::SubtractionNode>({F(3.5)}, {F(1.0)});
  EXPECT_EQ(outcome([&] { return Value::ofInt(minus->executeInt(frame())); }), "signal: 2.5");
  EXPECT_EQ(outcome([&] { return Value::ofFloat(minus->executeFloat(frame())); }), "2.5");

  // 2 ** 3, then 2 ** -1: the second answer leaves the Int entry as a Float signal.
  auto* pow = node<binary::ExponentiationNode>({I(2)}, {I(3), I(-1)});
  EXPECT_EQ(outcome([&] { return Value::ofInt(pow->executeInt(frame())); }), "8");
  EXPECT_EQ(outcome([&] { return Value::ofInt(pow->executeInt(frame())); }), "signal: 0.5");
  EXPECT_EQ(outcome([&] { return Value::ofFloat(pow->executeFloat(frame())); }), "signal: 8");

  auto* eq = node<binary::EqualNode>({I(1)}, {I(1)});
  EXPECT_EQ(outcome([&] { return Value::ofInt(eq->executeInt(frame())); }), "signal: true");
}

TEST_F(OperatorNodesTest, EachOperandRunsOncePerEvaluationAcrossKindChanges) {
  // Int/Int, then Float/Int, then Boolean/Boolean, then Int/Int again: the node settles on the
  // first pair and reads typed, then meets the others through the signals.
  auto* eq = node<binary::EqualNode>({I(1), F(1.0), Value::ofBoolean(true), I(4)},
                                     {I(1), I(1), Value::ofBoolean(false), I(4)});
  std::string results;
  for (int i = 0; i < 4; ++i) results += outcome([&] { return Value::ofBoolean(eq->executeBoolean(frame())); }) + " ";
  EXPECT_EQ(results, "true true false true ");
  EXPECT_EQ(left_->runs, 4);
  EXPECT_EQ(right_->runs, 4);

  // The fallback raised once does not stop the node from computing later pairs.
  auto* minus = node<binary::SubtractionNode>({makeStringUtf8("a"), I(5), makeStringUtf8("a")},
                                              {makeStringUtf8("b"), I(2), makeStringUtf8("b")});
  EXPECT_EQ(outcome([&] { return minus->executeGeneric(frame()); }),
            "error: Operator `-` is not defined for operand types `String` and `String`.");
  EXPECT_EQ(outcome([&] { return minus->executeGeneric(frame()); }), "3");
  EXPECT_EQ(outcome([&] { return minus->executeGeneric(frame()); }),
            "error: Operator `-` is not defined for operand types `String` and `String`.");
}

TEST_F(OperatorNodesTest, ComparatorEntry) {
  binary::LessThanNode* less = binary::LessThanNode::createComparator();
  EXPECT_TRUE(less->executeWith(frame(), I(3), I(5)));
  EXPECT_FALSE(less->executeWith(frame(), F(5.0), I(3)));
  EXPECT_FALSE(less->executeWith(frame(), I(2), F(2.0)));  // strict: equal values answer false
  EXPECT_TRUE(less->executeWith(frame(), makeStringUtf8("a"), makeStringUtf8("b")));
  try {
    less->executeWith(frame(), makeStringUtf8("a"), I(1));
    ADD_FAILURE() << "no error";
  } catch (const VmException& e) {
    EXPECT_EQ(messageOf(e), "Operator `<` is not defined for operand types `String` and `Int`.");
    EXPECT_EQ(locationOf(e), "-");  // a member's comparator has no source of its own
    ASSERT_EQ(e.programValues().size(), 2u);
    EXPECT_EQ(e.programValues()[0].name, "Left operand");
  }
  EXPECT_TRUE(less->executeWith(frame(), I(1), I(2)));

  binary::GreaterThanNode* greater = binary::GreaterThanNode::createComparator();
  EXPECT_TRUE(greater->executeWith(frame(), F(2.5), I(2)));
  EXPECT_FALSE(greater->executeWith(frame(), I(2), I(2)));
  EXPECT_FALSE(greater->executeWith(frame(), F(NAN), I(2)));
  EXPECT_FALSE(greater->executeWith(frame(), I(2), F(NAN)));
}

// Records the notifications a wrapper sends.
class RecordingProbe final : public InstrumentationProbe {
 public:
  void onEnter(VmFrame&) override { log += "enter; "; }
  void onReturnValue(VmFrame&, const Value& result) override { log += "return " + render(result) + "; "; }
  void onReturnExceptional(VmFrame&, std::exception_ptr, bool reported) override {
    log += std::string("exceptional ") + (reported ? "reported" : "unreported") + "; ";
  }
  std::string log;
};

TEST_F(OperatorNodesTest, ComparatorWrappersReportAroundTheDelegate) {
  RecordingProbe probe;
  auto* greater = node<binary::GreaterThanNode>({I(3)}, {I(1)});
  ExpressionNode* wrapper = greater->createWrapper(&probe);
  auto* asComparator = dynamic_cast<binary::GreaterThanNode*>(wrapper);
  ASSERT_NE(asComparator, nullptr);  // the wrapper still serves as a comparator
  EXPECT_EQ(&wrapper->getSourceSection(), &greater->getSourceSection());
  EXPECT_TRUE(asComparator->executeWith(frame(), I(3), I(1)));
  EXPECT_EQ(probe.log, "enter; return true; ");

  probe.log.clear();
  EXPECT_EQ(outcome([&] { return Value::ofInt(wrapper->executeInt(frame())); }), "signal: true");
  EXPECT_EQ(probe.log, "enter; return true; exceptional reported; ");

  probe.log.clear();
  auto* failing = node<binary::LessThanNode>({I(1)}, {Value::ofBoolean(true)});
  ExpressionNode* failingWrapper = failing->createWrapper(&probe);
  EXPECT_EQ(outcome([&] { return failingWrapper->executeGeneric(frame()); }),
            "error: Operator `<` is not defined for operand types `Int` and `Boolean`.");
  EXPECT_EQ(probe.log, "enter; exceptional unreported; ");
  EXPECT_EQ(left_->runs, 1);  // the delegate ran once

  // `<=` has the general wrapper, which is no comparator.
  auto* lessOrEqual = node<binary::LessThanOrEqualNode>({I(1)}, {I(2)});
  EXPECT_EQ(dynamic_cast<binary::ComparatorNode*>(lessOrEqual->createWrapper(&probe)), nullptr);
}

TEST_F(OperatorNodesTest, SubscriptIntEntryAnswersBytesUnboxed) {
  Value bytes = Value::of(VmBytes::create({0, 128, 255}));
  auto* subscript = node<binary::SubscriptNode>({bytes}, {I(0), I(1), I(2), I(3)});
  std::string results;
  for (int i = 0; i < 4; ++i) results += outcome([&] { return Value::ofInt(subscript->executeInt(frame())); }) + " ";
  EXPECT_EQ(results, "0 128 255 error: Element index `3` is out of range `0`..`2`. ");
}

}  // namespace
}  // namespace vyl::core::buildertest
