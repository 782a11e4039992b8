// Type-check throughput on the paths that every typed property read and typed call takes:
// final and open class checks, scalar checks, unions, and `is` tests that answer false.
#include <benchmark/benchmark.h>

#include "core/ast/member/vm_modifier.h"
#include "core/ast/node_arena.h"
#include "core/ast/type/class_type_nodes.h"
#include "core/ast/type/scalar_type_nodes.h"
#include "core/ast/type/type_test_nodes.h"
#include "core/ast/type/union_type_nodes.h"
#include "core/runtime/base_module.h"
#include "core/runtime/member_map.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_typed.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;
using namespace vyl::core::ast::type;
using ast::makeNode;
using ast::VmFrame;

// An entered context with the few classes the checks name.
struct World {
  // Members initialize in declaration order, so the context is entered and the base module is in
  // scope before makeClass builds the first class. The classes depend on that order among
  // themselves too: any comes before shape and shape before circle, because each is passed on as
  // the next one's superclass.
  VmContext context;
  VmContext::Enter enter{context};
  BaseModule base;
  BaseModule::Scope scope{&base};
  Ref<VmClass> any = makeClass("Any", nullptr, ast::member::VmModifier::ABSTRACT);
  Ref<VmClass> shape = makeClass("Shape", any.get(), ast::member::VmModifier::OPEN);
  Ref<VmClass> circle = makeClass("Circle", shape.get(), 0);
  Ref<VmFrame> frame = VmFrame::createEmpty();

  // Runs after the member initializers, so any already exists and can be registered and used as
  // the superclass here.
  World() {
    using Id = BaseModule::ClassId;
    base.setClass(Id::Any, any);
    // Spelling out std::pair in the first element gives the list its element type; the bare braces
    // after it convert to that type.
    for (auto [id, name] : {std::pair{Id::Int, "Int"}, {Id::String, "String"}, {Id::Float, "Float"}})
      base.setClass(id, makeClass(name, any.get(), ast::member::VmModifier::EXTERNAL));
  }
  // The body runs before any member is destroyed, so the base module is cleared and the context
  // closed while scope and enter are still in place.
  ~World() {
    base.clear();
    context.close();
  }
  // The prototype is made first, with no parent and no class, because VmClass::create takes it as
  // an argument. A null super skips the supertype link, which is how Any becomes the root.
  Ref<VmClass> makeClass(const char* name, VmClass* super, int32_t modifiers) {
    Ref<VmTyped> prototype = VmTyped::create(VmFrame::createEmpty(), nullptr, nullptr, MemberMap::create());
    Ref<VmClass> c = VmClass::create(SourceSection(), SourceSection(), {}, {}, modifiers,
                                     VClassInfo::get("bench", name, "file:///bench.vyl"), {}, prototype);
    if (super) c->initSupertype(nullptr, Ref<VmClass>(super));
    return c;
  }
  // Builds the object directly, with an empty member map, the class's prototype as parent and c as
  // its class.
  Value instance(VmClass* c) {
    return Value::of(VmTyped::create(VmFrame::createEmpty(), Ref<VmTyped>(c->prototype()), Ref<VmClass>(c),
                                     MemberMap::create()));
  }
};

// Circle has no modifiers, so it is neither open nor abstract, and the value's class is exactly
// the one checked. Node and value are built before the loop, which leaves only execute in the
// timing.
void BM_FinalClassCheck(benchmark::State& state) {
  World w;
  TypeNode* check = makeNode<FinalClassTypeNode>(SourceSection(), w.circle);
  Value v = w.instance(w.circle.get());
  for (auto _ : state) benchmark::DoNotOptimize(check->execute(*w.frame, v));
}
BENCHMARK(BM_FinalClassCheck);

// The value is a Circle checked against Shape, so its own class does not match and the check has
// to accept it through the supertype, one step up.
void BM_OpenClassCheckOfASubclass(benchmark::State& state) {
  World w;
  TypeNode* check = makeNode<NonFinalClassTypeNode>(SourceSection(), w.shape);
  Value v = w.instance(w.circle.get());
  for (auto _ : state) benchmark::DoNotOptimize(check->execute(*w.frame, v));
}
BENCHMARK(BM_OpenClassCheckOfASubclass);

void BM_IntCheck(benchmark::State& state) {
  World w;
  TypeNode* check = makeNode<IntTypeNode>();
  Value v = Value::ofInt(42);
  for (auto _ : state) benchmark::DoNotOptimize(check->execute(*w.frame, v));
}
BENCHMARK(BM_IntCheck);

// `Int|String` given a String: the first member fails, the second accepts.
void BM_UnionSecondMember(benchmark::State& state) {
  World w;
  TypeNode* check = makeNode<UnionTypeNode>(SourceSection(), -1,
                                            std::vector<TypeNode*>{makeNode<IntTypeNode>(), makeNode<StringTypeNode>()});
  Value v = makeStringUtf8("s");
  for (auto _ : state) benchmark::DoNotOptimize(check->execute(*w.frame, v));
}
BENCHMARK(BM_UnionSecondMember);

// The failing check itself, as a mismatch signal raised and caught.
void BM_FailedCheckRaised(benchmark::State& state) {
  World w;
  TypeNode* check = makeNode<IntTypeNode>();
  Value v = makeStringUtf8("s");
  for (auto _ : state) {
    // The try is inside the loop so that each iteration pays for one throw and one catch; around
    // the loop, the first mismatch would end it.
    try {
      check->execute(*w.frame, v);
    } catch (const VmTypeMismatchException& e) {
      benchmark::DoNotOptimize(&e);
    }
  }
}
BENCHMARK(BM_FailedCheckRaised);

}  // namespace
