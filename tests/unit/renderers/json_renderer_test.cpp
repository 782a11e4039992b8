// JSON output: layout, keys, escapes, numbers and refusals, checked against Python's reader.
#include "core/stdlib/base/json_renderer_nodes.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::base::JsonRendererNodes;

// Renders VM values and compares the exact text, since layout is part of what is tested. doc()
// renders a whole document, which ends in a line feed, and frag() renders the bare value; both
// fall back to a renderer with two-space indentation that omits null properties. The refusals are
// checked by message or message key, and the last test lets Python read the output to confirm that
// it is valid JSON with the same values.
class JsonRendererTest : public RenderTest {
 protected:
  VmTyped* renderer(const char* indent = "  ", bool omitNull = true, Value converters = Value()) {
    if (converters.isAbsent()) return settings({{"indent", str(indent)}, {"omitNullProperties", B(omitNull)}});
    return settings({{"indent", str(indent)}, {"omitNullProperties", B(omitNull)}, {"converters", converters}});
  }
  std::string doc(const Value& v, VmTyped* r = nullptr) { return JsonRendererNodes::renderDocument(r ? r : renderer(), v); }
  std::string frag(const Value& v, VmTyped* r = nullptr) { return JsonRendererNodes::renderValue(r ? r : renderer(), v); }
};

TEST_F(JsonRendererTest, WorkedExample) {
  Value m = module({{"name", str("vyl")}, {"tags", list({str("a"), str("b")})}, {"empty", dyn({})}, {"nothing", nul()}});
  // `nothing` is null and omitted, so no comma follows `empty`, which stays on one line because it
  // has no members.
  EXPECT_EQ(doc(m),
            "{\n"
            "  \"name\": \"vyl\",\n"
            "  \"tags\": [\n"
            "    \"a\",\n"
            "    \"b\"\n"
            "  ],\n"
            "  \"empty\": {}\n"
            "}\n");
  // An empty indent removes the line breaks and also the space after each colon; only the
  // document's final line feed remains.
  EXPECT_EQ(doc(m, renderer("")), "{\"name\":\"vyl\",\"tags\":[\"a\",\"b\"],\"empty\":{}}\n");
  EXPECT_EQ(doc(m, renderer("  ", false)),
            "{\n  \"name\": \"vyl\",\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ],\n  \"empty\": {},\n  \"nothing\": null\n}\n");
  // The indent string is repeated once per level, so `b` at depth two gets two tabs.
  EXPECT_EQ(doc(dyn({{"a", dyn({{"b", I(1)}})}}), renderer("\t")), "{\n\t\"a\": {\n\t\t\"b\": 1\n\t}\n}\n");
}

TEST_F(JsonRendererTest, EmptyContainersAndNulls) {
  Ref<VmClass> c = userClass("C", {"x", "y"});
  Value v = dyn({{"l", listing({})},
                 {"li", list({})},
                 {"s", set({})},
                 {"m", map({})},
                 {"mp", mapping({})},
                 {"d", dyn({})},
                 {"t", Value::of(instance(c.get(), {}))},
                 {"mn", map({{str("k"), nul()}})},
                 {"ln", list({nul()})}});
  // Nulls vanish from objects and maps, which may leave them empty as in `t` and `mn`, but a null
  // list element is kept: dropping it would shift the elements after it.
  EXPECT_EQ(frag(v, renderer("")),
            "{\"l\":[],\"li\":[],\"s\":[],\"m\":{},\"mp\":{},\"d\":{},\"t\":{},\"mn\":{},\"ln\":[null]}");
  EXPECT_EQ(frag(Value::of(instance(c.get(), {})), renderer("", false)), "{\"x\":null,\"y\":null}");
  EXPECT_EQ(frag(map({{str("k"), nul()}}), renderer("", false)), "{\"k\":null}");
  // A Dynamic that holds only elements is written as an array.
  EXPECT_EQ(frag(dynOf({elem(I(1)), elem(I(2))})), "[\n  1,\n  2\n]");
}

TEST_F(JsonRendererTest, Keys) {
  VmException e = errorOf([&] { frag(map({{I(1), I(2)}})); });
  EXPECT_EQ(messageOf(e), "Cannot render map with non-string key as JSON.");
  // Fatal on failure, because both entries are read next. The error carries the map and the
  // offending key.
  ASSERT_EQ(e.programValues().size(), 2u);
  EXPECT_EQ(e.programValues()[0].name, "Map");
  EXPECT_EQ(e.programValues()[1].name, "Key");
  // The same refusal for a Mapping speaks of an object instead of a map, in the text and in the
  // name of the attached value.
  e = errorOf([&] { frag(mapping({{I(1), I(2)}})); });
  EXPECT_EQ(messageOf(e), "Cannot render object with non-string key as JSON.");
  EXPECT_EQ(e.programValues()[0].name, "Object");

  // Keys pass through class converters first.
  Value intToString = fn1([](const Value& v) { return str(std::to_string(v.asInt())); });
  Value converters = mapping({{baseClass(Id::Int)->self(), intToString}});
  // The converter acts on both sides of the entry: the key 1 becomes "1", which JSON accepts, and
  // the value 2 becomes "2".
  EXPECT_EQ(frag(map({{I(1), I(2)}}), renderer("", true, converters)), "{\"1\":\"2\"}");
  EXPECT_EQ(frag(mapping({{I(1), I(2)}}), renderer("", true, converters)), "{\"1\":\"2\"}");

  // Directives are written verbatim, as key and as value, without quotes or escapes; the result
  // need not be valid JSON.
  EXPECT_EQ(frag(map({{directive("raw"), directive("[1]")}}), renderer("")), "{raw:[1]}");
}

TEST_F(JsonRendererTest, ElementsMixedWithOtherMembers) {
  // The mix is refused whichever member comes first, and for entries as well as properties.
  for (const Value& v : {dynOf({elem(I(1)), prop("a", I(2))}), dynOf({prop("a", I(2)), elem(I(1))}),
                         dynOf({entry(str("k"), I(2)), elem(I(1))})}) {
    VmException e = errorOf([&] { frag(v); });
    EXPECT_EQ(messageOf(e), "Cannot render object with both elements and properties/entries as JSON.");
  }
  // Properties and entries may be mixed, because both become members of the one object.
  EXPECT_EQ(frag(dynOf({prop("a", I(1)), entry(str("k"), I(2))}), renderer("")), "{\"a\":1,\"k\":2}");
}

TEST_F(JsonRendererTest, StringsAndNumbers) {
  // The quote, backslash, tab, U+001B and U+2028 are escaped; the slash, U+00E9 and the emoji are
  // written as they are.
  EXPECT_EQ(frag(str16(u"q\" b\\ t\t e\x1b / \u2028 \u00e9 \U0001F600")),
            "\"q\\\" b\\\\ t\\t e\\u001b / \\u2028 \u00e9 \U0001F600\"");
  EXPECT_EQ(frag(I(INT64_MAX)), "9223372036854775807");
  // A Float keeps its fraction even when it is whole, so a reader can tell 100.0 from the Int 100.
  EXPECT_EQ(frag(F(100.0)), "100.0");
  EXPECT_EQ(frag(F(1e21)), "1.0E21");
  EXPECT_EQ(frag(F(-0.0)), "-0.0");
  EXPECT_EQ(frag(str("s")), "\"s\"");
  EXPECT_EQ(doc(str("s")), "\"s\"\n");
  // JSON numbers have no form for NaN or infinity, so the renderer refuses them, here inside a
  // list.
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    VmException e = errorOf([&] { frag(list({F(d)})); });
    EXPECT_EQ(e.message(), "cannotRenderValue");
  }
}

TEST_F(JsonRendererTest, KindsWithoutJsonForm) {
  // None of these has a natural JSON counterpart; the message key shows that the way out is to add
  // a converter.
  for (const Value& v : {bytes({1}), duration(1, DurationUnit::SECONDS), dataSize(1, DataSizeUnit::BYTES), intSeq(1, 2),
                         pair(I(1), I(2)), fn1([](const Value& x) { return x; }), baseClass(Id::Int)->self()}) {
    VmException e = errorOf([&] { frag(list({v})); });
    EXPECT_EQ(e.message(), "cannotRenderTypeAddConverter");
    EXPECT_EQ(e.messageArguments()[1].text(), "JSON");
  }
}

TEST_F(JsonRendererTest, PythonReadsTheOutput) {
  Value v = dyn({{"s", str16(u"\x01\x1f\x7f\u0085\u2028\u2029 \"\\/ \U0001F600")},
                 {"i", I(-9223372036854775807LL - 1)},
                 {"f", F(1.5e-10)},
                 {"l", listing({B(true), B(false), nul(), F(0.1)})},
                 {"m", mapping({{str("k k"), dyn({})}})}});
  // The indented and the compact layout must read back as the same value.
  for (const char* indent : {"  ", ""}) {
    std::string out;
    int status = runPython("json",
                           "import json, sys\n"
                           "v = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                           "expected = {'s': '\\x01\\x1f\\x7f\\x85\\u2028\\u2029 \"\\\\/ \\U0001F600',\n"
                           "  'i': -9223372036854775808, 'f': 1.5e-10, 'l': [True, False, None, 0.1],\n"
                           "  'm': {'k k': {}}}\n"
                           "assert v == expected, repr(v)\n",
                           {doc(v, renderer(indent))}, out);
    // A failed assertion in the script makes Python exit with a nonzero status; the captured
    // output then says which value differed.
    EXPECT_EQ(status, 0) << out;
  }
}

}  // namespace
}  // namespace vyl::core::rendertest
