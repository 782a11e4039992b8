// `vyl:json`'s parser: JSON to values, numbers, duplicate names, converters and errors.
#include "core/stdlib/base/json_renderer_nodes.h"
#include "core/stdlib/json/parser_nodes.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::base::JsonRendererNodes;
using stdlib::json::ParserNodes;

// Parses JSON text into VM values and mostly checks them by writing them back as compact JSON,
// where member order and the difference between Int and Float stay visible. Values are inspected
// directly where the text cannot tell them apart, such as an empty Dynamic and an empty Mapping,
// or where JSON has no form for them. Each parse() call without a parser uses a fresh one with
// default settings: objects become Dynamics and nothing is converted.
class JsonParserModuleTest : public RenderTest {
 protected:
  VmTyped* parser(bool useMapping = false, Value converters = Value()) {
    // Without converters the setting is left out instead of being passed as null.
    if (converters.isAbsent()) return settings({{"useMapping", B(useMapping)}});
    return settings({{"useMapping", B(useMapping)}, {"converters", converters}});
  }
  Value parse(const char* text, VmTyped* p = nullptr) { return ParserNodes::parse(p ? p : parser(), str(text), nullptr); }
  // The value written back as compact JSON (Floats keep their ".0").
  std::string json(const Value& v) {
    // Nulls are kept, so a null member that was parsed shows up in the comparison instead of
    // silently disappearing.
    return JsonRendererNodes::renderValue(settings({{"indent", str("")}, {"omitNullProperties", B(false)}}), v);
  }
};

TEST_F(JsonParserModuleTest, ValuesAndContainers) {
  Value empty = parse("{}");
  // The kind is checked because a Dynamic and a Mapping without members are both written as `{}`.
  EXPECT_TRUE(empty.isKind(HeapKind::Dynamic));
  EXPECT_TRUE(parse("{}", parser(true)).isKind(HeapKind::Mapping));
  EXPECT_TRUE(parse("[]").isKind(HeapKind::Listing));
  // The escape for U+00E9 comes back as the character itself, while the line feed is escaped again
  // on output.
  EXPECT_EQ(json(parse(" {\"s\": \"a\\u00e9\\n\", \"n\": null, \"t\": true, \"l\": [1, [2.5, {}]]} ")),
            "{\"s\":\"a\u00e9\\n\",\"n\":null,\"t\":true,\"l\":[1,[2.5,{}]]}");
  EXPECT_TRUE(parse("null").isNull());
  EXPECT_TRUE(parse("true").asBoolean());
  // With objects as Dynamics a key such as `default` is a property; as a Mapping, an entry.
  Value d = parse("{\"default\": 1}");
  EXPECT_EQ(VmUtils::readMember(d.as<VmDynamic>(), MemberKey(id("default"))).asInt(), 1);
  Value m = parse("{\"default\": 1}", parser(true));
  EXPECT_EQ(VmUtils::readMember(m.as<VmMapping>(), MemberKey::entry(str("default"))).asInt(), 1);
}

TEST_F(JsonParserModuleTest, DuplicateNamesKeepTheFirstPositionAndTheLastValue) {
  EXPECT_EQ(json(parse("{\"a\": 1, \"a\": 2}")), "{\"a\":2}");
  // `b` keeps the place of its first occurrence and takes the value 3 of its last.
  EXPECT_EQ(json(parse("{\"b\": 1, \"a\": 2, \"b\": 3}")), "{\"b\":3,\"a\":2}");
}

// Sibling objects that name their members differently, in another order or at other depths
// each keep their own names, as properties and as Mapping keys.
TEST_F(JsonParserModuleTest, NamesOfSiblingObjects) {
  // The escaped name in the fourth object decodes to `ab`, and the last object has an empty name
  // as well as `a` at three depths.
  const char* text =
      "[{\"a\": 1, \"b\": 2}, {\"b\": 3, \"a\": 4}, {\"a\": 5, \"c\": {\"a\": 6, \"bb\": 7}}, "
      "{\"c\": {\"b\": 8}, \"a\\u0062\": 9}, {\"\": 0, \"a\": {\"a\": {\"a\": 1}}}]";
  const char* expected =
      "[{\"a\":1,\"b\":2},{\"b\":3,\"a\":4},{\"a\":5,\"c\":{\"a\":6,\"bb\":7}},"
      "{\"c\":{\"b\":8},\"ab\":9},{\"\":0,\"a\":{\"a\":{\"a\":1}}}]";
  EXPECT_EQ(json(parse(text)), expected);
  EXPECT_EQ(json(parse(text, parser(true))), expected);
  Value m = parse(text, parser(true));
  // Index 1 is the second object, where `a` follows `b`; reading 4 shows that the key belongs to
  // the right value and not just to the right position in the text.
  Value second = VmUtils::readMember(m.as<VmListing>(), MemberKey::element(1));
  EXPECT_EQ(VmUtils::readMember(second.as<VmMapping>(), MemberKey::entry(str("a"))).asInt(), 4);
}

TEST_F(JsonParserModuleTest, Numbers) {
  struct Case {
    const char* text;
    const char* json;
  };
  // A fraction or an exponent makes a Float, so "1e2" is written as 100.0. A plain integer is an
  // Int as long as it fits 64 bits: 9223372036854775807 stays exact, and one more becomes the
  // Float 9.223372036854776E18. "-0" loses its sign as an Int, "-0.0" keeps it, and "1e-400"
  // underflows to zero.
  for (const Case& c : std::vector<Case>{{"1", "1"},
                                         {"1.0", "1.0"},
                                         {"1e2", "100.0"},
                                         {"1E+2", "100.0"},
                                         {"-0", "0"},
                                         {"-0.0", "-0.0"},
                                         {"-9223372036854775808", "-9223372036854775808"},
                                         {"9223372036854775808", "9.223372036854776E18"},
                                         {"9223372036854775807", "9223372036854775807"},
                                         {"-9223372036854775809", "-9.223372036854776E18"},
                                         {"18446744073709551616", "1.8446744073709552E19"},
                                         {"99999999999999999999", "1.0E20"},
                                         {"-12345678901234567890", "-1.2345678901234567E19"},
                                         {"-100", "-100"},
                                         {"0.5", "0.5"},
                                         {"1e-400", "0.0"}}) {
    EXPECT_EQ(json(parse(c.text)), c.json) << c.text;
  }
  // Too large for a double, the number parses as infinity instead of failing. It is checked
  // directly because the JSON renderer refuses infinities.
  Value inf = parse("1e400");
  ASSERT_TRUE(inf.isFloat());
  EXPECT_TRUE(std::isinf(inf.asFloat()));
  EXPECT_TRUE(parse("-0").isInt());
}

TEST_F(JsonParserModuleTest, Converters) {
  // Adds 100, not 1: the element 1 becomes 101 and the member 2 becomes 102.
  Value plusOne = fn1([](const Value& v) { return I(v.asInt() + 100); });
  VmTyped* ints = parser(false, mapping({{baseClass(Id::Int)->self(), plusOne}}));
  EXPECT_EQ(json(parse("[1, {\"a\": 2}]", ints)), "[101,{\"a\":102}]");
  EXPECT_EQ(json(parse("7", ints)), "107");
  Value tagged = fn1([](const Value&) { return str("top"); });
  EXPECT_EQ(json(parse("[1]", parser(false, mapping({{str("^"), tagged}})))), "\"top\"");

  Value mark = fn1([](const Value&) { return str("x"); });
  // The second "x" replaces the whole inner array, not just the 2 in it.
  EXPECT_EQ(json(parse("[1, [2]]", parser(false, mapping({{str("[*]"), mark}})))), "[\"x\",\"x\"]");
  // An array position is not a key, so "[0]" matches no element.
  EXPECT_EQ(json(parse("[1, 2]", parser(false, mapping({{str("[0]"), mark}})))), "[1,2]");
  // The spec has no "^", so it matches `a` at both depths.
  EXPECT_EQ(json(parse("{\"a\": 1, \"b\": {\"a\": 2}}", parser(false, mapping({{str("a"), mark}})))),
            "{\"a\":\"x\",\"b\":{\"a\":\"x\"}}");
  EXPECT_EQ(json(parse("{\"a\": 1}", parser(true, mapping({{str("*"), mark}})))), "{\"a\":\"x\"}");
  // Even when objects become Mappings, a member is matched as a property: "*" reaches it above,
  // the key form "[a]" does not.
  EXPECT_EQ(json(parse("{\"a\": 1}", parser(true, mapping({{str("[a]"), mark}})))), "{\"a\":1}");

  // A converter of Dynamics sees members already converted.
  std::vector<int64_t> seen;
  // `seen` is captured by reference and filled while parse() runs. The object is returned as it
  // came, so this converter only observes.
  Value collect = fn1([&seen](const Value& d) {
    seen.push_back(VmUtils::readMember(d.as<VmDynamic>(), MemberKey(id("a"))).asInt());
    return d;
  });
  // The Int converter turns 5 into 105 before the enclosing Dynamic is complete and handed over.
  // The order is the reverse of rendering, where a container is converted first and its members
  // afterwards.
  parse("{\"a\": 5}", parser(false, mapping({{baseClass(Id::Int)->self(), plusOne}, {baseClass(Id::Dynamic)->self(), collect}})));
  EXPECT_EQ(seen, std::vector<int64_t>{105});
}

TEST_F(JsonParserModuleTest, SyntaxErrorsAndResources) {
  VmException e = errorOf([&] { parse("[1, 2"); });
  EXPECT_EQ(messageOf(e), "Error parsing JSON document.");
  ASSERT_TRUE(hintOf(e));
  // The hint gives the position of the error; only the line, 1, is fixed here, not the column.
  EXPECT_NE(hintOf(e)->find(" at 1:"), std::string::npos) << *hintOf(e);
  // A stand-alone class with `uri` and `text` serves as the resource; the parser reads the JSON
  // from `text`.
  Ref<VmClass> resourceClass = userClass("Resource", {"uri", "text"});
  Value resource = Value::of(instance(resourceClass.get(), {{"uri", str("file:///x.json")}, {"text", str("{\"r\": 1}")}}));
  EXPECT_EQ(json(ParserNodes::parse(parser(), resource, nullptr)), "{\"r\":1}");
  Value badResource = Value::of(instance(resourceClass.get(), {{"uri", str("file:///x.json")}, {"text", str("{")}}));
  VmException r = errorOf([&] { ParserNodes::parse(parser(), badResource, nullptr); });
  EXPECT_EQ(messageOf(r), "Error parsing JSON document.");
  // The resource's URI does not appear in the hint, although the source has one.
  EXPECT_EQ(hintOf(r)->find("file:"), std::string::npos);
}

}  // namespace
}  // namespace vyl::core::rendertest
