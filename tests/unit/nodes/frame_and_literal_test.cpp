// Frame-slot reads and writes, scalar and string literals, instrumentation wrappers, and the
// root-node conversion of type-mismatch signals.
#include <gtest/gtest.h>

#include <cmath>

#include "core/ast/expression/literal/scalar_literal_nodes.h"
#include "core/ast/expression_node_wrapper.h"
#include "core/ast/frame/frame_slot_nodes.h"
#include "core/ast/type/type_node.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_utils_build.h"

using namespace vyl::core;
using namespace vyl::core::ast;
using namespace vyl::core::ast::expression::literal;
using runtime::Value;
using runtime::VmException;

namespace {

// Builds syntax-tree nodes by hand and runs them without a parser. A test makes a node, executes
// it on a frame from frameWithSlots, and checks the value returned or the exception thrown. A
// typed read that meets another kind of value throws UnexpectedResultException, which carries that
// value so the caller can still use it. A failed type check throws a separate signal, which the
// root node turns into a VmException. The last two tests need no fixture, because they only
// exercise descriptors and frames.
struct NodesTest : ::testing::Test {
  runtime::VmContext context;
  // Takes a reference to the context, so it must be declared after it. Members are destroyed in
  // reverse order, which leaves the context before it is destroyed.
  runtime::VmContext::Enter enter{context};
};

// The slots are unnamed, and the two default-constructed arguments fill the places that calls use
// for the receiver and the owner.
runtime::Ref<VmFrame> frameWithSlots(int slots) {
  FrameDescriptor d;
  for (int i = 0; i < slots; ++i) d.addSlot(nullptr);
  Value args[2];
  return VmFrame::create(d, args, 2);
}

// Throws a type-mismatch signal for every value.
struct RejectAll final : type::VmTypeMismatchException {
  // The signal holds no text of its own. The error is built only when something asks for the
  // conversion, which the root-node test below relies on.
  runtime::VmException toVmException() const override {
    return runtime::VmExceptionBuilder().evalError("typeMismatch", {"Int", "String"}).build();
  }
};
struct RejectingType final : type::TypeNode {
  Value execute(VmFrame&, const Value&) override { throw RejectAll(); }
};
// Ignores the frame and hands back the node it was given, so a test can compare the resolved type
// by pointer.
struct UnresolvedConstantType final : type::UnresolvedTypeNode {
  type::TypeNode* resolved;
  explicit UnresolvedConstantType(type::TypeNode* t) : resolved(t) {}
  type::TypeNode* execute(VmFrame&) override { return resolved; }
};

}  // namespace

TEST_F(NodesTest, TypedReadsOfASlotSignalAnotherKind) {
  auto frame = frameWithSlots(2);
  frame->slot(0) = Value::ofInt(7);
  frame->slot(1) = Value::ofFloat(1.0);
  auto* readInt = makeNode<frame::ReadExactFrameSlotNode>(SourceSection::unavailable(), 0);
  auto* readFloat = makeNode<frame::ReadExactFrameSlotNode>(SourceSection::unavailable(), 1);
  EXPECT_EQ(readInt->executeInt(*frame), 7);
  EXPECT_EQ(readInt->executeGeneric(*frame).asInt(), 7);
  try {
    // The slot holds the Int 7, so this read must throw. FAIL catches the case where it returns
    // normally.
    readInt->executeBoolean(*frame);
    FAIL();
  } catch (const UnexpectedResultException& u) {
    EXPECT_EQ(u.result.asInt(), 7);  // carries the value read, not a conversion
  }
  try {
    readFloat->executeInt(*frame);  // a Float 1.0 is never narrowed to the Int 1
    FAIL();
  } catch (const UnexpectedResultException& u) {
    EXPECT_TRUE(u.result.isFloat());
  }
}

TEST_F(NodesTest, WritesStoreAnyValueAndLaterWritesReplaceIt) {
  auto frame = frameWithSlots(1);
  auto* write = makeNode<frame::WriteFrameSlotNode>(SourceSection::unavailable(), 0);
  auto* read = makeNode<frame::ReadExactFrameSlotNode>(SourceSection::unavailable(), 0);
  write->executeWithValue(*frame, Value::ofInt(7));
  EXPECT_EQ(read->executeInt(*frame), 7);
  // The same write node now stores another kind of value. Neither node may stay tied to the Int it
  // saw first, so the test goes through Int, Float and String on one slot.
  write->executeWithValue(*frame, Value::ofFloat(2.5));
  EXPECT_EQ(read->executeFloat(*frame), 2.5);
  write->executeWithValue(*frame, runtime::makeString(u"x"));
  EXPECT_EQ(read->executeGeneric(*frame).asString()->view(), u"x");
  EXPECT_FALSE(write->isInstrumentable());
}

TEST_F(NodesTest, ScalarLiteralsAreConstantsAndKeepTheirBits) {
  auto* maxInt = makeNode<IntLiteralNode>(SourceSection::unavailable(), INT64_MAX);
  auto* minInt = makeNode<IntLiteralNode>(SourceSection::unavailable(), INT64_MIN);
  auto* negZero = makeNode<FloatLiteralNode>(SourceSection::unavailable(), -0.0);
  auto frame = frameWithSlots(0);
  EXPECT_EQ(maxInt->executeInt(*frame), INT64_MAX);
  EXPECT_EQ(minInt->getValue().asInt(), INT64_MIN);
  // Compares the sign bit because -0.0 == 0.0 is true, so an equality check would pass even if the
  // sign were lost.
  EXPECT_TRUE(std::signbit(negZero->executeFloat(*frame)));
  EXPECT_TRUE(makeNode<TrueLiteralNode>()->executeBoolean(*frame));
  EXPECT_FALSE(makeNode<FalseLiteralNode>()->getValue().asBoolean());
  // Typed execution of a literal does not widen: an Int literal asked for a Float signals, just as
  // a slot read does.
  EXPECT_THROW(maxInt->executeFloat(*frame), UnexpectedResultException);
}

namespace {
// A part that records that it ran, and fails when asked to.
struct RecordingPart final : ExpressionNode {
  std::u16string text;
  bool fails;
  // Points to a counter owned by the test, so several parts can share one count. The counter must
  // outlive the nodes.
  int* runs;
  RecordingPart(std::u16string t, bool f, int* r) : text(std::move(t)), fails(f), runs(r) {}
  Value executeGeneric(VmFrame&) override {
    // Counted before the failure check, so a part that throws is included in the total.
    ++*runs;
    if (fails) throw exceptionBuilder().evalError("boom").build();
    return runtime::makeString(text);
  }
};
}  // namespace

TEST_F(NodesTest, InterpolatedStringsJoinPartsLeftToRightAndStopAtAnError) {
  auto frame = frameWithSlots(0);
  int runs = 0;
  auto* joined = makeNode<InterpolatedStringLiteralNode>(
      SourceSection::unavailable(),
      std::vector<ExpressionNode*>{makeNode<RecordingPart>(u"ab", false, &runs), makeNode<RecordingPart>(u"cd", false, &runs)});
  EXPECT_EQ(joined->executeGeneric(*frame).asString()->view(), u"abcd");
  // With no parts the result is an empty string, not null or an absent value.
  EXPECT_EQ(makeNode<InterpolatedStringLiteralNode>(SourceSection::unavailable(), std::vector<ExpressionNode*>{})
                ->executeGeneric(*frame)
                .asString()
                ->view(),
            u"");
  // The joined string above already ran two parts, so the shared counter starts again from zero.
  runs = 0;
  auto* failing = makeNode<InterpolatedStringLiteralNode>(
      SourceSection::unavailable(),
      std::vector<ExpressionNode*>{makeNode<RecordingPart>(u"a", false, &runs), makeNode<RecordingPart>(u"b", true, &runs),
                                   makeNode<RecordingPart>(u"c", false, &runs)});
  try {
    failing->executeGeneric(*frame);
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(e.message(), "boom");
  }
  // Part "a" brings the count to 1 and the failing "b" to 2. A count of 3 would mean evaluation
  // went on past the error.
  EXPECT_EQ(runs, 2);  // the third part never ran
}

namespace {
struct RecordingProbe final : InstrumentationProbe {
  std::vector<std::string> events;
  void onEnter(VmFrame&) override { events.push_back("enter"); }
  void onReturnValue(VmFrame&, const Value& v) override {
    // Only Int results are spelled out, so an event reads "value 42" for an Int and plain "value"
    // for anything else.
    events.push_back(v.isInt() ? "value " + std::to_string(v.asInt()) : "value");
  }
  void onReturnExceptional(VmFrame&, std::exception_ptr, bool reported) override {
    events.push_back(reported ? "exception after value" : "exception");
  }
};
struct Holder final : ExpressionNode {
  ExpressionNode* inner;
  // Adopting the child and listing it in VYL_NODE_CHILDREN ties the two nodes together, so
  // instrumenting the literal can put the wrapper in this field.
  explicit Holder(ExpressionNode* c) : inner(adopt(c)) {}
  Value executeGeneric(VmFrame& f) override { return inner->executeGeneric(f); }
  VYL_NODE_CHILDREN(inner)
};
}  // namespace

TEST_F(NodesTest, WrappersReportEvaluationsWithoutChangingThem) {
  runtime::Ref<runtime::Source> source =
      runtime::makeRef<runtime::Source>("m.vyl", "file:///m.vyl", u"a\nb\nx + 1\n");
  auto frame = frameWithSlots(0);
  auto* literal = makeNode<IntLiteralNode>(SourceSection(source.get(), 4, 5), 42);
  auto* holder = makeNode<Holder>(literal);
  RecordingProbe probe;
  ExpressionNode* wrapper = ExpressionNodeWrapper::instrument(literal, &probe);
  // Instrumenting replaced the child inside its parent, so the next run through the holder reaches
  // the probe without further setup.
  EXPECT_EQ(holder->inner, wrapper);
  EXPECT_EQ(holder->executeGeneric(*frame).asInt(), 42);
  EXPECT_EQ(wrapper->getSourceSection(), literal->getSourceSection());
  EXPECT_EQ(literal->toString(), "(m.vyl:3) x + 1");
  EXPECT_EQ(wrapper->toString(), "(<unavailable>:0) ");  // its own section is the unavailable one
  try {
    wrapper->executeBoolean(*frame);
    FAIL();
  } catch (const UnexpectedResultException& u) {
    EXPECT_EQ(u.result.asInt(), 42);  // the parent re-specialises exactly as without the wrapper
  }
  // The run through the holder gives the first two events. The executeBoolean call gives the other
  // three: the value 42 is reported first, then the signal that it is not a Boolean, with the
  // reported flag set.
  EXPECT_EQ(probe.events, (std::vector<std::string>{"enter", "value 42", "enter", "value 42", "exception after value"}));
}

TEST_F(NodesTest, ATypeMismatchLeavingARootBecomesTheErrorThatReportsIt) {
  auto* rejecting = makeNode<RejectingType>();
  struct CheckingBody final : ExpressionNode {
    type::TypeNode* type;
    explicit CheckingBody(type::TypeNode* t) : type(t) {}
    Value executeGeneric(VmFrame& f) override { return type->execute(f, Value::ofInt(1)); }
  };
  auto* root = makeNode<SimpleRootNode>(SourceSection::unavailable(), "check", makeNode<CheckingBody>(rejecting));
  Value args[2];
  try {
    // The body passes the Int 1 to a type that rejects everything. The signal must not leave
    // call() as it is, because callers catch VmException.
    root->call(args, 2);
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(e.message(), "typeMismatch");
    EXPECT_FALSE(e.isBug());
    // The conversion also records the root that the signal left, so the trace has one entry even
    // though nothing else was called.
    ASSERT_EQ(e.stackTrace().size(), 1u);
    EXPECT_EQ(e.stackTrace()[0].target, root);
  }
}

TEST_F(NodesTest, ResolvedParameterTypesAreBoundToTheirSlotsInOrder) {
  auto* rejecting = makeNode<RejectingType>();
  FrameDescriptor d;
  d.addSlot(runtime::Identifier::get("a"));
  d.addSlot(runtime::Identifier::get("b"));
  auto frame = frameWithSlots(2);
  // A null entry stands for a parameter without a type annotation. It resolves to an
  // UnknownTypeNode, which accepts any value but still writes it to its slot.
  type::UnresolvedTypeNode* unresolved[] = {nullptr, makeNode<UnresolvedConstantType>(rejecting)};
  std::vector<type::TypeNode*> types = runtime::resolveParameterTypes(*frame, d, unresolved);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_NE(dynamic_cast<type::UnknownTypeNode*>(types[0]), nullptr);
  EXPECT_EQ(types[1], rejecting);
  // The position in the array decides the slot: the second type writes to slot 1, the place of "b"
  // in the descriptor.
  EXPECT_EQ(types[1]->writeSlot(), 1);
  types[0]->executeAndSet(*frame, Value::ofInt(5));
  EXPECT_EQ(frame->slot(0).asInt(), 5);
  EXPECT_THROW(types[1]->executeAndSet(*frame, Value::ofInt(6)), type::VmTypeMismatchException);
  EXPECT_TRUE(frame->slot(1).isNull());  // a failed check writes nothing
}

TEST(FrameDescriptorBuilder, SlotsAreDenseAndNamed) {
  runtime::FrameDescriptorBuilder b;
  for (int i = 0; i < 17; ++i) {
    runtime::FrameSlotVariable v = b.addSlot(runtime::Identifier::get("p" + std::to_string(i)));
    EXPECT_EQ(v.slot, i);
    EXPECT_EQ(v.name, "p" + std::to_string(i));
  }
  EXPECT_EQ(b.build().slotCount(), 17);
  // Equality needs both the name and the slot to match.
  EXPECT_EQ((runtime::FrameSlotVariable{"x", 1}), (runtime::FrameSlotVariable{"x", 1}));
  EXPECT_NE((runtime::FrameSlotVariable{"x", 1}), (runtime::FrameSlotVariable{"x", 2}));
  EXPECT_EQ((runtime::FrameSlotVariable{"x", 1}).toString(), "FrameSlotVariable[name=x, slot=1]");
}

TEST(VmFrameTest, AReusedFrameBlockStartsWithItsOwnArgumentsAndNullSlots) {
  FrameDescriptor two;
  two.addSlot(runtime::Identifier::get("a"));
  two.addSlot(runtime::Identifier::get("b"));
  Value args[] = {Value::ofInt(1), Value::ofInt(2), Value::ofInt(3)};
  for (int round = 0; round < 3; ++round) {  // each round reuses the block the last one freed
    runtime::Ref<VmFrame> f = VmFrame::create(two, args, 3);
    ASSERT_EQ(f->argumentCount(), 3u);
    ASSERT_EQ(f->slotCount(), 2u);
    EXPECT_EQ(f->argument(2).asInt(), 3);
    EXPECT_TRUE(f->slot(0).isNull());
    EXPECT_TRUE(f->slot(1).isNull());
    EXPECT_TRUE(f->auxiliarySlot(0).isNull());
    // Leaves non-null values behind on purpose. If round 1 were handed a block with 40 still in
    // it, the null checks above would fail.
    f->slot(0) = Value::ofInt(40 + round);
    f->slot(1) = Value::ofInt(50 + round);
  }
  // A frame of another size after it, and a moving create that leaves its source empty.
  Value moved[] = {Value::ofInt(7), Value::ofInt(8)};
  runtime::Ref<VmFrame> g = VmFrame::createMoving(FrameDescriptor(), moved, 2);
  EXPECT_EQ(g->argument(0).asInt(), 7);
  EXPECT_EQ(g->argument(1).asInt(), 8);
  EXPECT_EQ(g->slotCount(), 0u);
  // The arguments were moved out of the array, so its entries are absent afterwards. Plain create
  // copies them, which is why args can be used again in each round.
  EXPECT_FALSE(moved[0].isPresent());
  // Frames too large to pool work the same way.
  FrameDescriptor many;
  for (int i = 0; i < 20; ++i) many.addSlot(runtime::Identifier::get("s" + std::to_string(i)));
  runtime::Ref<VmFrame> h = VmFrame::create(many, args, 3);
  EXPECT_EQ(h->slotCount(), 20u);
  // Index 19 is the last of the 20 slots, so this checks that clearing reaches the end of the
  // block.
  EXPECT_TRUE(h->slot(19).isNull());
}
