// YAML output: block layout, empty collections, keys, scalars and streams, checked with PyYAML.
#include "core/stdlib/base/yaml_renderer_nodes.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::base::YamlRendererNodes;

// Renders values through YamlRendererNodes and compares the exact block layout, then has PyYAML
// read a larger document back. doc() renders a whole document or, with isStream set, a sequence of
// documents; frag() renders a value without the final line feed. Both use default settings unless
// a test passes its own renderer(), which fixes the indent width, null handling, stream form and
// mode. Errors are compared by their expanded message.
class YamlRendererTest : public RenderTest {
 protected:
  VmTyped* renderer(int64_t indentWidth = 2, bool omitNull = true, bool isStream = false, const char* mode = "compat") {
    return settings({{"mode", str(mode)},
                     {"indentWidth", I(indentWidth)},
                     {"omitNullProperties", B(omitNull)},
                     {"isStream", B(isStream)}});
  }
  std::string doc(const Value& v, VmTyped* r = nullptr) { return YamlRendererNodes::renderDocument(r ? r : renderer(), v); }
  std::string frag(const Value& v, VmTyped* r = nullptr) { return YamlRendererNodes::renderValue(r ? r : renderer(), v); }
};

TEST_F(YamlRendererTest, WorkedLayout) {
  Value m = module({{"name", str("a")},
                    {"tags", listing({str("x"), str("z")})},
                    {"owner", dyn({{"id", I(1)}})},
                    {"servers", listing({dyn({{"host", str("h")}, {"port", I(80)}})})},
                    {"matrix", listing({listing({I(1), I(2)}), listing({I(3)})})},
                    {"empty", dyn({})}});
  // A sequence under a key keeps its dashes in the key's own column, while a nested mapping moves
  // in by indentWidth. An inner collection starts on the line of its dash, giving `- - 1`.
  EXPECT_EQ(doc(m),
            "name: a\n"
            "tags:\n"
            "- x\n"
            "- z\n"
            "owner:\n"
            "  id: 1\n"
            "servers:\n"
            "- host: h\n"
            "  port: 80\n"
            "matrix:\n"
            "- - 1\n"
            "  - 2\n"
            "- - 3\n"
            "empty: {}\n");
  // With width 4 the dash is padded to the full width, one dash and three spaces, so `host` and
  // `port` line up in the same column.
  EXPECT_EQ(doc(m, renderer(4)),
            "name: a\n"
            "tags:\n"
            "- x\n"
            "- z\n"
            "owner:\n"
            "    id: 1\n"
            "servers:\n"
            "-   host: h\n"
            "    port: 80\n"
            "matrix:\n"
            "-   - 1\n"
            "    - 2\n"
            "-   - 3\n"
            "empty: {}\n");
}

TEST_F(YamlRendererTest, EmptyCollections) {
  // An empty collection at the top starts with a space, the same one that parts it from a key in
  // `a: {}`.
  EXPECT_EQ(doc(dyn({})), " {}\n");
  EXPECT_EQ(frag(dyn({})), " {}");
  EXPECT_EQ(doc(listing({})), " []\n");
  EXPECT_EQ(doc(list({})), " []\n");
  EXPECT_EQ(doc(dyn({{"a", dyn({})}, {"b", list({})}, {"c", listing({dyn({}), list({})})}})),
            "a: {}\nb: []\nc:\n- {}\n- []\n");
  // The padding after a dash applies to empty collections as well, and an empty Set is written as
  // a sequence.
  EXPECT_EQ(doc(listing({dyn({}), set({})}), renderer(4)), "-   {}\n-   []\n");
  // Members all skipped as null leave an empty mapping.
  Ref<VmClass> c = userClass("C", {"x"});
  // Whether a collection is empty is decided after nulls are dropped; otherwise `t:` would be left
  // without a value. With nulls kept, the next case writes `x: null`.
  EXPECT_EQ(doc(dyn({{"t", Value::of(instance(c.get(), {}))}, {"m", map({{str("k"), nul()}})}, {"mp", mapping({{I(1), nul()}})}})),
            "t: {}\nm: {}\nmp: {}\n");
  EXPECT_EQ(doc(dyn({{"t", Value::of(instance(c.get(), {}))}}), renderer(2, false)), "t:\n  x: null\n");
  // Only members are dropped when null. An element stays even with omitNullProperties on, so
  // positions in a sequence do not shift.
  EXPECT_EQ(doc(listing({nul()})), "- null\n");
}

TEST_F(YamlRendererTest, ScalarsAndKeys) {
  EXPECT_EQ(doc(str("s")), "s\n");
  EXPECT_EQ(doc(nul()), "null\n");
  EXPECT_EQ(frag(I(42)), "42");
  // Scalars of several kinds serve as keys, null included. Nulls are kept here so that the `true:
  // null` member shows.
  EXPECT_EQ(doc(mapping({{I(1), str("a")}, {F(1.5), B(true)}, {B(true), nul()}, {nul(), I(2)}, {str("k"), F(std::nan(""))}}),
                renderer(2, false)),
            "1: a\n1.5: true\ntrue: null\nnull: 2\nk: .NaN\n");
  EXPECT_EQ(frag(mapping({{F(std::numeric_limits<double>::infinity()), F(-std::numeric_limits<double>::infinity())}})),
            ".Inf: -.Inf");
  // Collections are refused as keys, even empty ones, and the message tells an object from a map.
  VmException e = errorOf([&] { frag(mapping({{listing({}), I(1)}})); });
  EXPECT_EQ(messageOf(e), "Cannot render object with non-scalar key as YAML.");
  e = errorOf([&] { frag(map({{list({}), I(1)}})); });
  EXPECT_EQ(messageOf(e), "Cannot render map with non-scalar key as YAML.");
  // A directive's text follows the colon directly, so it brings its own space: `d:` and ` raw`
  // make `d: raw`.
  EXPECT_EQ(doc(dyn({{"d", directive(" raw")}, {"b", bytes({1, 2, 3})}})), "d: raw\nb: !!binary AQID\n");
  // Plain `yes` would read back as a Boolean in compat mode, so it is quoted; in 1.2 it is an
  // ordinary string and needs no quotes.
  EXPECT_EQ(doc(dyn({{"w", str("yes")}}), renderer()), "w: 'yes'\n");
  EXPECT_EQ(doc(dyn({{"w", str("yes")}, {"y", I(1)}}), renderer(2, true, false, "1.2")), "w: yes\ny: 1\n");
  e = errorOf([&] { frag(duration(1, DurationUnit::SECONDS)); });
  EXPECT_EQ(messageOf(e), "Cannot render value of type `Duration` as YAML.\n\nConsider adding a converter to `output.converters`.");
}

TEST_F(YamlRendererTest, Streams) {
  VmTyped* stream = renderer(2, true, true);
  // The first document has no marker. Later scalars and empty collections share the line of their
  // `---`, while a block collection starts on the line after it.
  EXPECT_EQ(doc(listing({dyn({{"a", I(1)}}), str("s"), list({})}), stream), "a: 1\n--- s\n--- []\n");
  EXPECT_EQ(doc(list({dyn({}), dyn({{"b", list({I(1)})}})}), stream), " {}\n---\nb:\n- 1\n");
  // A stream of no documents is empty text, without even a line feed.
  EXPECT_EQ(doc(listing({}), stream), "");
  VmException e = errorOf([&] { doc(map({}), stream); });
  EXPECT_EQ(messageOf(e),
            "The top-level value of a YAML stream must have type `Listing`, `List`, or `Set`, but got type `Map`.");
  // isStream affects whole documents only; a fragment still renders the listing as a sequence.
  EXPECT_EQ(frag(listing({I(1)}), stream), "- 1");
}

TEST_F(YamlRendererTest, PyYamlReadsTheOutput) {
  // Longer than the 1024 characters YAML allows for a key written simply as `key: value`, so
  // another key form is needed. The key with a line feed tests the same path for a different
  // reason.
  std::u16string longKey(1100, u'k');
  // Many of these strings would read back as Booleans, numbers, null or structure if written
  // plain, so equal values in Python show that quoting and escaping kept both type and text.
  Value v = dyn({{"plain", str("text")},
                 {"bools", listing({str("yes"), str("No"), str("on"), str("true"), str("y")})},
                 {"numbers", listing({str("1e3"), str("0o17"), str("017"), str("1:30"), str(".5"), str("0x1F")})},
                 {"controls", str16(u"a\x7f" u"b\u0085c\u2028d\u2029e\u0090f\x01")},
                 {"lines", str("first\nsecond\n")},
                 {"spaces", str(" lead and trail ")},
                 {"special", listing({str("- dash"), str("a: b"), str("#c"), str(""), str("null"), str("~")})},
                 {"long", mapping({{str16(longKey), I(1)}, {str("multi\nline key"), I(2)}})},
                 {"floats", listing({F(1.0), F(1e-7), F(-0.0)})},
                 {"nested", listing({listing({dyn({{"x", I(1)}})})})}});
  for (int64_t width : {2, 4}) {
    std::string text = doc(v, renderer(width));
    std::string out;
    // The script opens the rendered text through the path in its first argument. A mismatch fails
    // the assert, which gives a non-zero status and puts the value read into the output.
    int status = runPython("yaml",
                           "import sys, yaml\n"
                           "v = yaml.safe_load(open(sys.argv[1], encoding='utf-8'))\n"
                           "expected = {'plain': 'text', 'bools': ['yes', 'No', 'on', 'true', 'y'],\n"
                           "  'numbers': ['1e3', '0o17', '017', '1:30', '.5', '0x1F'],\n"
                           "  'controls': 'a\\x7fb\\x85c\\u2028d\\u2029e\\x90f\\x01',\n"
                           "  'lines': 'first\\nsecond\\n', 'spaces': ' lead and trail ',\n"
                           "  'special': ['- dash', 'a: b', '#c', '', 'null', '~'],\n"
                           "  'long': {'k' * 1100: 1, 'multi\\nline key': 2},\n"
                           "  'floats': [1.0, 1e-7, -0.0], 'nested': [[{'x': 1}]]}\n"
                           "assert v == expected, repr(v)\n",
                           {text}, out);
    EXPECT_EQ(status, 0) << out << "\n" << text;
  }
}

}  // namespace
}  // namespace vyl::core::rendertest
