// `vyl:yaml`'s parser: scalar types per mode, tags, keys, aliases and their limit, documents,
// converters and errors.
#include "core/stdlib/base/json_renderer_nodes.h"
#include "core/stdlib/base/tcn_renderer_nodes.h"
#include "core/stdlib/yaml/parser_nodes.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::base::TcnRendererNodes;
using stdlib::yaml::ParserNodes;

// Parses YAML text through ParserNodes and checks the resulting values by writing them back as
// Tcn, where kinds and keys can be told apart. parser() builds the settings that steer a parse:
// the mode, Dynamic or Mapping results, the alias limit and the converters. parse() takes a single
// document and parseAll() returns a list with one value per document. Where identity or key kind
// matters, tests read members directly with VmUtils::readMember. Failures are caught with errorOf,
// and their hint is examined for the source position.
class YamlParserModuleTest : public RenderTest {
 protected:
  VmTyped* parser(const char* mode = "compat", bool useMapping = false, Value converters = Value(), int64_t aliases = 50) {
    if (converters.isAbsent()) converters = mapping({});
    return settings({{"mode", str(mode)},
                     {"useMapping", B(useMapping)},
                     {"maxCollectionAliases", I(aliases)},
                     {"converters", converters}});
  }
  Value parse(std::string_view text, VmTyped* p = nullptr) { return ParserNodes::parse(p ? p : parser(), str(text), nullptr); }
  Value parseAll(std::string_view text, VmTyped* p = nullptr) {
    return ParserNodes::parseAll(p ? p : parser(), str(text), nullptr);
  }
  // The value written back as a Tcn fragment (which shows every kind and key).
  std::string tcn(const Value& v) {
    // The empty indent keeps expected strings free of leading spaces, and null properties are kept
    // so that a parsed null stays visible.
    return TcnRendererNodes::renderValue(
        settings({{"indent", str("")}, {"omitNullProperties", B(false)}, {"useCustomStringDelimiters", B(false)}}), v);
  }
  // Strings come out in quotes, so the text also shows the type: `15` is an Int, `"15"` a String.
  std::string scalar(const char* text, const char* mode) { return tcn(parse(text, parser(mode))); }
};

TEST_F(YamlParserModuleTest, DocumentsAndContainers) {
  Value d = parse("a: 1");
  EXPECT_TRUE(d.isKind(HeapKind::Dynamic));
  EXPECT_EQ(tcn(d), "{\na = 1\n}");
  // With useMapping the same text gives a Mapping, and key `a` turns from a property into an
  // entry, `["a"]`.
  Value m = parse("a: 1", parser("compat", true));
  EXPECT_TRUE(m.isKind(HeapKind::Mapping));
  EXPECT_EQ(tcn(m), "{\n[\"a\"] = 1\n}");
  EXPECT_EQ(tcn(parse("- 1")), "{\n1\n}");
  // Text without content parses to null, yet parseAll() below finds no document in it and returns
  // an empty list.
  EXPECT_TRUE(parse("").isNull());
  EXPECT_TRUE(parse("---\n").isNull());
  EXPECT_EQ(parseAll("").as<VmList>()->getLength(), 0);
  EXPECT_EQ(tcn(parseAll("a\n---\nb: 2\n")), "List(\"a\", new {\nb = 2\n})");
  // parse() accepts one document only; a second one is an error, not ignored.
  VmException e = errorOf([&] { parse("a\n---\nb\n"); });
  EXPECT_EQ(messageOf(e), "Error parsing YAML document.");
}

TEST_F(YamlParserModuleTest, PlainScalarsByMode) {
  // One plain scalar with its expected Tcn text in each of the three modes; a quoted expectation
  // means that the scalar stayed a String.
  struct Case {
    const char* text;
    const char* compat;
    const char* v11;
    const char* v12;
  };
  // `017` is octal in compat and 1.1, 1*8 + 7 = 15, but decimal 17 in 1.2. `1:30` is base sixty in
  // 1.1 alone, 1*60 + 30 = 90. Compat takes both octal spellings and leaves `1:30` a String.
  // Quotes keep `'yes'` a String in each mode.
  for (const Case& c : std::vector<Case>{
           {"yes", "true", "true", "\"yes\""},
           {"'yes'", "\"yes\"", "\"yes\"", "\"yes\""},
           {"Off", "false", "false", "\"Off\""},
           {"017", "15", "15", "17"},
           {"0o17", "15", "\"0o17\"", "15"},
           {"0b11", "3", "3", "\"0b11\""},
           {"0x1F", "31", "31", "31"},
           {"1_000", "1000", "1000", "\"1_000\""},
           {"1e3", "1000.0", "\"1e3\"", "1000.0"},
           {"1:30", "\"1:30\"", "90", "\"1:30\""},
           {"-1:30", "\"-1:30\"", "-90", "\"-1:30\""},
           {"1.5", "1.5", "1.5", "1.5"},
           {"~", "null", "null", "null"},
           {"Null", "null", "null", "null"},
           {".inf", "Infinity", "Infinity", "Infinity"},
           {"-.Inf", "-Infinity", "-Infinity", "-Infinity"},
           {".NaN", "NaN", "NaN", "NaN"},
       }) {
    EXPECT_EQ(scalar(c.text, "compat"), c.compat) << c.text;
    EXPECT_EQ(scalar(c.text, "1.1"), c.v11) << c.text;
    EXPECT_EQ(scalar(c.text, "1.2"), c.v12) << c.text;
  }
}

TEST_F(YamlParserModuleTest, Tags) {
  EXPECT_EQ(scalar("!!bool No", "compat"), "false");
  // An explicit tag is wider than the mode's plain scalars: untagged `yes` is a String in 1.2.
  EXPECT_EQ(scalar("!!bool yes", "1.2"), "true");
  // A timestamp is accepted but kept as its text.
  EXPECT_EQ(scalar("!!timestamp 2001-12-14", "compat"), "\"2001-12-14\"");
  EXPECT_EQ(scalar("!!binary YWI=", "compat"), "Bytes(97, 98)");
  // The line break and spaces inside the quoted scalar do not disturb the base64 decoding.
  EXPECT_EQ(scalar("!!binary \"YW\n  I=\"", "compat"), "Bytes(97, 98)");
  EXPECT_EQ(scalar("!!str 12", "compat"), "\"12\"");
  EXPECT_EQ(scalar("!!float 1", "compat"), "1.0");
  EXPECT_EQ(scalar("!!set {a, b}", "compat"), "{\n\"a\"\n\"b\"\n}");
  // Covers unknown tags, content that does not fit its tag, and tags put on the wrong kind of
  // node. Each must carry a hint as well as the general message.
  for (const char* bad : {"!local x", "!!int abc", "!!int [1]", "!!seq a", "!!binary ab$=", "!!float x", "!!foo 1"}) {
    VmException e = errorOf([&] { parse(bad); });
    EXPECT_EQ(messageOf(e), "Error parsing YAML document.") << bad;
    EXPECT_TRUE(hintOf(e)) << bad;
  }
  // The first part fits a 64-bit integer, but it is multiplied by 3600, giving about 3.6e19, above
  // the limit of about 9.2e18. This is reported as an overflow, not as a parse error.
  VmException overflow = errorOf([&] { parse("!!int 9999999999999999:0:0", parser("1.1")); });
  EXPECT_EQ(overflow.message(), "integerOverflow");
}

TEST_F(YamlParserModuleTest, Keys) {
  // In a Dynamic, String keys become properties, while other keys, such as the Int 1 and the
  // sequence, become entries. That lets `1` and `'1'` live side by side. `<<` is an ordinary name
  // here and merges nothing.
  Value d = parse("1: a\n'1': b\ndefault: c\n? [x, z]\n: d\n<<: e");
  auto* dynamic = d.as<VmDynamic>();
  EXPECT_EQ(tcn(VmUtils::readMember(dynamic, MemberKey::entry(I(1)))), "\"a\"");
  EXPECT_EQ(tcn(VmUtils::readMember(dynamic, MemberKey(id("1")))), "\"b\"");
  EXPECT_EQ(tcn(VmUtils::readMember(dynamic, MemberKey(id("default")))), "\"c\"");
  EXPECT_EQ(tcn(VmUtils::readMember(dynamic, MemberKey(id("<<")))), "\"e\"");
  // Backticks surround the names that are not plain identifiers, `1` and `<<`; `[1]` is the entry
  // with the Int key.
  EXPECT_EQ(tcn(d), "{\n[1] = \"a\"\n`1` = \"b\"\ndefault = \"c\"\n[new {\n\"x\"\n\"z\"\n}] = \"d\"\n`<<` = \"e\"\n}");
  Value m = parse("default: c", parser("compat", true));
  EXPECT_EQ(tcn(VmUtils::readMember(m.as<VmMapping>(), MemberKey::entry(str("default")))), "\"c\"");

  VmException e = errorOf([&] { parse("a: 1\nb: 2\na: 3"); });
  EXPECT_EQ(messageOf(e), "Error parsing YAML document.");
  ASSERT_TRUE(hintOf(e));
  EXPECT_NE(hintOf(e)->find("duplicate key `a`"), std::string::npos) << *hintOf(e);
  EXPECT_NE(hintOf(e)->find("\"input_string\", line 3"), std::string::npos) << *hintOf(e);
  // Keys are compared as values: 1 and 01 are the same Int; 1 and '1' differ.
  EXPECT_EQ(errorOf([&] { parse("1: a\n01: b"); }).message(), "yamlParseError");
  EXPECT_EQ(tcn(parse("1: a\n'1': b", parser("compat", true))), "{\n[1] = \"a\"\n[\"1\"] = \"b\"\n}");
}

// Sibling mappings that name their keys differently, in another order, with keys that are no
// strings between them, or at other depths each keep their own names.
TEST_F(YamlParserModuleTest, KeysOfSiblingMappings) {
  const char* text =
      "- {a: 1, b: 2}\n- {b: 3, a: 4}\n- {1: x, a: 5, c: {a: 6, bb: 7}}\n- {c: {b: 8}, 1: z, ab: 9}\n"
      "- {'': 0, a: {a: {a: 1}}}\n";
  // Members keep the order of the text, even when entries and properties alternate: `c` stays
  // ahead of `[1]` in the fourth mapping. The empty key is a valid name, written as two backticks.
  EXPECT_EQ(tcn(parse(text)),
            "{\nnew {\na = 1\nb = 2\n}\nnew {\nb = 3\na = 4\n}\nnew {\n[1] = \"x\"\na = 5\nc {\na = 6\nbb = 7\n}\n}\n"
            "new {\nc {\nb = 8\n}\n[1] = \"z\"\nab = 9\n}\nnew {\n`` = 0\na {\na {\na = 1\n}\n}\n}\n}");
  // A converter that changes a key's text names the member by the new text.
  Value upper = fn1([](const Value& v) { return v.isString() && v.asString()->view() == u"a" ? str("A") : v; });
  // Converters registered for String run on keys too. Both siblings must get `A`, while `b` and
  // the Int values pass through unchanged.
  EXPECT_EQ(tcn(parse("- {a: 1, b: 2}\n- {a: 3}\n", parser("compat", false, mapping({{baseClass(Id::String)->self(), upper}})))),
            "{\nnew {\nA = 1\nb = 2\n}\nnew {\nA = 3\n}\n}");
}

TEST_F(YamlParserModuleTest, AliasesShareObjectsAndAreLimited) {
  Value d = parse("a: &x [1, 2]\nb: *x\nm: &y {k: v}\n<<: *y");
  auto* dynamic = d.as<VmDynamic>();
  // Comparing heap pointers shows that an alias yields the very object of its anchor, not an equal
  // copy. The same holds under `<<`.
  EXPECT_EQ(VmUtils::readMember(dynamic, MemberKey(id("a"))).heap(), VmUtils::readMember(dynamic, MemberKey(id("b"))).heap());
  EXPECT_EQ(VmUtils::readMember(dynamic, MemberKey(id("m"))).heap(), VmUtils::readMember(dynamic, MemberKey(id("<<"))).heap());
  // An anchor defined again holds from there on.
  EXPECT_EQ(tcn(parse("a: &x 1\nb: *x\nc: &x 2\nd: *x")), "{\na = 1\nb = 1\nc = 2\nd = 2\n}");

  std::string text = "base: &b {x: 1}\nrefs:\n";
  // 51 aliases are one more than the default limit. Each added line is 5 characters long, so
  // cutting 5 from the end, as done below, leaves exactly 50.
  for (int i = 0; i < 51; ++i) text += "- *b\n";
  VmException e = errorOf([&] { parse(text); });
  EXPECT_EQ(messageOf(e),
            "Error parsing YAML document: The number of aliases for collection nodes exceeds the allowed maximum of 50.");
  EXPECT_FALSE(hintOf(e));
  // The limit is inclusive: 51 aliases pass when 51 are allowed.
  EXPECT_NO_THROW(parse(text, parser("compat", false, Value(), 51)));
  // Aliases of scalars do not count, so 100 of them pass under the limit of 50.
  std::string scalars = "base: &s 1\nrefs:\n";
  for (int i = 0; i < 100; ++i) scalars += "- *s\n";
  EXPECT_NO_THROW(parse(scalars));
  // The count starts again with each document.
  EXPECT_NO_THROW(parseAll(text.substr(0, text.size() - 5) + "---\n" + text.substr(0, text.size() - 5)));
  EXPECT_EQ(errorOf([&] { parse("a: *nothing"); }).message(), "yamlParseError");
}

TEST_F(YamlParserModuleTest, AValueThatContainsItselfIsBuiltAndRendersToStackOverflow) {
  // `*a` is met while the sequence is still being built, so the anchor must already refer to the
  // unfinished listing, which then becomes its own element 0.
  Value self = parse("&a [*a]");
  auto* listing = self.as<VmListing>();
  ASSERT_EQ(listing->getLength(), 1);
  EXPECT_EQ(VmUtils::readMember(listing, MemberKey::element(0)).heap(), self.heap());
  onSmallStack([&] {
    VmException e = errorOf([&] { tcn(self); });
    EXPECT_EQ(e.message(), "stackOverflow");
    // The user's error, not an overflow of the host stack that is taken for an internal one.
    EXPECT_FALSE(e.isStackOverflow());
  });
  // A key that contains its own mapping is refused.
  EXPECT_EQ(errorOf([&] { parse("&m {*m : 1}"); }).message(), "yamlParseError");
  // The cycle may also be indirect: the key is the outer sequence, which contains the mapping
  // being keyed.
  EXPECT_EQ(errorOf([&] { parse("&s [{*s : 1}]"); }).message(), "yamlParseError");
}

TEST_F(YamlParserModuleTest, Converters) {
  Value top = fn1([](const Value&) { return str("top"); });
  // `^` matches the top-level value of each document in parseAll(), but leaves the result of
  // parse() alone, as the next line shows.
  EXPECT_EQ(tcn(parseAll("1\n---\n2", parser("compat", false, mapping({{str("^"), top}})))), "List(\"top\", \"top\")");
  EXPECT_EQ(tcn(parse("1", parser("compat", false, mapping({{str("^"), top}})))), "1");
  Value plus = fn1([](const Value& v) { return I(v.asInt() + 100); });
  VmTyped* ints = parser("compat", false, mapping({{baseClass(Id::Int)->self(), plus}}));
  EXPECT_EQ(tcn(parse("5", ints)), "105");
  // A class converter reaches values at any depth: 1 becomes 101 and 2 becomes 102.
  EXPECT_EQ(tcn(parse("a: [1, {b: 2}]", ints)), "{\na {\n101\nnew {\nb = 102\n}\n}\n}");
  Value mark = fn1([](const Value&) { return str("x"); });
  EXPECT_EQ(tcn(parse("[1, 2]", parser("compat", false, mapping({{str("[*]"), mark}})))), "{\n\"x\"\n\"x\"\n}");
  // Elements match by `[*]` only; a concrete index such as `[0]` matches none.
  EXPECT_EQ(tcn(parse("[1, 2]", parser("compat", false, mapping({{str("[0]"), mark}})))), "{\n1\n2\n}");
  // A value under a non-String key is matched by "*" and "[*]"; under a String key by its name.
  EXPECT_EQ(tcn(parse("1: a\nk: b", parser("compat", false, mapping({{str("[*]"), mark}})))), "{\n[1] = \"x\"\nk = \"b\"\n}");
  EXPECT_EQ(tcn(parse("1: a\nk: b", parser("compat", false, mapping({{str("*"), mark}})))), "{\n[1] = \"x\"\nk = \"x\"\n}");
  // Even with useMapping, where `k` is an entry, the pattern `[k]` does not match a String key.
  EXPECT_EQ(tcn(parse("k: b", parser("compat", true, mapping({{str("[k]"), mark}})))), "{\n[\"k\"] = \"b\"\n}");
}

TEST_F(YamlParserModuleTest, ErrorsNameTheSource) {
  VmException e = errorOf([&] { parse("a: [1, 2\nb: 3"); });
  EXPECT_EQ(messageOf(e), "Error parsing YAML document.");
  ASSERT_TRUE(hintOf(e));
  EXPECT_EQ(hintOf(e)->rfind("\"input_string\", line 2, column 5: ", 0), 0u) << *hintOf(e);
  Ref<VmClass> resourceClass = userClass("Resource", {"uri", "text"});
  Value resource = Value::of(instance(resourceClass.get(), {{"uri", str("file:///c.yaml")}, {"text", str("a: [")}}));
  // For a resource, its `uri` takes the place of `input_string` in the hint.
  VmException r = errorOf([&] { ParserNodes::parse(parser(), resource, nullptr); });
  ASSERT_TRUE(hintOf(r));
  EXPECT_EQ(hintOf(r)->rfind("\"file:///c.yaml\"", 0), 0u) << *hintOf(r);
  Value good = Value::of(instance(resourceClass.get(), {{"uri", str("file:///c.yaml")}, {"text", str("x: 1")}}));
  EXPECT_EQ(tcn(ParserNodes::parseAll(parser(), good, nullptr)), "List(new {\nx = 1\n})");
  // Deep nesting and oversized input end in errors, never a crash.
  EXPECT_EQ(errorOf([&] { parse(std::string(500, '[') + std::string(500, ']')); }).message(), "yamlParseError");
  // One character above the limit. The text is ASCII, so characters and code points agree, and the
  // hint must state the limit itself.
  VmException big = errorOf([&] { parse(std::string(ParserNodes::kMaxCodePoints + 1, 'a')); });
  EXPECT_NE(hintOf(big)->find("3145728"), std::string::npos);
}

}  // namespace
}  // namespace vyl::core::rendertest
