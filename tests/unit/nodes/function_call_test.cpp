// Calls: the function body's checks, function application, object methods and function literals.
#include <algorithm>
#include "core/ast/expression/literal/function_literal_node.h"
#include "core/ast/frame/enclosing_frame_nodes.h"
#include "core/ast/frame/frame_slot_nodes.h"
#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "node_fixture.h"

namespace vyl::core::nodetest {
namespace {

using ast::frame::ReadExactFrameSlotNode;
using ast::lambda::ApplyVmFunction1Node;
using ast::lambda::ApplyVmFunction2Node;
using ast::member::FunctionNode;

// Runs functions through application nodes and checks each stage of a call: the argument count,
// the parameter types from left to right, the body, and then the return type. Values captured by
// reference and run counters on the nodes show which stages were reached. Later tests cover object
// methods and function literals, which resolve their types on first use and keep the result, and
// then stack traces. The last fixture builds a chain of frames linked through their owners and
// reads a slot from a given number of levels up.
ExpressionNode* readSlot(int32_t slot) { return makeNode<ReadExactFrameSlotNode>(SourceSection(), slot); }

class FunctionCallTest : public NodeTest {};

TEST_F(FunctionCallTest, ArgumentsBindToSlotsAndTheConventionPassesThisAndTheFunction) {
  Value seenThis, seenOwner;
  auto* body = makeNode<LambdaNode>([&](VmFrame& f) {
    seenThis = f.receiver();
    seenOwner = f.owner();
    // Weights the first argument by ten so that swapped slots would show: 4 and 2 give 42, while
    // the reverse order would give 24.
    return Value::ofInt(f.slot(0).asInt() * 10 + f.slot(1).asInt());
  });
  Ref<VmFunction> fn = function(2, body, str("me"));
  auto* apply = makeNode<ApplyVmFunction2Node>();
  EXPECT_EQ(apply->execute(fn.get(), Value::ofInt(4), Value::ofInt(2)).asInt(), 42);
  EXPECT_EQ(seenThis.asString()->view(), u"me");
  // The owner argument is the function value itself, which is how code in the body can reach the
  // function's enclosing frame.
  EXPECT_EQ(seenOwner.heap(), fn.get());
}

TEST_F(FunctionCallTest, AWrongArgumentCountFailsAtTheFunctionBeforeAnyBinding) {
  // Accepts everything, so only the argument count can fail. Its list of checked values shows
  // whether binding ever began.
  auto* type = makeNode<TestType>("Int", [](const Value&) { return true; });
  auto* body = makeNode<LambdaNode>([](VmFrame&) { return Value::ofInt(0); });
  Ref<VmFunction> fn = function(2, body, Value::null(), {type}, at(10, 8));
  auto* apply = makeNode<ApplyVmFunction1Node>();
  VmException e = errorOf([&] { apply->execute(fn.get(), Value::ofInt(1)); });
  EXPECT_EQ(e.message(), "wrongFunctionArgumentCount");
  ASSERT_EQ(e.messageArguments().size(), 2u);
  // The arguments of the message are the expected count first and then the actual one: 2 and 1.
  EXPECT_EQ(e.messageArguments()[0].value().asInt(), 2);
  EXPECT_EQ(e.messageArguments()[1].value().asInt(), 1);
  EXPECT_EQ(e.sourceSection(), at(10, 8));  // the function's header, not the call site
  EXPECT_TRUE(type->checked.empty());
  EXPECT_EQ(body->runs, 0);
  // The call site is recorded as the caller's location as the error passes it.
  ASSERT_EQ(e.stackTrace().size(), 1u);
  EXPECT_EQ(e.stackTrace()[0].target, fn->getCallTarget());
}

TEST_F(FunctionCallTest, ParametersAreCheckedLeftToRightAndTheFirstFailureStopsTheCall) {
  auto* intType = makeNode<TestType>("Int", [](const Value& v) { return v.isInt(); });
  auto* stringType = makeNode<TestType>("String", [](const Value& v) { return v.isString(); });
  auto* body = makeNode<LambdaNode>([](VmFrame&) { return Value::ofInt(0); });
  Ref<VmFunction> fn = function(2, body, Value::null(), {intType, stringType});
  auto* apply = makeNode<ApplyVmFunction2Node>();
  // Both arguments have the wrong type, so the error shows which check ran first. The String type
  // must not have seen any value.
  VmException e = errorOf([&] { apply->execute(fn.get(), str("a"), Value::ofInt(1)); });
  EXPECT_EQ(e.message(), "typeMismatch");
  EXPECT_EQ(e.messageArguments()[0].text(), "Int");  // the first parameter failed
  EXPECT_TRUE(stringType->checked.empty());
  EXPECT_EQ(body->runs, 0);
}

TEST_F(FunctionCallTest, TheReturnTypeIsCheckedAfterTheBodyOnlyWhenAsked) {
  // The flag alone decides whether the declared return type is enforced. The body returns a String
  // against Int in both rounds, which fails when checked and passes through when not.
  for (bool checked : {true, false}) {
    auto* returnType = makeNode<TestType>("Int", [](const Value& v) { return v.isInt(); });
    auto* body = makeNode<LambdaNode>([](VmFrame&) { return str("text"); });
    auto* root = makeNode<FunctionNode>(FrameDescriptor(), ast::member::Lambda::create(SourceSection(), "f"), 0,
                                        std::vector<ast::type::TypeNode*>{}, returnType, checked, body);
    // A function without parameters still receives two arguments, the receiver and the owner.
    // Declared parameters would follow from index 2.
    Value args[2];
    if (checked) {
      EXPECT_EQ(errorOf([&] { root->call(args, 2); }).message(), "typeMismatch");
      EXPECT_EQ(body->runs, 1);  // the body ran first
    } else {
      EXPECT_EQ(root->call(args, 2).asString()->view(), u"text");
      EXPECT_EQ(root->returnTypeNode(), returnType);  // kept for signatures all the same
    }
  }
}

TEST_F(FunctionCallTest, TypedApplicationsReportMismatchesAfterTheBodyRan) {
  int runs = 0;
  // Captured by reference, so each step below changes what the same function returns without
  // building a new one.
  Value result;
  auto* body = makeNode<LambdaNode>([&](VmFrame&) {
    ++runs;
    return result;
  });
  Ref<VmFunction> fn = function(1, body);
  auto* apply = makeNode<ApplyVmFunction1Node>(at(30, 5));
  result = Value::ofBoolean(true);
  EXPECT_TRUE(apply->executeBoolean(fn.get(), Value::null()));

  // Null is reported under its own message key, with the expected class as the first argument, and
  // at the application node's section because the function itself declares no return type.
  result = Value::null();
  VmException nullResult = errorOf([&] { apply->executeBoolean(fn.get(), Value::null()); });
  EXPECT_EQ(nullResult.message(), "typeMismatchValue");
  EXPECT_EQ(nullResult.messageArguments()[0].value().heap(), baseClass(BaseModule::ClassId::Boolean));
  EXPECT_EQ(nullResult.sourceSection(), at(30, 5));

  result = Value::ofInt(1);
  VmException intResult = errorOf([&] { apply->executeBoolean(fn.get(), Value::null()); });
  EXPECT_EQ(intResult.message(), "typeMismatch");
  // For a non-null value the offending result is attached as a program value named "Value", so the
  // report can show it.
  ASSERT_EQ(intResult.programValues().size(), 1u);
  EXPECT_EQ(intResult.programValues()[0].name, "Value");
  EXPECT_EQ(intResult.programValues()[0].value.asInt(), 1);

  result = str("x");
  EXPECT_EQ(errorOf([&] { apply->executeCollection(fn.get(), Value::null()); }).messageArguments()[0].value().heap(),
            baseClass(BaseModule::ClassId::Collection));
  EXPECT_EQ(apply->executeString(fn.get(), Value::null()).asString()->view(), u"x");
  // Five typed calls were made: true, null, 1, and "x" twice. Each ran the body exactly once,
  // including those that failed on the result.
  EXPECT_EQ(runs, 5);
}

TEST_F(FunctionCallTest, OneLambdaServesManyFunctionValuesEachWithItsOwnThis) {
  auto* body = makeNode<LambdaNode>([](VmFrame& f) { return f.receiver(); });
  Ref<VmFunction> a = function(0, body, str("a"));
  Ref<VmFunction> b = a->copy(0, nullptr, nullptr);
  // Reuses the call target of the first function with another receiver. Nothing about a receiver
  // may therefore be stored in the shared body.
  Ref<VmFunction> c = VmFunction::create(VmFrame::createEmpty(), str("c"), 0, a->getCallTarget());
  auto* apply = makeNode<ast::lambda::ApplyVmFunction0Node>();
  EXPECT_EQ(apply->execute(a.get()).asString()->view(), u"a");
  EXPECT_EQ(apply->execute(b.get()).asString()->view(), u"a");
  EXPECT_EQ(apply->execute(c.get()).asString()->view(), u"c");
  EXPECT_EQ(body->runs, 3);
}

TEST_F(FunctionCallTest, TheExpressionFormEvaluatesTheFunctionBeforeTheArgument) {
  std::vector<std::string> order;
  // The body returns its own argument, so the result 7 shows that the evaluated argument reached
  // slot 0.
  Ref<VmFunction> fn = function(1, readSlot(0));
  auto* functionChild = makeNode<LambdaNode>([&](VmFrame&) {
    order.push_back("function");
    return Value::ofHeap(fn.get());
  });
  auto* argumentChild = makeNode<LambdaNode>([&](VmFrame&) {
    order.push_back("argument");
    return Value::ofInt(7);
  });
  auto* apply = makeNode<ApplyVmFunction1Node>(SourceSection(), functionChild, argumentChild);
  EXPECT_EQ(apply->executeGeneric(*frame()).asInt(), 7);
  EXPECT_EQ(order, (std::vector<std::string>{"function", "argument"}));
  // Applying something that is not a function is reported as an internal bug, unlike the type
  // mismatches above, which are ordinary evaluation errors.
  auto* notAFunction = makeNode<ApplyVmFunction1Node>(SourceSection(), constantNode(Value::ofInt(1)), constantNode(Value::ofInt(2)));
  EXPECT_TRUE(errorOf([&] { notAFunction->executeGeneric(*frame()); }).isBug());
}

TEST_F(FunctionCallTest, TheCallSignatureNamesTheParameters) {
  FrameDescriptor d;
  d.addSlot(id("x"));
  // A parameter with this identifier keeps its position in the signature, printed as a single
  // backquote.
  d.addSlot(Identifier::UNDERSCORE);
  d.addSlot(id("y"));
  Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), 0, id("f"), "f");
  auto* fn = makeNode<FunctionNode>(d, m, 3, std::vector<ast::type::TypeNode*>{}, nullptr, true, readSlot(0));
  EXPECT_EQ(fn->getCallSignature(), "f(x, `, y)");
}

TEST_F(FunctionCallTest, AnObjectMethodResolvesItsTypesOnceAndRetriesAfterAFailure) {
  auto* type = makeNode<TestType>("Int", [](const Value& v) { return v.isInt(); });
  auto* unresolved = makeNode<TestUnresolvedType>(type);
  FrameDescriptor d;
  d.addSlot(id("n"));
  Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), VmModifier::LOCAL, id("m"), "m");
  auto* method = makeNode<ast::member::ObjectMethodNode>(d, m, 1, std::vector<ast::type::UnresolvedTypeNode*>{unresolved},
                                                         nullptr, readSlot(0));
  unresolved->fails = true;
  EXPECT_EQ(errorOf([&] { method->getFunctionNode(Value::null()); }).message(), "cannotFindType");
  // A failed resolution must leave no half-built function behind, or the next call would return it
  // instead of trying again.
  EXPECT_EQ(method->functionNode(), nullptr);
  unresolved->fails = false;
  FunctionNode* first = method->getFunctionNode(Value::null());
  EXPECT_EQ(method->getFunctionNode(Value::null()), first);
  // One resolution failed and one succeeded. The third getFunctionNode call returned the stored
  // node without resolving again.
  EXPECT_EQ(unresolved->resolutions, 2);
  // Index 0 is the receiver, 1 the owner and 2 the parameter n, which the function copies to slot
  // 0 after its type check.
  Value args[3] = {Value::null(), Value::null(), Value::ofInt(5)};
  EXPECT_EQ(first->call(args, 3).asInt(), 5);
  args[2] = str("five");
  EXPECT_EQ(errorOf([&] { first->call(args, 3); }).message(), "typeMismatch");
}

TEST_F(FunctionCallTest, AFunctionLiteralMakesANewFunctionEachTimeOverOneBody) {
  auto* unresolvedReturn = makeNode<TestUnresolvedType>(makeNode<TestType>("Any", [](const Value&) { return true; }));
  // The first evaluation fails while the return type is being resolved. The literal must remain
  // usable for the evaluations that follow.
  unresolvedReturn->fails = true;
  auto* literal = makeNode<ast::expression::literal::FunctionLiteralNode>(
      SourceSection(),
      makeNode<ast::member::UnresolvedFunctionNode>(SourceSection(), FrameDescriptor(),
                                                    ast::member::Lambda::create(SourceSection(), "f"),
                                                    std::vector<ast::type::UnresolvedTypeNode*>{}, unresolvedReturn,
                                                    constantNode(Value::ofInt(3)), 0),
      false);
  Ref<VmFrame> f = frame(str("receiver"));
  EXPECT_EQ(errorOf([&] { literal->executeGeneric(*f); }).message(), "cannotFindType");
  unresolvedReturn->fails = false;
  Value one = literal->executeGeneric(*f);
  Value two = literal->executeGeneric(*f);
  ASSERT_TRUE(one.dyn<VmFunction>() && two.dyn<VmFunction>());
  EXPECT_NE(one.heap(), two.heap());
  // The function values differ but share one call target, so the body is built once however often
  // the literal is evaluated.
  EXPECT_EQ(one.dyn<VmFunction>()->getCallTarget(), two.dyn<VmFunction>()->getCallTarget());
  EXPECT_EQ(one.dyn<VmFunction>()->getThisValue().asString()->view(), u"receiver");
  // The new function captures the frame in which the literal ran, along with that frame's
  // receiver. This is what lets its body read outer variables.
  EXPECT_EQ(one.dyn<VmFunction>()->getEnclosingFrame(), f.get());
  EXPECT_EQ(unresolvedReturn->resolutions, 2);
  EXPECT_EQ(makeNode<ast::lambda::ApplyVmFunction0Node>()->execute(one.dyn<VmFunction>()).asInt(), 3);
}

// A function that calls itself `n` times through an application node.
TEST_F(FunctionCallTest, RecursionRecordsEachCallSiteAsItUnwinds) {
  auto* apply = makeNode<ApplyVmFunction1Node>(at(50, 3));
  // The body has to name the function that is built from it, so the pointer is filled in after
  // creation. The Ref below keeps the function alive.
  VmFunction* self = nullptr;
  auto* body = makeNode<LambdaNode>([&](VmFrame& f) -> Value {
    int64_t n = f.slot(0).asInt();
    if (n == 0) throw VmExceptionBuilder().evalError("bottom").build();
    return apply->execute(self, Value::ofInt(n - 1));
  });
  Ref<VmFunction> fn = function(1, body);
  self = fn.get();
  VmException e = errorOf([&] { apply->execute(fn.get(), Value::ofInt(3)); });
  EXPECT_EQ(e.message(), "bottom");
  // The calls run with n = 3, 2, 1 and 0, and the last one throws, which gives four frames.
  ASSERT_EQ(e.stackTrace().size(), 4u);
  EXPECT_EQ(e.stackTrace()[0].location, nullptr);  // the innermost frame failed in its own body
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(e.stackTrace()[i].location, apply);
}

}  // namespace
}  // namespace vyl::core::nodetest

namespace vyl::core::nodetest {
namespace {

// Frames F0..F3, each the enclosing frame of the previous frame's owner; `invisible` names the
// frames whose owner is a function amended by a body without parameters.
class EnclosingFrameTest : public NodeTest {
 protected:
  void chain(std::initializer_list<int> invisible) {
    Ref<VmDynamic> top = VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), MemberMap::create(), 0);
    // The outermost frame belongs to an object instead of a function, and that object sits in an
    // empty frame, so the chain ends here.
    frames[3] = frame(Value::null(), top->self(), 1);
    for (int i = 2; i >= 0; --i) {
      bool hidden = std::find(invisible.begin(), invisible.end(), i) != invisible.end();
      // Built from the outside in, because an owner needs the next outer frame to exist already.
      // These functions are never called, so they have no call target.
      owners[i] = VmFunction::create(frames[i + 1], Value::null(), 0, nullptr, nullptr, hidden, false);
      frames[i] = frame(Value::null(), owners[i]->self(), 1);
    }
    // Each frame holds its own index, so the value read tells which frame the walk reached.
    for (int i = 0; i < 4; ++i) frames[i]->slot(0) = Value::ofInt(i);
  }
  int64_t readAt(int32_t levelsUp) {
    auto* node = makeNode<ast::frame::ReadFrameSlotNode>(SourceSection(), 0, makeNode<ast::frame::GetEnclosingFrameNode>(levelsUp));
    return node->executeInt(*frames[0]);
  }
  Ref<VmFrame> frames[4];
  Ref<VmFunction> owners[3];
};

TEST_F(EnclosingFrameTest, InvisibleScopesArePassedOverWithoutBeingCounted) {
  chain({1});
  // Zero levels stays in F0, which is visible. One level would land on F1, but that is hidden, so
  // the walk goes on to F2 and reads 2.
  EXPECT_EQ(readAt(0), 0);
  EXPECT_EQ(readAt(1), 2);
  EXPECT_EQ(readAt(2), 3);
  chain({0, 1});  // the start itself moves out first
  // With F0 and F1 hidden, even zero levels has to leave the start and reaches F2. One level more
  // is F3.
  EXPECT_EQ(readAt(0), 2);
  EXPECT_EQ(readAt(1), 3);
}

}  // namespace
}  // namespace vyl::core::nodetest
