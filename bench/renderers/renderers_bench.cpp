// Throughput of the renderers (bytes of output per second) on a large evaluated value: a listing
// of records, each a Dynamic with scalars, a list, a nested object and a typed object.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <functional>
#include <vector>

#include "core/ast/member/class_member.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/node_arena.h"
#include "core/ast/member/object_member.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_typed.h"
#include "core/stdlib/value_kinds.h"
#include "core/stdlib/base/json_renderer_nodes.h"
#include "core/stdlib/base/tcn_renderer_nodes.h"
#include "core/stdlib/base/yaml_renderer_nodes.h"
#include "core/stdlib/xml/renderer_nodes.h"
#include "core/runtime/vm_vyl_binary_encoder.h"

using namespace vyl::core::runtime;
using namespace vyl::core::stdlib;
using vyl::core::VClassInfo;

namespace {

// A member body that answers what its generator makes.
class GeneratorNode final : public vyl::core::ast::ExpressionNode {
 public:
  // The node carries an empty source section because it stands for no source text. The generator
  // is moved in, so the node owns the closure, but whatever the closure captured by reference must
  // still exist when the node runs.
  explicit GeneratorNode(std::function<Value()> generator)
      : ExpressionNode(SourceSection()), generator_(std::move(generator)) {}
  // The frame is ignored, so a generator cannot tell which object is being read. That is why the
  // World constructor has to set its record index before a member is computed.
  Value executeGeneric(vyl::core::ast::VmFrame&) override { return generator_(); }

 private:
  std::function<Value()> generator_;
};

// An entered context with the base classes the value needs, and the value, built once.
struct World {
  // Declaration order matters here: `enter` needs `context`, and `scope` needs `base`. C++
  // destroys them in reverse, so both guards end before the objects they refer to.
  VmContext context;
  VmContext::Enter enter{context};
  BaseModule base;
  BaseModule::Scope scope{&base};
  // A field rather than a local because the generator of "origin" reaches it through `this`.
  Ref<VmClass> point;
  Value value;

  // Builds a class in an order its parts dictate: prototype, class, supertype, then the
  // initialized mark. A null `superclass` gives a root with no parent prototype and no supertype;
  // only "Any" is made that way.
  Ref<VmClass> makeClass(const char* name, VmClass* superclass, const char* module, const char* uri) {
    // The prototype exists before its class, which takes it as an argument, so the class slot is
    // null here. Compare "origin" below, where `point` is passed in that slot.
    Ref<VmTyped> prototype = VmTyped::create(vyl::core::ast::VmFrame::createEmpty(),
                                             superclass ? Ref<VmTyped>(superclass->prototype()) : nullptr, nullptr,
                                             MemberMap::create());
    Ref<VmClass> c = VmClass::create(SourceSection(), SourceSection(), {}, {}, 0, VClassInfo::get(module, name, uri),
                                     {}, prototype);
    if (superclass) c->initSupertype(nullptr, Ref<VmClass>(superclass));
    c->setInitialized();
    return c;
  }

  // Declares a property whose default is the constant null. The points rendered here get their own
  // `x` and `y` from the `origin` map instead.
  void declare(VmClass* c, const char* name) {
    const Identifier* id = Identifier::get(std::string_view(name));
    auto init = vyl::core::ast::member::ObjectMember::create(SourceSection(), SourceSection(), 0, id, name);
    init->initConstantValue(Value::null());
    c->addProperty(vyl::core::ast::member::ClassProperty::create(SourceSection(), SourceSection(), 0, id, name, {}, {},
                                                                  Ref<VmTyped>(c->prototype()), nullptr, init));
  }

  // A member map shared by every object of one literal, as the evaluator makes them: each member
  // computes its value on first read (here from `generator`, in reading order) and every object
  // caches its own values.
  Ref<MemberMap> sharedMembers(std::vector<std::pair<const char*, std::function<Value()>>> members) {
    // The vector is taken by value so that each generator can be moved out of it into its node.
    Ref<MemberMap> map = MemberMap::create();
    for (auto& [name, generator] : members) {
      const Identifier* id = Identifier::get(std::string_view(name));
      auto m = vyl::core::ast::member::ObjectMember::create(SourceSection(), SourceSection(), 0, id, name);
      auto* body = vyl::core::ast::makeNode<GeneratorNode>(std::move(generator));
      m->initMemberNode(vyl::core::ast::makeNode<vyl::core::ast::member::UntypedObjectMemberNode>(
          vyl::core::ast::FrameDescriptor(), m, body));
      map->put(MemberKey(id), m);
    }
    return map;
  }

  // Works from the inside out: base classes, the Point class, the member maps of the nested
  // objects, the record map that refers to them, then the records. The generators hold references
  // to locals of this constructor (`i`, `dynamicPrototype`), so every member has to be computed
  // and cached before it returns.
  explicit World(int records) {
    using Id = BaseModule::ClassId;
    Ref<VmClass> any = makeClass("Any", nullptr, "vyl.base", "vyl:base");
    base.setClass(Id::Any, any);
    // The first pair spells out its type so that the bare braces after it can be deduced. "Any" is
    // registered before the loop because each of these classes extends it.
    for (auto [id, name] : {std::pair{Id::Typed, "Typed"}, {Id::Dynamic, "Dynamic"}, {Id::Listing, "Listing"},
                            {Id::List, "List"}, {Id::String, "String"}, {Id::Int, "Int"}}) {
      base.setClass(id, makeClass(name, any.get(), "vyl.base", "vyl:base"));
    }
    point = makeClass("Point", base.getClass(Id::Typed), "bench", "file:///bench.vyl");
    declare(point.get(), "x");
    declare(point.get(), "y");
    int i = 0;  // the record whose members are being computed (objects are forced in order)
    Ref<MemberMap> placement = sharedMembers({
        {"region", [&i] { return makeStringUtf8("eu-west-" + std::to_string(i % 3)); }},
        {"replicas", [&i] { return Value::ofInt(i % 5); }},
    });
    // For record 7 this gives x = 1.75 and y = -3.5. The minus applies to the integer, so record 0
    // yields 0.0 and not a negative zero.
    Ref<MemberMap> origin = sharedMembers({
        {"x", [&i] { return Value::ofFloat(i * 0.25); }},
        {"y", [&i] { return Value::ofFloat(-i * 0.5); }},
    });
    Ref<VmObject> dynamicPrototype(base.getClass(Id::Dynamic)->prototype());
    // Record 7 gets id 1000007, name "service-7-frontend", score 1.0 and active false, with region
    // "eu-west-1" and 2 replicas in its placement. The description holds quotes and a two-byte
    // UTF-8 character, so string output meets more than plain ASCII, and dividing by 7.0 mostly
    // gives fractions with many digits.
    Ref<MemberMap> record = sharedMembers({
        {"id", [&i] { return Value::ofInt(1000000 + i); }},
        {"name", [&i] { return makeStringUtf8("service-" + std::to_string(i) + "-frontend"); }},
        {"description",
         [&i] { return makeStringUtf8("A service with a \"quoted\" word and caf\xc3\xa9 number " + std::to_string(i)); }},
        {"score", [&i] { return Value::ofFloat(i / 7.0); }},
        {"active", [&i] { return Value::ofBoolean(i % 2 == 0); }},
        {"tags",
         [&i] {
           Value tags[] = {makeStringUtf8("alpha"), makeStringUtf8("beta-" + std::to_string(i)),
                           makeStringUtf8("gamma")};
           return Value::of(VmList::create(std::span<const Value>(tags, 3)));
         }},
        {"placement", [&, placement] {
           return Value::of(VmDynamic::create(vyl::core::ast::VmFrame::createEmpty(), dynamicPrototype, placement, 0));
         }},
        {"origin", [&, origin] {
           return Value::of(VmTyped::create(vyl::core::ast::VmFrame::createEmpty(), Ref<VmTyped>(point->prototype()),
                                            point, origin));
         }},
    });
    VmObjectBuilder listing(records);
    std::vector<Ref<VmDynamic>> all;
    for (int r = 0; r < records; ++r) {
      // Every record shares the one `record` map; no generator runs yet, so the records are still
      // alike at this point.
      all.push_back(VmDynamic::create(vyl::core::ast::VmFrame::createEmpty(), dynamicPrototype, record, 0));
      listing.addElement(Value::of(all.back()));
    }
    // The loop variable is the outer `i` itself, not a new index, since the generators read it by
    // reference: record 7 must be forced while `i` is 7. The listing holds the same objects, so it
    // sees the values cached here.
    for (i = 0; i < records; ++i) all[i]->force(false, true);
    value = Value::of(listing.toListing());
  }
  // Releases the values and classes while the context is still entered and open; the `enter` and
  // `scope` guards are destroyed only after this body has run.
  ~World() {
    value = Value();
    point.reset();
    base.clear();
    context.close();
  }
};

// The first call builds the value and later ones return the same World, so the benchmarks all
// render identical data. It is never deleted, which leaves its context entered until the process
// ends.
World& world() {
  static World* w = new World(250000);  // about 90 MB of indented JSON
  return *w;
}

// Renders into a fresh buffer per iteration (as a run does), or, with `reuse`, into one buffer
// that keeps its capacity (the renderer's own work, without the kernel's page faults).
template <class Render>
void run(benchmark::State& state, Render render, bool reuse = false) {
  // Fetched ahead of the timing loop, so building the records is not counted in whichever
  // benchmark runs first.
  World& w = world();
  size_t bytes = 0;
  std::string kept;
  if (reuse) render(w.value, kept);  // the buffer has its full capacity from the first timed run on
  for (auto _ : state) {
    // Declared inside the loop so that growing and freeing the buffer are part of the measured
    // time. With `reuse` it stays empty and unused.
    std::string fresh;
    std::string& out = reuse ? kept : fresh;
    // Empties the kept buffer without giving up its capacity; otherwise output could pile up from
    // one iteration to the next.
    out.clear();
    render(w.value, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // The size of the last output stands for all of them, as each iteration renders the same value
  // with the same settings.
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Json(benchmark::State& state) {
  run(state, [](const Value& v, std::string& out) {
    base::JsonRendererNodes::JsonRenderer(out, "  ", true, VylConverter()).renderDocument(v);
  });
}
BENCHMARK(BM_Json)->Unit(benchmark::kMillisecond);

// Keep the renderer arguments equal to those of BM_Json: the gap between the two results then
// shows what growing a fresh buffer costs.
void BM_JsonKeptBuffer(benchmark::State& state) {
  run(state, [](const Value& v, std::string& out) {
    base::JsonRendererNodes::JsonRenderer(out, "  ", true, VylConverter()).renderDocument(v);
  }, true);
}
BENCHMARK(BM_JsonKeptBuffer)->Unit(benchmark::kMillisecond);

// Differs from BM_Json only in the second renderer argument. The output size can change with it,
// so compare times as well as bytes per second.
void BM_JsonCompact(benchmark::State& state) {
  run(state, [](const Value& v, std::string& out) {
    base::JsonRendererNodes::JsonRenderer(out, "", true, VylConverter()).renderDocument(v);
  });
}
BENCHMARK(BM_JsonCompact)->Unit(benchmark::kMillisecond);

void BM_Tcn(benchmark::State& state) {
  run(state, [](const Value& v, std::string& out) {
    base::TcnRendererNodes::TcnRenderer(out, "  ", false, false, VylConverter()).renderValue(v);
  });
}
BENCHMARK(BM_Tcn)->Unit(benchmark::kMillisecond);

// Pairs with BM_Tcn as the two JSON benchmarks do, so its renderer arguments must match that
// one's.
void BM_TcnKeptBuffer(benchmark::State& state) {
  run(state, [](const Value& v, std::string& out) {
    base::TcnRendererNodes::TcnRenderer(out, "  ", false, false, VylConverter()).renderValue(v);
  }, true);
}
BENCHMARK(BM_TcnKeptBuffer)->Unit(benchmark::kMillisecond);

void BM_Yaml(benchmark::State& state) {
  run(state, [](const Value& v, std::string& out) {
    base::YamlRendererNodes::YamlRenderer(out, "compat", 2, true, false, VylConverter()).renderDocument(v);
  });
}
BENCHMARK(BM_Yaml)->Unit(benchmark::kMillisecond);

// XML: an element per property, whose name is written in both of its tags.
void BM_Xml(benchmark::State& state) {
  run(state, [](const Value& v, std::string& out) {
    vyl::core::stdlib::xml::RendererNodes::Renderer(out, "  ", "1.0", u"root", nullptr, VylConverter()).renderDocument(v);
  });
}
BENCHMARK(BM_Xml)->Unit(benchmark::kMillisecond);

// The binary encoding: a packed name per property and a class header per object.
void BM_VylBinary(benchmark::State& state) {
  run(state, [](const Value& v, std::string& out) {
    vyl::core::runtime::VmVylBinaryEncoder(out, VylConverter()).renderDocument(v);
  });
}
BENCHMARK(BM_VylBinary)->Unit(benchmark::kMillisecond);

}  // namespace
namespace {
// The walk alone (members collected, converted and visited), with hooks that write nearly
// nothing: what every renderer pays before its own output.
class NullRenderer final : public vyl::core::stdlib::AbstractStringRenderer {
 public:
  NullRenderer(std::string& b) : AbstractStringRenderer("x", VylConverter(), true, true, b, "") {}
  void visitBoolean(bool) override {}
  void visitBytes(VmBytes*) override {}
  void visitDataSize(VmDataSize*) override {}
  void visitDuration(VmDuration*) override {}
  void visitFloat(double) override {}
  void visitInt(int64_t) override {}
  void visitIntSeq(VmIntSeq*) override {}
  void visitNull(const Value&) override {}
  void visitPair(VmPair*) override {}
  void visitRegex(VmRegex*) override {}
  // Needs a non-empty string starting with an ASCII character, as every string made by the
  // generators does. Six strings per record (name, description, three tags, region) come to about
  // 1.5 million characters over 250,000 records.
  void visitString(VmString* s) override { out_.put((char)s->data()[0]); }
 protected:
  void startDynamic(VmDynamic*) override {}
  void startList(VmList*) override {}
  void startListing(VmListing*) override {}
  void startMap(VmMap*) override {}
  void startMapping(VmMapping*) override {}
  void startSet(VmSet*) override {}
  void startTyped(VmTyped*) override {}
  void endDynamic(VmDynamic*, bool) override {}
  void endList(VmList*) override {}
  void endListing(VmListing*, bool) override {}
  void endMap(VmMap*) override {}
  void endMapping(VmMapping*, bool) override {}
  void endSet(VmSet*) override {}
  void endTyped(VmTyped*, bool) override {}
  // This hook and the others that call `visit` keep the walk going: each hands its value back to
  // the base class for dispatch. Were `visitProperty` left empty, nothing inside a record would be
  // reached.
  void visitDocument(const Value& v) override { visit(v); }
  void visitTopLevelValue(const Value& v) override { visit(v); }
  void visitElement(int64_t, const Value& v, bool) override { visit(v); }
  // Keys are dropped without being visited, so only the values of entries count towards the walk.
  void visitEntryKey(const Value&, bool) override {}
  void visitEntryValue(const Value& v) override { visit(v); }
  void visitProperty(const Identifier*, const Value& v, bool) override { visit(v); }
  void visitRenderDirective(VmTyped*) override {}
};
// Compare this with the other benchmarks by time, not by bytes per second: so little is written
// that its throughput figure says nothing about the speed of the walk.
void BM_Walk(benchmark::State& state) {
  run(state, [](const Value& v, std::string& out) { NullRenderer(out).renderDocument(v); });
}
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);
}
