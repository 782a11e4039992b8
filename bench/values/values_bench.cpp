// Speed of the object model on the evaluator's hottest paths: member reads along a 10-deep
// parent chain (cached, uncached, with a body to run) and amending an object.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/ast/member/member_node.h"
#include "core/ast/member/object_member.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

using namespace vyl::core;
using namespace vyl::core::runtime;
using ast::VmFrame;
using ast::member::ObjectMember;

namespace {

// A member body that returns the receiver's depth-independent constant, as a cheap body.
class ConstantBody final : public ast::member::MemberNode {
 public:
  explicit ConstantBody(ast::ExpressionNode* body) : MemberNode(SourceSection(), body) {}
  std::string getName() const override { return "body"; }
  const SourceSection& getHeaderSection() const override { return header_; }
  Value executeImpl(VmFrame& frame) override { return bodyNode_->executeGeneric(frame); }

 private:
  SourceSection header_;
};

constexpr int kDepth = 10;
constexpr int kPropertiesPerLevel = 5;

// A context with a `Dynamic` class and a chain of kDepth dynamic objects, each defining
// kPropertiesPerLevel properties of its own (constants, or bodies when `withBodies`).
struct Chain {
  VmContext context;
  VmContext::Enter enter{context};
  BaseModule base;
  BaseModule::Scope scope{&base};
  std::vector<Ref<VmDynamic>> levels;
  std::vector<Ref<MemberMap>> maps;
  const Identifier* rootProperty = nullptr;

  explicit Chain(bool withBodies) {
    Ref<VmTyped> prototype = VmTyped::create(VmFrame::createEmpty(), nullptr, nullptr, MemberMap::create());
    Ref<VmClass> dynamic =
        VmClass::create(SourceSection(), SourceSection(), {}, {}, ast::member::VmModifier::OPEN,
                        VClassInfo::get("vyl.base", "Dynamic", "vyl:base"), {}, prototype);
    dynamic->setInitialized();
    base.setClass(BaseModule::ClassId::Dynamic, dynamic);
    Ref<VmObject> parent(prototype.get());
    for (int level = 0; level < kDepth; ++level) {
      Ref<MemberMap> members = MemberMap::create();
      for (int p = 0; p < kPropertiesPerLevel; ++p) {
        std::string name = "p" + std::to_string(level) + "_" + std::to_string(p);
        const Identifier* id = Identifier::get(name);
        if (level == 0 && p == 0) rootProperty = id;
        Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), 0, id, name);
        if (withBodies) {
          m->initMemberNode(ast::makeNode<ConstantBody>(ast::makeNode<ast::ConstantValueNode>(Value::ofInt(level))));
        } else {
          m->initConstantValue(Value::ofInt(level));
        }
        members->put(MemberKey(id), m);
      }
      maps.push_back(members);
      Ref<VmDynamic> object = VmDynamic::create(VmFrame::createEmpty(), parent, members, 0);
      levels.push_back(object);
      parent = Ref<VmObject>(object.get());
    }
  }
  ~Chain() {
    levels.clear();
    base.clear();
    context.close();
  }
  VmDynamic* leaf() const { return levels.back().get(); }
};

// A property defined 10 levels up, read again through the object that cached it: one cache probe.
void BM_ReadCachedMemberOf10DeepChain(benchmark::State& state) {
  Chain chain(false);
  MemberKey key(chain.rootProperty);
  VmUtils::readMember(chain.leaf(), key);
  for (auto _ : state) benchmark::DoNotOptimize(VmUtils::readMember(chain.leaf(), key));
}
BENCHMARK(BM_ReadCachedMemberOf10DeepChain);

// A fresh object amending the chain's leaf reads the root's property: the cache misses, the
// parent chain is walked 11 objects deep, the constant is stored in the new object's cache.
void BM_ReadUncachedMemberOf10DeepChain(benchmark::State& state) {
  Chain chain(false);
  MemberKey key(chain.rootProperty);
  Ref<VmFrame> frame = VmFrame::createEmpty();
  Ref<VmObject> leaf(chain.leaf());
  for (auto _ : state) {
    Ref<VmDynamic> reader = VmDynamic::create(frame, leaf, Ref<MemberMap>(MemberMap::empty()), 0);
    benchmark::DoNotOptimize(VmUtils::readMember(reader.get(), key));
  }
}
BENCHMARK(BM_ReadUncachedMemberOf10DeepChain);

// The same with a member body to run (a root-node call with a fresh frame).
void BM_ReadUncachedComputedMemberOf10DeepChain(benchmark::State& state) {
  Chain chain(true);
  MemberKey key(chain.rootProperty);
  Ref<VmFrame> frame = VmFrame::createEmpty();
  Ref<VmObject> leaf(chain.leaf());
  for (auto _ : state) {
    Ref<VmDynamic> reader = VmDynamic::create(frame, leaf, Ref<MemberMap>(MemberMap::empty()), 0);
    benchmark::DoNotOptimize(VmUtils::readMember(reader.get(), key));
  }
}
BENCHMARK(BM_ReadUncachedComputedMemberOf10DeepChain);

// Forcing a fresh amendment of the chain: all 50 members computed and cached in it.
void BM_ForceAmendmentOf10DeepChain(benchmark::State& state) {
  Chain chain(false);
  Ref<VmFrame> frame = VmFrame::createEmpty();
  Ref<VmObject> leaf(chain.leaf());
  for (auto _ : state) {
    Ref<VmDynamic> reader = VmDynamic::create(frame, leaf, Ref<MemberMap>(MemberMap::empty()), 0);
    reader->force(false);
    benchmark::DoNotOptimize(reader.get());
  }
}
BENCHMARK(BM_ForceAmendmentOf10DeepChain);

// Amending: the object a literal makes, sharing the literal's member map.
void BM_AmendObject(benchmark::State& state) {
  Chain chain(false);
  Ref<VmFrame> frame = VmFrame::createEmpty();
  Ref<VmObject> leaf(chain.leaf());
  Ref<MemberMap> literal = chain.maps.back();
  for (auto _ : state) {
    Ref<VmDynamic> amended = VmDynamic::create(frame, leaf, literal, 0);
    benchmark::DoNotOptimize(amended.get());
  }
}
BENCHMARK(BM_AmendObject);

}  // namespace
