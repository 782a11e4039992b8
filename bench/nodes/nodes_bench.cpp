// Evaluator node throughput: calls of a recursive function body, and a listing of 100,000
// objects each made by amending a class prototype.
#include <benchmark/benchmark.h>

#include "core/ast/expression/literal/elements_literal_node.h"
#include "core/ast/expression/literal/properties_literal_node.h"
#include "core/ast/frame/frame_slot_nodes.h"
#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/ast/member/element_or_entry_nodes.h"
#include "core/ast/member/function_nodes.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;
using ast::ExpressionNode;
using ast::FrameDescriptor;
using ast::makeNode;
using ast::VmFrame;

// The few operators the benchmarked body needs, on Ints only (the real ones come with the
// operator nodes).
class LessThanNode final : public ExpressionNode {
 public:
  // Both operands go through `adopt` as the node is built, before any run can reach them; the two
  // pointers are not replaced later in this class.
  LessThanNode(ExpressionNode* l, ExpressionNode* r) : left_(adopt(l)), right_(adopt(r)) {}
  Value executeGeneric(VmFrame& f) override { return Value::ofBoolean(executeBoolean(f)); }
  // The comparison itself sits in the Boolean entry point, and `executeGeneric` only boxes its
  // result. `IfNode` asks through this one, so a test such as `n < 2` makes no `Value` for its
  // answer.
  bool executeBoolean(VmFrame& f) override { return left_->executeInt(f) < right_->executeInt(f); }
  VYL_NODE_CHILDREN(left_, right_)

 private:
  ExpressionNode* left_;
  ExpressionNode* right_;
};

class ArithmeticNode final : public ExpressionNode {
 public:
  ArithmeticNode(char op, ExpressionNode* l, ExpressionNode* r) : op_(op), left_(adopt(l)), right_(adopt(r)) {}
  Value executeGeneric(VmFrame& f) override { return Value::ofInt(executeInt(f)); }
  // The operands are read into locals on separate lines, which fixes the order: in `fib(n - 1) +
  // fib(n - 2)` the left call finishes before the right one starts.
  int64_t executeInt(VmFrame& f) override {
    int64_t a = left_->executeInt(f);
    int64_t b = right_->executeInt(f);
    // Any `op` other than '+' subtracts. The benchmark builds nodes with '+' and '-' only, and its
    // sums stay small: fib(25) is 75025.
    return op_ == '+' ? a + b : a - b;
  }
  VYL_NODE_CHILDREN(left_, right_)

 private:
  char op_;
  ExpressionNode* left_;
  ExpressionNode* right_;
};

// Executes the condition and then just one branch, which is what ends the recursion: for n = 1 the
// test 1 < 2 holds, the slot is read, and neither call node runs.
class IfNode final : public ExpressionNode {
 public:
  IfNode(ExpressionNode* c, ExpressionNode* t, ExpressionNode* e) : cond_(adopt(c)), then_(adopt(t)), else_(adopt(e)) {}
  Value executeGeneric(VmFrame& f) override {
    return cond_->executeBoolean(f) ? then_->executeGeneric(f) : else_->executeGeneric(f);
  }
  VYL_NODE_CHILDREN(cond_, then_, else_)

 private:
  ExpressionNode* cond_;
  ExpressionNode* then_;
  ExpressionNode* else_;
};

// Applies `self` (set once the function exists) to the argument, as a call of `fib` would.
class CallSelfNode final : public ExpressionNode {
 public:
  // Each call site makes an application node of its own. The argument is executed in the caller's
  // frame `f` before the application node is entered, so a nested call starts with its argument
  // already computed.
  explicit CallSelfNode(ExpressionNode* argument) : argument_(adopt(argument)), apply_(adopt(makeNode<ast::lambda::ApplyVmFunction1Node>())) {}
  Value executeGeneric(VmFrame& f) override { return apply_->execute(self, argument_->executeGeneric(f)); }
  int64_t executeInt(VmFrame& f) override { return apply_->execute(self, argument_->executeGeneric(f)).asInt(); }
  // A plain pointer that owns nothing. The function's body contains this node, so the function can
  // only be filled in after both are built; it must be set before the first execution and stay
  // alive, held by a `Ref` elsewhere, for as long as the node may run.
  VmFunction* self = nullptr;
  VYL_NODE_CHILDREN(argument_, apply_)

 private:
  ExpressionNode* argument_;
  ast::lambda::ApplyVmFunction1Node* apply_;
};

// The small runtime both benchmarks run in. Member order matters: the context is built and entered
// before the base module and its scope, and destruction goes the other way, so the context is left
// only after the destructor's body has closed it.
struct Context {
  VmContext context;
  VmContext::Enter enter{context};
  BaseModule base;
  BaseModule::Scope scope{&base};
  Ref<VmClass> anyClass, typedClass, listingClass, dynamicClass;

  // Builds a class with no members besides its prototype. The supertype is set before the class is
  // marked initialized; a null `superclass` skips that step and is passed for `Any` alone.
  Ref<VmClass> makeClass(const char* name, VmClass* superclass, int32_t modifiers) {
    Ref<VmTyped> prototype = VmTyped::create(VmFrame::createEmpty(), nullptr, nullptr, MemberMap::create());
    Ref<VmClass> c = VmClass::create(SourceSection(), SourceSection(), {}, {}, modifiers,
                                     VClassInfo::get("vyl.base", name, "vyl:base"), {}, prototype);
    if (superclass) c->initSupertype(nullptr, Ref<VmClass>(superclass));
    c->setInitialized();
    return c;
  }
  // `Any` comes first because the other classes made here take it as their superclass.
  Context() {
    anyClass = makeClass("Any", nullptr, ast::member::VmModifier::ABSTRACT);
    typedClass = makeClass("Typed", anyClass.get(), ast::member::VmModifier::OPEN);
    listingClass = makeClass("Listing", anyClass.get(), 0);
    dynamicClass = makeClass("Dynamic", anyClass.get(), ast::member::VmModifier::OPEN);
    base.setClass(BaseModule::ClassId::Any, anyClass);
    base.setClass(BaseModule::ClassId::Typed, typedClass);
    base.setClass(BaseModule::ClassId::Listing, listingClass);
    base.setClass(BaseModule::ClassId::Dynamic, dynamicClass);
    // Registers six classes, Function0 to Function5. The id is computed by adding `i` to
    // `Function0`, so these enumerators must follow one another in that order; i = 1 gives
    // `Function1`.
    for (int i = 0; i <= 5; ++i)
      base.setClass(static_cast<BaseModule::ClassId>(static_cast<int>(BaseModule::ClassId::Function0) + i),
                    makeClass(("Function" + std::to_string(i)).c_str(), anyClass.get(), 0));
  }
  // Drops the base module's classes and then this object's own references before closing the
  // context. The context is still entered at this point, since `enter` is destroyed only after
  // this body.
  ~Context() {
    base.clear();
    anyClass.reset();
    typedClass.reset();
    listingClass.reset();
    dynamicClass.reset();
    context.close();
  }
};

// fib(n) = if (n < 2) n else fib(n - 1) + fib(n - 2), as a function value whose body is a
// `FunctionNode`; each call goes through an application node, a new frame and the parameter's
// type node.
void BM_RecursiveCalls(benchmark::State& state) {
  // Declared first so that it is destroyed last: the `Ref` locals below it are released before the
  // context closes.
  Context c;
  // Makes a new node at each use, so that no node ends up under two parents. Slot 0 is where the
  // parameter `n` lives.
  auto slot = [] { return makeNode<ast::frame::ReadExactFrameSlotNode>(SourceSection(), 0); };
  auto constant = [](int64_t v) { return makeNode<ast::ConstantValueNode>(Value::ofInt(v)); };
  auto* call1 = makeNode<CallSelfNode>(makeNode<ArithmeticNode>('-', slot(), constant(1)));
  auto* call2 = makeNode<CallSelfNode>(makeNode<ArithmeticNode>('-', slot(), constant(2)));
  auto* body = makeNode<IfNode>(makeNode<LessThanNode>(slot(), constant(2)), slot(),
                                makeNode<ArithmeticNode>('+', call1, call2));
  // The frame has one named slot, `n`. Being the first added, it is slot 0, the number that
  // `slot()` reads and that the type node is given for its write.
  FrameDescriptor d;
  d.addSlot(Identifier::get("n"));
  auto* type = makeNode<ast::type::UnknownTypeNode>();
  type->initWriteSlotNode(0);
  auto* fibRoot = makeNode<ast::member::FunctionNode>(d, ast::member::Lambda::create(SourceSection(), "fib"), 1,
                                                      std::vector<ast::type::TypeNode*>{type}, nullptr, true, body);
  Ref<VmFunction> fib = VmFunction::create(VmFrame::createEmpty(), Value::null(), 1, fibRoot);
  // Closes the recursion. It must come before the first `execute`, because any n of 2 or more
  // reaches both call nodes.
  call1->self = call2->self = fib.get();
  auto* apply = makeNode<ast::lambda::ApplyVmFunction1Node>();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    Value r = apply->execute(fib.get(), Value::ofInt(n));
    benchmark::DoNotOptimize(r.asInt());
  }
  // fib(n) makes 2 * fib(n + 1) - 1 calls.
  int64_t a = 0, b = 1;
  // After k steps `a` is fib(k), so n + 1 steps leave fib(n + 1). For n = 25 that is 121393,
  // giving 2 * 121393 - 1 = 242785 calls per iteration.
  for (int64_t i = 0; i < n + 1; ++i) {
    int64_t t = a + b;
    a = b;
    b = t;
  }
  state.counters["calls"] = benchmark::Counter(static_cast<double>(2 * a - 1) * state.iterations(),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecursiveCalls)->Arg(25)->Unit(benchmark::kMillisecond);

// new Listing { for 100,000 i: new Item { x = i } }: a listing of element members, each an
// element body whose value is a properties literal amending the class `Item`; every element is
// then read, which makes the 100,000 objects.
void BM_ListingOfAmendedObjects(benchmark::State& state) {
  Context c;
  Ref<VmClass> item = c.makeClass("Item", c.typedClass.get(), 0);
  {
    Ref<ast::member::ObjectMember> init = ast::member::ObjectMember::create(SourceSection(), SourceSection(), 0,
                                                                             Identifier::get("x"), "Item.x");
    init->initConstantValue(Value::ofInt(0));
    // Gives `Item` a property `x` whose default is 0, which the amending body below overrides with
    // 1.
    item->addProperty(ast::member::ClassProperty::create(SourceSection(), SourceSection(), 0, Identifier::get("x"),
                                                         "Item.x", {}, {}, Ref<VmTyped>(item->prototype()), nullptr,
                                                         init));
  }
  const int32_t count = static_cast<int32_t>(state.range(0));
  // The body `new Item { x = 1 }`, shared by every element (as a `for` generator's would be).
  Ref<MemberMap> itemMembers = MemberMap::create();
  Ref<ast::member::ObjectMember> x = ast::member::ObjectMember::create(SourceSection(), SourceSection(), 0,
                                                                        Identifier::get("x"), "x");
  x->initConstantValue(Value::ofInt(1));
  // The key is the same identifier as the class property's name, so the member overrides `x`
  // rather than adding another property.
  itemMembers->put(MemberKey(Identifier::get("x")), x);
  auto* literal = makeNode<ast::expression::literal::PropertiesLiteralNode>(
      SourceSection(), "bench", false, std::nullopt, std::vector<ast::type::UnresolvedTypeNode*>{}, itemMembers,
      makeNode<ast::ConstantValueNode>(item->self()));
  Ref<ast::member::ObjectMember> first = ast::member::ObjectMember::create(
      SourceSection(), SourceSection(), ast::member::VmModifier::ELEMENT, nullptr, "element");
  auto* elementBody = makeNode<ast::member::ElementOrEntryNode>(FrameDescriptor(), first, literal);
  std::vector<Ref<ast::member::ObjectMember>> elements;
  elements.reserve(count);
  // Each element has a member object of its own, while all of them point to the one `elementBody`;
  // only the small member grows with `count`, not the node tree.
  for (int32_t i = 0; i < count; ++i) {
    Ref<ast::member::ObjectMember> e = ast::member::ObjectMember::create(
        SourceSection(), SourceSection(), ast::member::VmModifier::ELEMENT, nullptr, "element");
    e->initMemberNode(elementBody);
    elements.push_back(e);
  }
  auto* listingLiteral = makeNode<ast::expression::literal::ElementsLiteralNode>(
      SourceSection(), "bench", false, std::nullopt, std::vector<ast::type::UnresolvedTypeNode*>{}, MemberMap::create(),
      elements, makeNode<ast::ConstantValueNode>(c.listingClass->self()));
  Ref<VmFrame> frame = VmFrame::createEmpty();
  for (auto _ : state) {
    // The literal is executed in every iteration, so the listing is built anew each time, and its
    // release at the end of the iteration falls within the measured time.
    Value listing = listingLiteral->executeGeneric(*frame);
    // `l` borrows from `listing`, which must stay in scope while the elements are read.
    auto* l = listing.dyn<VmListing>();
    for (int32_t i = 0; i < count; ++i) {
      Value element = VmUtils::readMember(l, MemberKey::element(i));
      benchmark::DoNotOptimize(element.heap());
    }
  }
  state.counters["objects"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListingOfAmendedObjects)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
