// Properties files and XML property lists: keys from paths, escapes, lazy container tags, refusals,
// and Python's readers over the output.
#include "core/stdlib/base/plist_renderer_nodes.h"
#include "core/stdlib/base/properties_renderer_nodes.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::base::PListRendererNodes;
using stdlib::base::PropertiesRendererNodes;

// The tests call the static entry points on hand-built values, so no module source is evaluated.
// The settings objects passed in stay owned by the fixture until the test ends.
class PropertiesRendererTest : public RenderTest {
 protected:
  // An absent `converters` means "not given": a default argument cannot call the member function
  // `mapping`, so the empty mapping is built in the body. The name is then listed in every case,
  // and `settings` adds no second one.
  VmTyped* renderer(bool omitNull = true, bool restrict = false, Value converters = Value()) {
    if (converters.isAbsent()) converters = mapping({});
    return settings({{"omitNullProperties", B(omitNull)}, {"restrictCharset", B(restrict)}, {"converters", converters}});
  }
  // Without `r` a fresh renderer with the defaults is used: nulls omitted, characters outside
  // ASCII kept.
  std::string doc(const Value& v, VmTyped* r = nullptr) {
    return PropertiesRendererNodes::renderDocument(r ? r : renderer(), v);
  }
  // Goes through `renderValue`, which takes a bare scalar that `renderDocument` refuses:
  // `frag(I(5))` is "5", while `doc(I(1))` raises an error.
  std::string frag(const Value& v, VmTyped* r = nullptr) { return PropertiesRendererNodes::renderValue(r ? r : renderer(), v); }
};

TEST_F(PropertiesRendererTest, LinesFromPaths) {
  // A nested object writes no line of its own. Its key becomes a prefix, so `person` with `name`
  // and `age` gives `person.name` and `person.age`.
  Value m = module({{"person", dyn({{"name", str("Pat")}, {"age", I(42)}})}, {"flag", B(true)}});
  EXPECT_EQ(doc(m), "person.name = Pat\nperson.age = 42\nflag = true\n");
  // Keys need not be strings: the Int key 1 gives `m.1`. The blank in `k k` is escaped because a
  // properties reader would end the key there.
  EXPECT_EQ(doc(dyn({{"m", mapping({{I(1), str("a")}, {str("k k"), F(1e7)}})}})), "m.1 = a\nm.k\\ k = 1.0E7\n");
  EXPECT_EQ(doc(dyn({{"a", nul()}, {"b", nul()}})), "");
  // With omission off, a null keeps its key and separator and has an empty value.
  EXPECT_EQ(doc(dyn({{"a", nul()}}), renderer(false)), "a = \n");
  // The directive's colon stays raw, while the same character in a string is escaped as `\:`.
  EXPECT_EQ(doc(dyn({{"d", directive("raw: text")}})), "d = raw: text\n");
  // A directive is accepted as the whole document and gets neither a key nor a final newline.
  EXPECT_EQ(doc(directive("whole")), "whole");
  EXPECT_EQ(doc(map({{directive("k.raw"), I(1)}})), "k.raw = 1\n");
}

TEST_F(PropertiesRendererTest, Escapes) {
  // Readers skip white space after the separator, so a leading blank would be lost without its
  // backslash. The inner blank needs none.
  EXPECT_EQ(doc(dyn({{"v", str(" lead inner")}})), "v = \\ lead inner\n");
  EXPECT_EQ(doc(dyn({{"v", str("a=b:c#d!e\\f\ng\th")}})), "v = a\\=b\\:c\\#d\\!e\\\\f\\ng\\th\n");
  // With the restricted charset each UTF-16 unit is escaped by itself, so U+1F600 becomes the
  // surrogate pair D83D and DE00.
  EXPECT_EQ(doc(dyn({{"v", str16(u"\u00e9\U0001F600\x01")}}), renderer(true, true)), "v = \\u00E9\\uD83D\\uDE00\\u0001\n");
  // Lifting the restriction leaves é as it is, but the tab is still escaped.
  EXPECT_EQ(doc(dyn({{"v", str16(u"\u00e9\tx")}})), "v = \u00e9\\tx\n");
}

TEST_F(PropertiesRendererTest, RefusalsAndListings) {
  VmException e = errorOf([&] { doc(dyn({{"l", list({I(1)})}})); });
  EXPECT_EQ(messageOf(e), "Cannot render value of type `List` as Properties.\n\nConsider adding a converter to `output.converters`.");
  // A Dynamic that holds only elements is reported as a `Listing`, which is also the class a
  // converter has to be registered for.
  e = errorOf([&] { doc(dyn({{"d", dynOf({elem(I(1))})}})); });
  EXPECT_EQ(messageOf(e), "Cannot render value of type `Listing` as Properties.\n\nConsider adding a converter to `output.converters`.");
  // A top-level Dynamic of elements is not dropped silently either.
  e = errorOf([&] { doc(dynOf({elem(I(1)), elem(I(2))})); });
  EXPECT_EQ(messageOf(e), "Cannot render value of type `Listing` as Properties.\n\nConsider adding a converter to `output.converters`.");
  // Elements mixed with a property have their own message, which does not suggest a converter.
  EXPECT_EQ(messageOf(errorOf([&] { doc(dynOf({elem(I(1)), prop("a", I(2))})); })),
            "Cannot render object with both elements and properties/entries as Properties.");
  // A `Listing` converter turns the elements into one value.
  Value join = fn1([](const Value& l) {
    // The cast relies on the renderer handing over a listing, although the values below are built
    // as Dynamics of elements.
    auto* listing = l.as<VmListing>();
    std::string text;
    for (int64_t i = 0; i < listing->getLength(); ++i) {
      if (i) text += ",";
      text += std::to_string(VmUtils::readMember(listing, MemberKey::element(i)).asInt());
    }
    return str(text);
  });
  // Converters are keyed by the class value itself, hence `self()` on the class and not its name.
  VmTyped* joining = renderer(true, false, mapping({{baseClass(Id::Listing)->self(), join}}));
  EXPECT_EQ(doc(dyn({{"d", dynOf({elem(I(1)), elem(I(2))})}}), joining), "d = 1,2\n");
  EXPECT_EQ(doc(dynOf({elem(I(3))}), joining), " = 3\n");  // the top-level value has an empty key
  e = errorOf([&] { doc(I(1)); });
  EXPECT_EQ(messageOf(e),
            "The top-level value of a Java properties file must have type `Typed`, `Dynamic`, `Mapping`, or `Map`, but got type `Int`.");
  EXPECT_EQ(frag(I(5)), "5");
  EXPECT_EQ(frag(nul()), "");
  EXPECT_EQ(frag(str("a=b")), "a\\=b");
  // `message()` gives the message key and not the filled-in text, so this comparison does not
  // depend on the wording.
  EXPECT_EQ(errorOf([&] { frag(dyn({})); }).message(), "cannotRenderTypeAddConverter");
}

TEST_F(PropertiesRendererTest, PythonReadsTheLines) {
  // Python has no properties reader: the check decodes the escapes as a properties reader does.
  std::string text = doc(dyn({{"k", str16(u" a=b:c\t\u00e9\n#!\\")}, {"m", mapping({{str("x y"), I(1)}})}}), renderer(true, true));
  std::string out;
  int status = runPython("re",
                         "import sys, re\n"
                         "lines = open(sys.argv[1], encoding='ascii').read().split('\\n')\n"
                         "assert lines[-1] == ''\n"
                         "def unescape(s):\n"
                         "  return re.sub(r'\\\\(u[0-9A-F]{4}|.)', lambda m: {'t':'\\t','n':'\\n','f':'\\f','r':'\\r'}.get(m.group(1), chr(int(m.group(1)[1:], 16)) if m.group(1).startswith('u') and len(m.group(1)) == 5 else m.group(1)), s)\n"
                         "pairs = []\n"
                         "for line in lines[:-1]:\n"
                         "  m = re.match(r'((?:[^\\\\ =]|\\\\.)*) = (.*)$', line)\n"
                         "  assert m, line\n"
                         "  pairs.append((unescape(m.group(1)), unescape(m.group(2))))\n"
                         "assert pairs == [('k', ' a=b:c\\t\\u00e9\\n#!\\\\'), ('m.x y', '1')], pairs\n",
                         {text}, out);
  // The status is also nonzero when no interpreter was found; `out` then says so.
  EXPECT_EQ(status, 0) << out << text;
}

class PListRendererTest : public RenderTest {
 protected:
  VmTyped* renderer(const char* indent = "  ") { return settings({{"indent", str(indent)}}); }
  std::string doc(const Value& v) { return PListRendererNodes::renderDocument(renderer(), v); }
  std::string frag(const Value& v) { return PListRendererNodes::renderValue(renderer(), v); }
  // Documents start with this text and end with the closing `plist` tag and a newline. Fragments
  // from `frag` have neither.
  static constexpr const char* kHeader =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
};

TEST_F(PListRendererTest, Documents) {
  // A key and its value are siblings at the same depth, and array elements go one level deeper.
  EXPECT_EQ(doc(module({{"name", str("n")}, {"tags", listing({str("t")})}})),
            std::string(kHeader) +
                "<dict>\n"
                "  <key>name</key>\n"
                "  <string>n</string>\n"
                "  <key>tags</key>\n"
                "  <array>\n"
                "    <string>t</string>\n"
                "  </array>\n"
                "</dict>\n"
                "</plist>\n");
  EXPECT_EQ(doc(module({})), std::string(kHeader) + "<dict/>\n</plist>\n");
  // An empty container that is a property's value is written one level deeper than its key, here
  // four blanks against two. White space between the tags means nothing to a property list reader.
  EXPECT_EQ(doc(dyn({{"e", listing({})}})),
            std::string(kHeader) + "<dict>\n  <key>e</key>\n    <array/>\n</dict>\n</plist>\n");
  // The null entry is dropped first, which leaves the map empty, so it is written as a single
  // closed tag.
  EXPECT_EQ(frag(dyn({{"m", map({{str("k"), nul()}})}})), "<dict>\n  <key>m</key>\n    <dict/>\n</dict>");
  VmException e = errorOf([&] { doc(I(1)); });
  EXPECT_EQ(messageOf(e),
            "The top-level value of an XML property list must have type `Typed`, `Dynamic`, `Listing`, `Mapping`, `List`, `Set`, or `Map`, but got type `Int`.");
}

TEST_F(PListRendererTest, ScalarsAndRefusals) {
  EXPECT_EQ(frag(str("a&b<")), "<string>a&amp;b&lt;</string>");
  // Bytes are written in Base64: 1, 2, 3 become `AQID`.
  EXPECT_EQ(frag(bytes({1, 2, 3})), "<data>AQID</data>");
  // The special floats are spelled in lower case here, unlike the `NaN` of other text forms.
  EXPECT_EQ(frag(F(std::nan(""))), "<real>nan</real>");
  EXPECT_EQ(frag(F(-std::numeric_limits<double>::infinity())), "<real>-infinity</real>");
  EXPECT_EQ(frag(F(1e20)), "<real>1.0E20</real>");
  EXPECT_EQ(frag(I(-3)), "<integer>-3</integer>");
  EXPECT_EQ(frag(B(false)), "<false/>");
  EXPECT_EQ(frag(dyn({{"a<b", I(1)}})), "<dict>\n  <key>a&lt;b</key>\n  <integer>1</integer>\n</dict>");
  VmException e = errorOf([&] { frag(duration(1, DurationUnit::SECONDS)); });
  EXPECT_EQ(messageOf(e), "Cannot render value of type `Duration` as XML property list.");
  // A null element is refused, while the null property below is dropped with its key. Leaving out
  // an element would shift the ones after it.
  e = errorOf([&] { frag(list({nul()})); });
  EXPECT_EQ(e.message(), "cannotRenderTypeAddConverter");
  EXPECT_EQ(frag(dyn({{"n", nul()}, {"x", I(1)}})), "<dict>\n  <key>x</key>\n  <integer>1</integer>\n</dict>");
  // Characters that XML cannot hold are refused, never written raw.
  e = errorOf([&] { frag(str16(u"esc\x1b")); });
  // This error carries its finished text, so `message()` is compared directly and not through
  // `messageOf`.
  EXPECT_EQ(e.message(), "Cannot render character `U+001B` as XML 1.0: XML documents cannot hold it.");
}

TEST_F(PListRendererTest, PythonReadsTheList) {
  // Covers both quote characters, white space inside a string, bytes that are not text, empty
  // containers inside a list, and a small float that needs an exponent.
  Value v = dyn({{"s", str16(u"a&<>\"' \u00e9\t\n")},
                 {"i", I(-5)},
                 {"f", F(2.5)},
                 {"b", B(true)},
                 {"d", bytes({0, 255})},
                 {"l", list({I(1), dyn({}), listing({})})},
                 {"m", mapping({{str("k"), map({{str("x"), F(1e-9)}})}})}});
  std::string out;
  // Python compares dictionaries without regard to order, so this checks the values. The order of
  // members is checked by the exact texts in `Documents`.
  int status = runPython("plistlib",
                         "import sys, plistlib\n"
                         "v = plistlib.load(open(sys.argv[1], 'rb'))\n"
                         "expected = {'s': 'a&<>\"\\' \\u00e9\\t\\n', 'i': -5, 'f': 2.5, 'b': True, 'd': b'\\x00\\xff',\n"
                         "  'l': [1, {}, []], 'm': {'k': {'x': 1e-9}}}\n"
                         "assert v == expected, repr(v)\n",
                         {doc(v)}, out);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace vyl::core::rendertest
