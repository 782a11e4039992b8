// Tcn output: documents and fragments, object bodies, member forms, literals and directives.
#include "core/stdlib/base/tcn_renderer_nodes.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::base::TcnRendererNodes;

// These tests compare the exact text of the Tcn renderer, including line feeds and indentation.
// Values go through one of two entries: `doc` renders a whole document, whose members stand at the
// top level without braces, and `frag` renders a single value as an expression. Both fall back to
// default settings that keep nulls, leave custom string delimiters off and indent by two spaces.
// Tests that depend on another setting pass their own renderer object.
class TcnRendererTest : public RenderTest {
 protected:
  VmTyped* renderer(bool omitNull = false, bool custom = false, const char* indent = "  ") {
    return settings({{"indent", str(indent)},
                     {"omitNullProperties", B(omitNull)},
                     {"useCustomStringDelimiters", B(custom)}});
  }
  std::string doc(const Value& v, VmTyped* r = nullptr) { return TcnRendererNodes::renderDocument(r ? r : renderer(), v); }
  std::string frag(const Value& v, VmTyped* r = nullptr) { return TcnRendererNodes::renderValue(r ? r : renderer(), v); }
};

TEST_F(TcnRendererTest, WorkedExampleAsDocumentAndFragment) {
  // One module covers the three member forms: a property, an element and an entry. As a document
  // its members have no braces and each line ends in a line feed; as a fragment the same members
  // move one level deeper inside braces, with no line feed after the last one.
  Value m = module({{"count", I(3)},
                    {"tags", listing({I(1), I(2)})},
                    {"info", dynOf({prop("x", I(1)), entry(I(7), nul())})}});
  EXPECT_EQ(doc(m),
            "count = 3\n"
            "tags {\n"
            "  1\n"
            "  2\n"
            "}\n"
            "info {\n"
            "  x = 1\n"
            "  [7] = null\n"
            "}\n");
  EXPECT_EQ(frag(m),
            "{\n"
            "  count = 3\n"
            "  tags {\n"
            "    1\n"
            "    2\n"
            "  }\n"
            "  info {\n"
            "    x = 1\n"
            "    [7] = null\n"
            "  }\n"
            "}");
}

TEST_F(TcnRendererTest, DocumentEdges) {
  EXPECT_EQ(doc(module({})), "");
  EXPECT_EQ(doc(module({{"a", I(1)}})), "a = 1\n");
  // Element and entry lines always start with a line feed, also at the very start.
  EXPECT_EQ(doc(dynOf({elem(I(1)), prop("a", I(2))})), "\n1\na = 2\n");
  EXPECT_EQ(doc(dynOf({entry(str("k"), I(1))})), "\n[\"k\"] = 1\n");
  // An object without members stays on one line as `{}`.
  EXPECT_EQ(doc(dyn({{"e", dyn({})}})), "e {}\n");
}

TEST_F(TcnRendererTest, TopLevelMustBeTypedOrDynamicForDocuments) {
  // A Listing is refused as a document but accepted as a fragment, where its braces are written
  // out. The refused value is also attached to the error under the name `Value`.
  VmException e = errorOf([&] { doc(listing({I(1)})); });
  EXPECT_EQ(messageOf(e),
            "The top-level value of a Tcn document must have type `Typed` or `Dynamic`, but got type `Listing`.");
  ASSERT_EQ(e.programValues().size(), 1u);
  EXPECT_EQ(e.programValues()[0].name, "Value");
  EXPECT_EQ(frag(listing({I(1)})), "{\n  1\n}");
  EXPECT_EQ(frag(I(10)), "10");
  EXPECT_EQ(frag(str("a\"b")), "\"a\\\"b\"");
}

TEST_F(TcnRendererTest, PropertyNames) {
  // A keyword and a name with a hyphen need backticks, while `ok_1` is a plain identifier and
  // stays bare.
  EXPECT_EQ(doc(dyn({{"class", I(1)}, {"a-b", I(2)}, {"ok_1", I(3)}})), "`class` = 1\n`a-b` = 2\nok_1 = 3\n");
  // Names that no identifier can carry keep their text as a String key.
  EXPECT_EQ(doc(dyn({{"a`b", I(1)}, {"x\ny", I(2)}})), "[\"a`b\"] = 1\n[\"x\\ny\"] = 2\n");
}

TEST_F(TcnRendererTest, NullHandling) {
  // Omitting nulls affects properties only. The null property a disappears, but the entry keeps
  // its key with a null value and the null element keeps its line, as dropping that one would
  // shift later elements.
  Value d = dynOf({prop("a", nul()), prop("b", I(1)), entry(I(1), nul()), elem(nul())});
  EXPECT_EQ(doc(d, renderer(true)), "b = 1\n[1] = null\nnull\n");
  EXPECT_EQ(doc(d), "a = null\nb = 1\n[1] = null\nnull\n");
}

TEST_F(TcnRendererTest, StandaloneValuesAndCollections) {
  Ref<VmClass> person = userClass("Person", {"name"});
  // An object that is a property's value is written as a body right after the name, as in `l {`.
  // As a listing element or an argument of `Map` or `Pair` it needs `new`, and the class name
  // Person is not written. Collections such as List, Map and Set are written after `=` as calls,
  // even when empty.
  Value d = dyn({{"l", listing({Value::of(instance(person.get(), {{"name", str("x")}})), list({I(1), I(2)}), str("s")})},
                 {"m", map({{dyn({{"a", I(1)}}), I(2)}})},
                 {"mp", mapping({{I(1), I(2)}})},
                 {"p", pair(I(1), dyn({{"b", I(2)}}))},
                 {"s", set({str("a"), I(1)})},
                 {"e", list({})}});
  EXPECT_EQ(doc(d),
            "l {\n"
            "  new {\n"
            "    name = \"x\"\n"
            "  }\n"
            "  List(1, 2)\n"
            "  \"s\"\n"
            "}\n"
            "m = Map(new {\n"
            "  a = 1\n"
            "}, 2)\n"
            "mp {\n"
            "  [1] = 2\n"
            "}\n"
            "p = Pair(1, new {\n"
            "  b = 2\n"
            "})\n"
            "s = Set(\"a\", 1)\n"
            "e = List()\n");
}

TEST_F(TcnRendererTest, Scalars) {
  struct Case {
    Value value;
    const char* text;
  };
  // A whole-number float keeps its `.0`, so 1.0 stays distinct from the Int 1, and large or small
  // magnitudes switch to an exponent, as with 1.0E7 and 1.0E-4. A sequence writes its step only
  // when it is not the default of 1. Durations and data sizes keep the number's own form, so 5
  // gives `5.min` and 1.5 gives `1.5.h`.
  std::vector<Case> cases = {
      {F(1.0), "1.0"},
      {F(1e7), "1.0E7"},
      {F(1e-4), "1.0E-4"},
      {F(std::nan("")), "NaN"},
      {F(-std::numeric_limits<double>::infinity()), "-Infinity"},
      {I(10), "10"},
      {I(INT64_MIN), "-9223372036854775808"},
      {B(true), "true"},
      {nul(), "null"},
      {intSeq(1, 5), "IntSeq(1, 5)"},
      {intSeq(1, 5, 2), "IntSeq(1, 5).step(2)"},
      {bytes({1, 2, 255}), "Bytes(1, 2, 255)"},
      {bytes({}), "Bytes()"},
      {duration(5, DurationUnit::MINUTES), "5.min"},
      {duration(1.5, DurationUnit::HOURS), "1.5.h"},
      {dataSize(2, DataSizeUnit::MEBIBYTES), "2.mib"},
  };
  // Scalars are rendered as fragments, since a document must be Typed or Dynamic at the top.
  for (const Case& c : cases) EXPECT_EQ(frag(c.value), c.text);
}

// In the two-pound case, the text's closing `"#` would end a literal that has one pound, so two
// are used. The middle quote is then escaped as `\##"`, which keeps three quotes from standing in
// a row.
TEST_F(TcnRendererTest, Strings) {
  // A line feed in the text selects the multi-line form. Its content and closing quotes stand one
  // indent deeper than the property, so they take two spaces here and four in the nested object
  // below.
  EXPECT_EQ(doc(dyn({{"s", str("a\nb")}})), "s = \"\"\"\n  a\n  b\n  \"\"\"\n");
  EXPECT_EQ(doc(dyn({{"o", dyn({{"s", str("a\nb")}})}})), "o {\n  s = \"\"\"\n    a\n    b\n    \"\"\"\n}\n");
  EXPECT_EQ(frag(str("tab\there \\ \"q\"")), "\"tab\\there \\\\ \\\"q\\\"\"");
  // With custom delimiters on, quotes in the text lead to pounds around the literal instead of
  // escapes. Text without quotes keeps the ordinary form.
  EXPECT_EQ(frag(str("say \"hi\""), renderer(false, true)), "#\"say \"hi\"\"#");
  EXPECT_EQ(frag(str("plain"), renderer(false, true)), "\"plain\"");
  // A run of three quotes followed by "#" needs two pounds in a single-line literal.
  EXPECT_EQ(frag(str("\"\"\"#"), renderer(false, true)), "##\"\"\\##\"\"#\"##");
  // A string element inside an object body is written at the element's own indentation.
  EXPECT_EQ(doc(dyn({{"l", listing({str("x\ny")})}})), "l {\n  \"\"\"\n  x\n  y\n  \"\"\"\n}\n");
}

TEST_F(TcnRendererTest, Directives) {
  // The directive supplies its own `=`; the renderer writes just the name and a space before it.
  EXPECT_EQ(doc(dyn({{"a", directive("= 42")}})), "a = 42\n");
  // The text before and after is copied as given, including its spaces, around a value rendered in
  // the usual way. In the list below, null for both adds nothing, and the empty object becomes
  // `new {}`.
  EXPECT_EQ(doc(dyn({{"a", tcnDirective(str("/* before */ "), dyn({{"x", I(1)}}), str(" // after"))}})),
            "a /* before */ {\n  x = 1\n} // after\n");
  EXPECT_EQ(frag(list({directive("raw"), tcnDirective(nul(), dyn({}), nul())})), "List(raw, new {})");
}

TEST_F(TcnRendererTest, FunctionsNeedAConverter) {
  // The function is nested in a property, so the refusal arises during the walk and not from the
  // check on the document's top-level type.
  VmException e = errorOf([&] { doc(dyn({{"f", fn1([](const Value& v) { return v; })}})); });
  EXPECT_EQ(messageOf(e), "Cannot render value of type `Function1` as Tcn.\n\nConsider adding a converter to `output.converters`.");
}

}  // namespace
}  // namespace vyl::core::rendertest
