// XML output: documents and fragments, element layout, explicit elements, Inline, Comment and
// CData, names, and well-formedness checked by xmllint.
#include "core/stdlib/xml/renderer_nodes.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::xml::RendererNodes;

// Renders values built in memory through RendererNodes and compares the exact XML text, or the
// error raised on the way. Each test builds a value with the small helpers, passes it to doc() for
// a complete document or frag() for a bare fragment, and varies the output through the settings
// object from renderer(). The constructor first creates the three marker classes, because
// inlined(), comment() and cdata() make instances of them. The last test hands whole documents to
// xmllint instead of comparing text.
class XmlRendererTest : public RenderTest {
 protected:
  XmlRendererTest() {
    inlineClass = makeClass("Inline", typedClass.get(), 0, "vyl.xml", "vyl:xml");
    declare(inlineClass.get(), "value", 0);
    commentClass = makeClass("Comment", typedClass.get(), 0, "vyl.xml", "vyl:xml");
    declare(commentClass.get(), "text", 0);
    declare(commentClass.get(), "isBlockFormat", 0, B(true));
    cdataClass = makeClass("CData", typedClass.get(), 0, "vyl.xml", "vyl:xml");
    declare(cdataClass.get(), "text", 0);
  }

  // An absent rootName or attributes, which is what a default Value() is, selects `root` and an
  // empty mapping. The test is for absence, not for null.
  VmTyped* renderer(const char* indent = "  ", const char* version = "1.0", Value rootName = Value(),
                    Value attributes = Value()) {
    return settings({{"indent", str(indent)},
                     {"xmlVersion", str(version)},
                     {"rootElementName", rootName.isAbsent() ? str("root") : rootName},
                     {"rootElementAttributes", attributes.isAbsent() ? mapping({}) : attributes}});
  }
  std::string doc(const Value& v, VmTyped* r = nullptr) { return RendererNodes::renderDocument(r ? r : renderer(), v); }
  std::string frag(const Value& v, VmTyped* r = nullptr) { return RendererNodes::renderValue(r ? r : renderer(), v); }

  // `xml.Element(name)` with attributes, children and the block flag.
  Value element(const char* name, std::initializer_list<std::pair<Value, Value>> attributes,
                std::initializer_list<Value> children, bool block = true) {
    // An element is a plain dynamic object marked by `_isXmlElement`, not an instance of a class
    // as the other three are. Its children are the object's elements, so their order here is their
    // order in the output.
    VmObjectBuilder b;
    b.addProperty(id("_isXmlElement"), B(true));
    b.addProperty(id("name"), str(name));
    b.addProperty(id("attributes"), mapping(attributes));
    b.addProperty(id("isBlockFormat"), B(block));
    for (const Value& c : children) b.addElement(c);
    return Value::of(b.toDynamic());
  }
  Value inlined(Value v) { return Value::of(instance(inlineClass.get(), {{"value", v}})); }
  Value comment(const char* text, bool block = true) {
    return Value::of(instance(commentClass.get(), {{"text", str(text)}, {"isBlockFormat", B(block)}}));
  }
  Value cdata(const char* text) { return Value::of(instance(cdataClass.get(), {{"text", str(text)}})); }

  // Fits version 1.0 only; expectations for 1.1 spell out their own declaration.
  static constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  Ref<VmClass> inlineClass, commentClass, cdataClass;
};

TEST_F(XmlRendererTest, DocumentsAndFragments) {
  // A document has the declaration, the root element and a final line feed; frag() output has none
  // of these. An empty body keeps separate start and end tags on one line.
  EXPECT_EQ(doc(module({})), std::string(kDeclaration) + "\n<root></root>\n");
  EXPECT_EQ(doc(module({{"name", str("n")}, {"age", I(42)}})),
            std::string(kDeclaration) + "\n<root>\n  <name>n</name>\n  <age>42</age>\n</root>\n");
  EXPECT_EQ(frag(dyn({{"a", I(1)}, {"b", I(2)}})), "<a>1</a>\n<b>2</b>");
  // Scalar elements are written as text with nothing between them, so 1, 2, 3 becomes `123` and
  // the root stays on one line.
  EXPECT_EQ(doc(listing({I(1), I(2), I(3)})), std::string(kDeclaration) + "\n<root>123</root>\n");
  // Objects in a listing have no property name to use, so their tag is the class name, `Dynamic`.
  EXPECT_EQ(frag(dyn({{"l", list({I(1), I(2)})}, {"o", listing({dyn({}), dyn({{"x", I(1)}})})}})),
            "<l>12</l>\n<o>\n  <Dynamic></Dynamic>\n  <Dynamic>\n    <x>1</x>\n  </Dynamic>\n</o>");
  EXPECT_EQ(frag(dyn({{"a", dyn({{"b", I(1)}})}}), renderer("\t")), "<a>\n\t<b>1</b>\n</a>");
  Value attrs = mapping({{str("id"), I(7)}, {str("on"), B(false)}, {str("f"), F(0.5)}, {str("s"), str("x\"y")}});
  EXPECT_EQ(doc(dyn({}), renderer("  ", "1.0", str("top"), attrs)),
            std::string(kDeclaration) + "\n<top id=\"7\" on=\"false\" f=\"0.5\" s=\"x&quot;y\"></top>\n");
}

TEST_F(XmlRendererTest, TextNullsAndRefusals) {
  EXPECT_EQ(frag(str("<&'")), "&lt;&amp;&apos;");
  // Nested nulls vanish: property `a` produces no element at all, and the list in `b` keeps only
  // its 1. A null as the whole document is an error instead.
  EXPECT_EQ(frag(dyn({{"a", nul()}, {"b", list({nul(), I(1)})}})), "<b>1</b>");
  VmException e = errorOf([&] { doc(nul()); });
  EXPECT_EQ(messageOf(e), "Cannot render value of type `Null` as XML.\n\nConsider adding a converter to `output.converters`.");
  // Here message() is the message key, while messageOf() gives the expanded text. The character
  // errors further down already carry their full text in message().
  EXPECT_EQ(errorOf([&] { frag(dyn({{"d", duration(1, DurationUnit::SECONDS)}})); }).message(),
            "cannotRenderTypeAddConverter");
  EXPECT_EQ(messageOf(errorOf([&] { frag(map({{I(1), I(2)}})); })), "Cannot render map with non-string key as XML.");
  // Characters that XML 1.0 cannot hold are refused; XML 1.1 writes the controls as references.
  e = errorOf([&] { frag(str16(u"a\x1b")); });
  EXPECT_EQ(e.message(), "Cannot render character `U+001B` as XML 1.0: XML documents cannot hold it.");
  EXPECT_EQ(frag(str16(u"a\x1b"), renderer("  ", "1.1")), "a&#x1B;");
  // Comment text passes the same character check as ordinary text.
  EXPECT_EQ(errorOf([&] { frag(comment("bell\x07")); }).message(),
            "Cannot render character `U+0007` as XML 1.0: XML documents cannot hold it.");
}

TEST_F(XmlRendererTest, Names) {
  VmException e = errorOf([&] { frag(mapping({{str("1a"), I(1)}})); });
  EXPECT_EQ(messageOf(e), "Invalid XML 1.0 element name: `1a`");
  // A directive key is written as it stands and skips the name check that refuses the String key
  // `1a`.
  EXPECT_EQ(frag(mapping({{directive("1a"), I(1)}})), "<1a>1</1a>");
  EXPECT_EQ(messageOf(errorOf([&] { frag(element("e", {{str("1b"), I(1)}}, {})); })), "Invalid XML 1.0 attribute name: `1b`");
  // A null attribute is a type error, unlike a null property, which is dropped.
  EXPECT_EQ(errorOf([&] { frag(element("e", {{str("b"), nul()}}, {})); }).message(), "typeMismatchValue2");
  // U+037F is accepted in a name under 1.1 and refused under 1.0, so the name check has to follow
  // `xmlVersion`.
  EXPECT_EQ(doc(dyn({}), renderer("  ", "1.1", str16(u"a\u037F"))),
            std::string("<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n<a\u037F></a\u037F>\n"));
  EXPECT_EQ(errorOf([&] { doc(dyn({}), renderer("  ", "1.0", str16(u"a\u037F"))); }).message(), "invalidXmlName");
}

TEST_F(XmlRendererTest, ExplicitElementsInlineCommentsAndCData) {
  EXPECT_EQ(frag(element("a", {{str("b"), B(true)}}, {str("text")})), "<a b=\"true\">text</a>");
  // Block children each take an indented line of their own. With the flag off, as for `i` in the
  // next case, the child stays within the line of text.
  EXPECT_EQ(frag(element("a", {}, {element("x", {}, {}), element("y", {}, {})})), "<a>\n  <x></x>\n  <y></y>\n</a>");
  EXPECT_EQ(frag(element("a", {}, {str("t "), element("i", {}, {str("x")}, false)})), "<a>t <i>x</i></a>");
  // A top-level element replaces the root; the body's properties and entries are ignored.
  Value body = dynOf({prop("_isXmlElement", B(true)), prop("name", str("r")), prop("attributes", mapping({})),
                      prop("isBlockFormat", B(true)), prop("extra", I(1)), entry(str("k"), I(2)), elem(I(3))});
  EXPECT_EQ(doc(body), std::string(kDeclaration) + "\n<r>3</r>\n");
  EXPECT_EQ(frag(element("a", {}, {comment("c")})), "<a>\n  <!--c-->\n</a>");
  // `]]>` would end a CDATA section early, so the text is cut after `]]` into two sections, `x]]`
  // and `>y`, which read back together as `x]]>y`.
  EXPECT_EQ(frag(element("a", {}, {cdata("x]]>y")})), "<a><![CDATA[x]]]]><![CDATA[>y]]></a>");
  // A comment may not end in `--->`, so a space is put after a final hyphen.
  EXPECT_EQ(frag(element("a", {}, {comment("trailing-", false)})), "<a><!--trailing- --></a>");
  // Inline removes the element of the property that holds it: there is no `<p>`, and `x` and `y`
  // stand in its place.
  EXPECT_EQ(frag(dyn({{"p", inlined(dyn({{"x", I(1)}, {"y", I(2)}}))}})), "<x>1</x>\n<y>2</y>");
  EXPECT_EQ(frag(element("a", {}, {inlined(list({I(1), I(2)}))})), "<a>12</a>");
  // Inline needs an enclosing property or element to dissolve into, so it is refused at the top
  // level. It is also refused directly inside another Inline, and it cannot hold an explicit
  // element.
  EXPECT_EQ(messageOf(errorOf([&] { frag(inlined(I(1))); })), "`xml.Inline` is not supported here.");
  EXPECT_EQ(messageOf(errorOf([&] { frag(dyn({{"p", inlined(inlined(dyn({})))}})); })), "`xml.Inline` is not supported here.");
  EXPECT_EQ(messageOf(errorOf([&] { frag(dyn({{"p", inlined(element("e", {}, {}))}})); })),
            "`xml.Element` is not supported here.");
}

TEST_F(XmlRendererTest, XmllintAcceptsTheDocuments) {
  // Gathers the cases that could break well-formedness: markup characters, a surrogate pair, a
  // directive key, quotes in an attribute, a comment ending in a hyphen and CDATA holding just
  // `]]>`.
  Value v = module({{"text", str16(u"<a> & \"b\" 'c' \u00e9 \U0001F600\t\n")},
                    {"nested", dyn({{"l", listing({dyn({{"x", F(1.5)}}), I(2)})}})},
                    {"m", mapping({{str("k"), B(true)}, {directive("raw"), str("r")}})},
                    {"e", element("e", {{str("at"), str("<&>\"")}}, {comment("note ends with-", true), cdata("]]>"), str("t")})}});
  for (const char* version : {"1.0", "1.1"}) {
    std::string out;
    std::string text = doc(v, renderer("  ", version));
    EXPECT_EQ(runXmllint(text, out), 0) << out << text;
  }
}

}  // namespace
}  // namespace vyl::core::rendertest
