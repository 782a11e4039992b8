// The renderer walk: member order and skipping, isFirst after skipped members, forcing before
// output, hints, error locations, directives and deep values.
#include "core/runtime/cancellation.h"
#include "core/stdlib/base/json_renderer_nodes.h"
#include "core/stdlib/base/tcn_renderer_nodes.h"
#include "core/stdlib/base/yaml_renderer_nodes.h"
#include "core/stdlib/jsonnet/renderer_nodes.h"
#include "core/stdlib/vylbinary/renderer_nodes.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::base::JsonRendererNodes;
using stdlib::base::TcnRendererNodes;
using stdlib::base::YamlRendererNodes;

// These tests drive the shared renderer walk, mostly through the JSON renderer and in places
// through the Tcn, YAML, Jsonnet and binary ones. Most of them render a small value in one static
// call and compare the whole text or the error. Where the state at the moment of failure matters,
// a renderer is created over a string the test owns, so what was written before the exception can
// still be inspected. The fixture adds compact JSON settings and a member that fails when it is
// read.
class RenderWalkTest : public RenderTest {
 protected:
  // An empty indent puts the JSON on a single line, which lets the tests compare whole strings.
  // Null properties are dropped by default, so a test that expects `null` in the output must pass
  // false.
  VmTyped* json(bool omitNull = true) { return settings({{"indent", str("")}, {"omitNullProperties", B(omitNull)}}); }
  std::string compact(const Value& v, bool omitNull = true) { return JsonRendererNodes::renderValue(json(omitNull), v); }
  // The error is raised when the member is read, not when the object is built, so it surfaces in
  // the middle of the walk. The lambda captures `name` as a bare pointer, so the text must outlive
  // the object; the callers pass string literals.
  Value undefinedMember(const char* name) {
    return dynComputed({{name,
                         [name](ast::VmFrame& f) -> Value {
                           throw VmExceptionBuilder().undefinedPropertyValue(id(name), f.argument(0)).build();
                         },
                         SourceSection()}});
  }
};

TEST_F(RenderWalkTest, TypedMembersComeInDeclarationOrder) {
  Ref<VmClass> parent = userClass("P", {"p"});
  Ref<VmClass> c = userClass("C", {"a", "b", "c"}, parent.get());
  // The hidden member has a value, yet 9 appears in none of the expected outputs.
  declare(c.get(), "h", VmModifier::HIDDEN, I(9));
  // The values are given in the order c, a, p, but the output is p, a, b, c: the parent class's
  // member comes first, then the class's own in declaration order. No value is given for b, which
  // therefore renders as null when nulls are kept.
  Value v = Value::of(instance(c.get(), {{"c", I(3)}, {"a", I(1)}, {"p", I(0)}}));
  EXPECT_EQ(compact(v, false), "{\"p\":0,\"a\":1,\"b\":null,\"c\":3}");
  // With nulls skipped the first rendered member still opens without a comma.
  EXPECT_EQ(compact(Value::of(instance(c.get(), {{"b", I(2)}}))), "{\"b\":2}");
  EXPECT_EQ(compact(Value::of(instance(c.get(), {}))), "{}");
}

TEST_F(RenderWalkTest, LocalMembersAndModuleDeclarationsAreSkipped) {
  // The map is filled by hand so that the local member comes before `a`. Skipping it must leave no
  // trace, not even a comma in front of the first member written.
  Ref<MemberMap> members = MemberMap::create();
  const Identifier* local = Identifier::property(u"secret", true);
  Ref<ObjectMember> l = ObjectMember::create(SourceSection(), SourceSection(), VmModifier::LOCAL, local, "secret");
  l->initConstantValue(I(1));
  members->put(MemberKey(local), l);
  Ref<ObjectMember> a = ObjectMember::create(SourceSection(), SourceSection(), 0, id("a"), "a");
  a->initConstantValue(I(2));
  members->put(MemberKey(id("a")), a);
  Value d = Value::of(VmDynamic::create(ast::VmFrame::createEmpty(), Ref<VmObject>(baseClass(Id::Dynamic)->prototype()),
                                        members, 0));
  EXPECT_EQ(compact(d), "{\"a\":2}");

  Value m = module({{"x", I(1)}});
  VmClass* moduleClass = m.as<VmTyped>()->getVmClass();
  Ref<VmClass> declared = userClass("Declared", {});
  // The class declaration sits between x and y among the module class's members. Finding y in the
  // output shows that the walk passes over the declaration and goes on, instead of ending there.
  declare(moduleClass, "Declared", VmModifier::CLASS, declared->self());
  declare(moduleClass, "y", 0, I(2));
  EXPECT_EQ(compact(m), "{\"x\":1,\"y\":2}");
}

TEST_F(RenderWalkTest, AnAmendedKeyKeepsItsFirstPosition) {
  // A Dynamic amending another: parent members first, an overridden key at its first place.
  VmObjectBuilder parentMembers;
  parentMembers.addProperty(id("a"), I(1)).addProperty(id("b"), I(2));
  Ref<VmDynamic> parent = parentMembers.toDynamic();
  Ref<MemberMap> own = MemberMap::create();
  // The child defines c before a, yet a comes out first with the child's value 10. The position
  // comes from the parent and the value from the child; c, which the parent lacks, follows after
  // b.
  for (auto [name, value] : {std::pair{"c", 3}, std::pair{"a", 10}}) {
    Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), 0, id(name), name);
    m->initConstantValue(I(value));
    own->put(MemberKey(id(name)), m);
  }
  Value child = Value::of(VmDynamic::create(ast::VmFrame::createEmpty(), Ref<VmObject>(parent.get()), own, 0));
  EXPECT_EQ(compact(child), "{\"a\":10,\"b\":2,\"c\":3}");
}

TEST_F(RenderWalkTest, AnObjectIsForcedBeforeItsFirstOutput) {
  Value failing = dynComputed({{"x", [](ast::VmFrame&) -> Value { throw VmExceptionBuilder().evalError("boom").build(); },
                                SourceSection()}});
  std::string out;
  auto renderer = JsonRendererNodes::createRenderer(json(), out);
  // The expected output ends right after the key `"b":` with no opening brace. Members of the
  // inner object are evaluated before anything of that object is written, while the outer object,
  // whose own members evaluated without error, is already partly out.
  VmException e = errorOf([&] { renderer->renderValue(dyn({{"a", I(1)}, {"b", failing}})); });
  EXPECT_EQ(e.message(), "boom");
  EXPECT_EQ(out, "{\"a\":1,\"b\":");
}

TEST_F(RenderWalkTest, UndefinedValuesNameTheRenderedPath) {
  // The path combines a property, an element index and a property: `wrap`, then `[0]` for the
  // listing's first element, then `a`.
  VmException e = errorOf([&] { compact(dyn({{"wrap", listing({undefinedMember("a")})}})); });
  ASSERT_TRUE(hintOf(e));
  EXPECT_EQ(*hintOf(e), "The above error occurred when rendering path `wrap[0].a`.");
  // `for` is a keyword, so the path puts it in backticks. Rendering a module as a document also
  // adds the module's URI to the hint.
  e = errorOf([&] { JsonRendererNodes::renderDocument(json(), module({{"m", undefinedMember("for")}})); });
  ASSERT_TRUE(hintOf(e));
  EXPECT_EQ(*hintOf(e), "The above error occurred when rendering path `m.`for`` of module `file:///test.vyl`.");
}

TEST_F(RenderWalkTest, AConvertedTopLevelValueExplainsItsErrors) {
  // The converter ignores its argument and turns the Int 1 into a list holding a function, which
  // JSON cannot render. The failure thus comes from the converted value, not from the one passed
  // in.
  Value toFunction = fn1([this](const Value&) { return list({fn1([](const Value& v) { return v; })}); });
  VmTyped* r = settings({{"indent", str("")}, {"omitNullProperties", B(true)},
                         {"converters", mapping({{str("^"), toFunction}})}});
  VmException e = errorOf([&] { JsonRendererNodes::renderDocument(r, I(1)); });
  EXPECT_EQ(e.message(), "cannotRenderTypeAddConverter");
  ASSERT_TRUE(hintOf(e));
  // Asking `rfind` for a match at position 0 makes this a starts-with test.
  EXPECT_EQ(hintOf(e)->rfind("This value was converted during rendering. Previous: ", 0), 0u) << *hintOf(e);
  EXPECT_NE(hintOf(e)->find(". After: "), std::string::npos);
  // A converter that answers its argument leaves the error alone.
  Value same = fn1([](const Value& v) { return v; });
  VmTyped* r2 = settings({{"indent", str("")}, {"omitNullProperties", B(true)}, {"converters", mapping({{str("^"), same}})}});
  // This list already holds a function before conversion, so it fails to render even though the
  // converter changes nothing.
  Value f = list({fn1([](const Value& v) { return v; })});
  e = errorOf([&] { JsonRendererNodes::renderDocument(r2, f); });
  EXPECT_FALSE(hintOf(e));
}

TEST_F(RenderWalkTest, RefusalsPointAtTheMember) {
  // The function sits in member f of the object under d, and only f is given the section at(10,
  // 3). The error must carry the section of the innermost member that holds the refused value.
  VmException e = errorOf([&] { compact(dyn({{"d", dynAt("f", fn1([](const Value& v) { return v; }), at(10, 3))}})); });
  EXPECT_EQ(e.message(), "cannotRenderTypeAddConverter");
  EXPECT_TRUE(e.sourceSection() == at(10, 3));
}

TEST_F(RenderWalkTest, RenderDirectivesStandInForValuesEverywhere) {
  Value d = directive("RAW");
  EXPECT_EQ(JsonRendererNodes::renderDocument(json(), d), "RAW\n");
  // The directive's text is written without quotes in each position, even as a map key, where an
  // ordinary string would be quoted.
  EXPECT_EQ(compact(dyn({{"p", d}, {"m", map({{d, d}})}, {"l", list({d})}})), "{\"p\":RAW,\"m\":{RAW:RAW},\"l\":[RAW]}");
}

TEST_F(RenderWalkTest, ValuesThatReachThemselvesEndInStackOverflow) {
  // The listing has no finite text, so each of these renders can end only through the depth error.
  // The settings objects are built before the switch to the small stack.
  Value self = selfListing();
  VmTyped* tcn = settings({{"indent", str("  ")}, {"omitNullProperties", B(false)}, {"useCustomStringDelimiters", B(false)}});
  VmTyped* yaml = settings({{"mode", str("compat")}, {"indentWidth", I(2)}, {"omitNullProperties", B(true)}, {"isStream", B(false)}});
  VmTyped* binary = settings({});
  VmTyped* jsonRenderer = json();
  // The stack overflow error, as the user's error: not the host overflow that is taken for an
  // internal one.
  auto isUserOverflow = [](const VmException& e) { return e.message() == "stackOverflow" && !e.isStackOverflow(); };
  onSmallStack([&] {
    EXPECT_TRUE(isUserOverflow(errorOf([&] { JsonRendererNodes::renderValue(jsonRenderer, self); })));
    EXPECT_TRUE(isUserOverflow(errorOf([&] { TcnRendererNodes::renderValue(tcn, self); })));
    EXPECT_TRUE(isUserOverflow(errorOf([&] { YamlRendererNodes::renderDocument(yaml, self); })));
    EXPECT_TRUE(isUserOverflow(errorOf([&] { stdlib::vylbinary::RendererNodes::renderDocument(binary, self); })));
  });
}

TEST_F(RenderWalkTest, OutputBeyondWhatAStringOrBytesHoldsStopsTheWalk) {
  // Twenty doublings of a pair: a small value whose text is millions of bytes long.
  Value shared = list({I(1), I(2)});
  // Each pass makes a list that refers twice to the previous one, so 21 list objects stand for
  // 2^20 pairs. At five characters for `[1,2]`, the JSON text would exceed five million bytes.
  for (int i = 0; i < 20; ++i) shared = list({shared, shared});
  constexpr size_t kLimit = 1000;
  const std::string tooLong = "The resulting string is too large to hold in memory.";

  // The text renderers stop within a value of the limit, also those that gather their output in
  // a buffer before it reaches the string.
  auto stopsNearTheLimit = [&](auto createRenderer, VmTyped* settings, const char* name) {
    std::string out;
    auto renderer = createRenderer(settings, out);
    renderer->setOutputLimit(kLimit);
    EXPECT_EQ(errorOf([&] { renderer->renderDocument(dyn({{"v", shared}})); }).message(), tooLong) << name;
    EXPECT_GT(out.size(), kLimit) << name;
    EXPECT_LT(out.size(), 2 * kLimit) << name;
  };
  stopsNearTheLimit(JsonRendererNodes::createRenderer, json(), "JSON");
  stopsNearTheLimit(TcnRendererNodes::createRenderer,
                    settings({{"indent", str("  ")}, {"omitNullProperties", B(false)}, {"useCustomStringDelimiters", B(false)}}),
                    "Tcn");
  stopsNearTheLimit(stdlib::jsonnet::RendererNodes::createRenderer,
                    settings({{"indent", str("  ")}, {"omitNullProperties", B(true)}}), "Jsonnet");

  std::string bytes;
  auto binaryRenderer = stdlib::vylbinary::RendererNodes::createRenderer(settings({}), bytes);
  binaryRenderer->setOutputLimit(kLimit);
  // The message quotes the fixed maximum of a byte value, not the limit of 1000 set here. Only an
  // upper bound on the output is checked.
  EXPECT_EQ(errorOf([&] { binaryRenderer->renderDocument(shared); }).message(),
            "Bytes too large: a byte value holds at most 2147483647 bytes.");
  EXPECT_LT(bytes.size(), 2 * kLimit);

  // A String's limit counts UTF-16 units: two-byte characters past the limit in bytes still fit.
  VmTyped* yaml = settings({{"mode", str("compat")}, {"indentWidth", I(2)}, {"omitNullProperties", B(true)}, {"isStream", B(false)}});
  // Each character takes two bytes in UTF-8 but one UTF-16 unit. With 900 of them the output holds
  // over 1800 bytes and still passes a limit of 1000, while 1100 exceed it in units and raise the
  // error.
  auto yamlOf = [&](size_t characters) {
    std::string text;
    for (size_t i = 0; i < characters; ++i) text += "\u00e9";
    std::string yamlOut;
    auto renderer = YamlRendererNodes::createRenderer(yaml, yamlOut);
    renderer->setOutputLimit(kLimit);
    renderer->renderDocument(list({str(text)}));
    return yamlOut;
  };
  EXPECT_GT(yamlOf(900).size(), kLimit);
  EXPECT_EQ(errorOf([&] { yamlOf(1100); }).message(), tooLong);
}

TEST_F(RenderWalkTest, ALongRenderStopsWhenTheEvaluationIsCancelled) {
  // Writing calls no function of the program, so the walk itself notices the cancellation.
  Value shared = list({I(1), I(2)});
  for (int i = 0; i < 22; ++i) shared = list({shared, shared});
  // The flag is set before rendering begins, so the first check made by the walk can already stop
  // it. It is declared before the scope that receives its address and so outlives it.
  std::atomic<bool> cancelled{true};
  Cancellation::Scope scope(&cancelled);
  std::string out;
  auto renderer = JsonRendererNodes::createRenderer(json(), out);
  // No output limit is set here, so cancellation is what must end the walk. The bound below allows
  // up to 4 MiB to be written before it is noticed.
  EXPECT_THROW(renderer->renderDocument(shared), VmCancelledException);
  EXPECT_LT(out.size(), size_t(4) << 20);  // the whole text is over 20 MB
}

}  // namespace
}  // namespace vyl::core::rendertest
