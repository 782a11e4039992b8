// Protocol Buffers text output of evaluated modules: fields and messages, repeated and map
// fields, `it` wrappers, union wrapping by declared types, durations, refusals and renderType.
#include "../builder/eval_fixture.h"
#include "core/stdlib/protobuf/renderer_nodes.h"

namespace vyl::core::buildertest {
namespace {

using stdlib::VylConverter;
using stdlib::protobuf::RendererNodes;

// Cases are module source and not hand-built values, because wrappers such as `it_Int` depend on
// declared types, which come from evaluating a module. `doc` and `value` both go through `render`.
class ProtobufRendererTest : public EvalTest {
 protected:
  // The module of the text, or one property of it, rendered as a document (or the error's
  // message).
  std::string doc(const std::string& text, const std::string& indent = "  ", const char* property = nullptr) {
    // A null `property` selects the module object itself.
    return render(text, indent, property, true);
  }
  // One property of the module rendered as a value.
  std::string value(const std::string& text, const char* property = "x") { return render(text, "  ", property, false); }
  // Returns either the whole output or "error: " and the message, so a test can compare both with
  // one string. Text written before an error is discarded.
  std::string render(const std::string& text, const std::string& indent, const char* property, bool document) {
    // The counter gives each text its own module name, so one test can load many texts.
    std::string uri = addModule("m" + std::to_string(++counter_), text);
    // Cleared on each call, so that `lastError` belongs to the latest text and not to an earlier
    // one.
    lastError.reset();
    std::string out;
    try {
      VmTyped* module = loader_.load(uri);
      // Reading the property evaluates it inside the `try`, so an evaluation error is reported in
      // the same way as a rendering error.
      Value v = property ? VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view(property))))
                         : module->self();
      RendererNodes::ProtobufRenderer renderer(out, indent, VylConverter());
      if (document) {
        renderer.renderDocument(v);
      } else {
        renderer.renderValue(v);
      }
      return out;
    } catch (const VmException& e) {
      // Kept whole because the returned string has no location, which `Refusals` checks through
      // `locationOf`.
      lastError = e;
      return "error: " + messageOf(e);
    }
  }
};

TEST_F(ProtobufRendererTest, WorkedExample) {
  // A list repeats its field name for each element, and a map entry becomes a message with `key`
  // and `value`. 1500 ms splits into 1 second and 500000000 nanoseconds.
  EXPECT_EQ(doc("class O { s: String }\n"
                "a = 1\nb = List(1, 2)\nm = Map(\"k\", true)\nd = 1500.ms\no = new O { s = \"x\" }\n"),
            "a: 1\n"
            "b: 1\n"
            "b: 2\n"
            "m: {\n"
            "  key: \"k\"\n"
            "  value: true\n"
            "}\n"
            "d: {\n"
            "  seconds: 1\n"
            "  nanos: 500000000\n"
            "}\n"
            "o: {\n"
            "  s: \"x\"\n"
            "}\n");
  // With no indent the document is one line; a blank still parts the fields, or a reader would
  // see the token "1b".
  EXPECT_EQ(doc("a = 1\nb = 2\n", ""), "a: 1 b: 2");
  // In the one-line form nothing follows an opening brace, but a blank stands before the closing
  // one.
  EXPECT_EQ(doc("class O { s: String }\nm = Map(\"k\", true)\no = new O { s = \"x\" }\nf = false\n", ""),
            "m: {key: \"k\" value: true } o: {s: \"x\" } f: false");
}

TEST_F(ProtobufRendererTest, CollectionsInCollectionsAreWrapped) {
  // A repeated field cannot hold another repeated field, so each inner list becomes a message with
  // the field `it`. The empty inner list still counts as an element and gives `x: {}`.
  EXPECT_EQ(doc("x: List<List<Int>> = List(List(1), List())\n"), "x: {\n  it: 1\n}\nx: {}\n");
  EXPECT_EQ(doc("m = Map(1, List(2, 3))\n"),
            "m: {\n  key: 1\n  value: {\n    it: 2\n    it: 3\n  }\n}\n");
  EXPECT_EQ(doc("l = List(Map(\"a\", 1))\n"), "l: {\n  it: {\n    key: \"a\"\n    value: 1\n  }\n}\n");
  // Empty collections write nothing, not even their name; null elements are written.
  EXPECT_EQ(doc("a = List()\nb = new Listing {}\nc = Map()\nd = new Mapping {}\ne = Set()\nn = null\n"), "");
  EXPECT_EQ(doc("l = List(null, 1)\n"), "l: null\nl: 1\n");
  // A null value drops the whole entry with its key "a", unlike the null list element above.
  EXPECT_EQ(doc("m = new Mapping { [\"a\"] = null; [\"b\"] = 1 }\n"), "m: {\n  key: \"b\"\n  value: 1\n}\n");
  EXPECT_EQ(doc("class P { n: Int }\nl = new Listing { new P { n = 1 } new P { n = 2 } }\n"),
            "l: {\n  n: 1\n}\nl: {\n  n: 2\n}\n");
  // An empty object is still written, unlike an empty collection, so a reader can tell that the
  // field was set.
  EXPECT_EQ(doc("class E {}\ne = new E {}\n"), "e: {}\n");
  // The same object as the document writes nothing, since the top level has neither a name nor
  // braces.
  EXPECT_EQ(doc("class E {}\ne = new E {}\n", "  ", "e"), "");
}

TEST_F(ProtobufRendererTest, UnionsAreWrappedByTheAlternativeMatched) {
  EXPECT_EQ(doc("u: Int|String = \"v\"\n"), "u: {\n  it_String: \"v\"\n}\n");
  // The declared type is the same as above; the value 3 selects the alternative `Int`.
  EXPECT_EQ(doc("u: Int|String = 3\n"), "u: {\n  it_Int: 3\n}\n");
  // With the union as the element type, each element is wrapped by itself.
  EXPECT_EQ(doc("l: List<Int|Boolean> = List(1, true)\n"), "l: {\n  it_Int: 1\n}\nl: {\n  it_Boolean: true\n}\n");
  // String literals and nullable types are plain strings and plain fields.
  EXPECT_EQ(doc("s: \"a\"|\"b\" = \"a\"\nn: Int? = 2\nz: Int? = null\n"), "s: \"a\"\nn: 2\n");
  // A union of string literals and String is String.
  EXPECT_EQ(doc("s: \"a\"|String = \"q\"\n"), "s: \"q\"\n");
  // Subclasses are tried before their superclasses; an open class matches its own instances
  // by name.
  std::string classes = "open class A { a = 1 }\nclass D extends A { d = 2 }\n";
  // `D` is not in the union, so its superclass `A` matches. The message still holds the field `d`.
  EXPECT_EQ(doc(classes + "u: A|String = new D {}\n"), "u: {\n  it_A: {\n    a: 1\n    d: 2\n  }\n}\n");
  // `A` is listed first, yet `D` is chosen, so the order in the declaration does not decide.
  EXPECT_EQ(doc(classes + "u: A|D = new D {}\n"), "u: {\n  it_D: {\n    a: 1\n    d: 2\n  }\n}\n");
  EXPECT_EQ(doc(classes + "u: A|Int = new A {}\n"), "u: {\n  it_A: {\n    a: 1\n  }\n}\n");
  // Without a union no `it_` name can tell the class, so a subclass instance is refused. The
  // checks match parts of the message, because qualified class names stand between them.
  std::string subtype = doc(classes + "x: A = new D {}\n");
  EXPECT_EQ(subtype.rfind("error: Cannot render subtype ", 0), 0u) << subtype;
  EXPECT_NE(subtype.find("#D of specified type "), std::string::npos) << subtype;
  EXPECT_NE(subtype.find("#A in protobuf."), std::string::npos) << subtype;
  EXPECT_EQ(doc(classes + "x: A = new A {}\n"), "x: {\n  a: 1\n}\n");
}

TEST_F(ProtobufRendererTest, Durations) {
  // Both parts carry the sign: -1.5 s is -1 second and -500000000 nanoseconds.
  EXPECT_EQ(value("x = -1.5.s"), "{\n  seconds: -1\n  nanos: -500000000\n}");
  // `nanos` is written even when it is zero.
  EXPECT_EQ(value("x = 90.s"), "{\n  seconds: 90\n  nanos: 0\n}");
  EXPECT_EQ(value("x = 1.ms"), "{\n  seconds: 0\n  nanos: 1000000\n}");
  EXPECT_EQ(value("x = NaN.s"), "{\n  seconds: 0\n  nanos: 0\n}");
  // Too large a duration is held at the greatest signed 64-bit count of nanoseconds,
  // 9223372036854775807, and then split.
  EXPECT_EQ(value("x = 1e300.d"), "{\n  seconds: 9223372036\n  nanos: 854775807\n}");
}

TEST_F(ProtobufRendererTest, ScalarsAndTextForms) {
  EXPECT_EQ(value("x = \"t\\tq\\\" é\""), "\"t\\tq\\\" é\"");
  // A scalar as the document has no field name but ends in a newline, which `renderValue` does not
  // add.
  EXPECT_EQ(doc("x = 5\n", "  ", "x"), "5\n");
  EXPECT_EQ(value("x = \"a\"\n"), "\"a\"");
  EXPECT_EQ(doc("f = 1e7\ng = NaN\nh = -Infinity\ni = -3\n"), "f: 1.0E7\ng: NaN\nh: -Infinity\ni: -3\n");
  // Pairs and integer sequences are written in their own text form, without quotes.
  EXPECT_EQ(doc("p = Pair(1, \"a\")\ns = IntSeq(1, 3)\n"), "p: Pair(1, \"a\")\ns: IntSeq(1, 3)\n");
}

TEST_F(ProtobufRendererTest, Refusals) {
  EXPECT_EQ(value("x = List(1)"), "error: The top-level value of a protobuf file must have type `Typed`, but got type `List`.");
  EXPECT_EQ(doc("x = List(1)\n", "  ", "x"),
            "error: The top-level value of a protobuf file must have type `Typed`, but got type `List`.");
  EXPECT_EQ(value("x = new Dynamic {}"),
            "error: The top-level value of a protobuf file must have type `Typed`, but got type `Dynamic`.");
  EXPECT_EQ(value("x = null"), "error: The top-level value of a protobuf file must have type `Typed`, but got type `Null`.");
  EXPECT_EQ(value("x = (a) -> a"),
            "error: The top-level value of a protobuf file must have type `Typed`, but got type `Function`.");
  // Here the key itself is tested and the message ends in "key". The next case fails on the
  // declared type and ends in "key type".
  EXPECT_EQ(doc("m = Map(1.5, 1)\n"), "error: Cannot render map with a non-scalar, floating point or byte array key.");
  EXPECT_EQ(doc("m: Mapping<Float, Int> = new Mapping { [1.5] = 1 }\n"),
            "error: Cannot render map with a non-scalar, floating point or byte array key type.");
  ASSERT_TRUE(lastError);
  // Column 4 is where the type `Mapping` starts in `m: Mapping`, so the error points at the
  // declaration and not at the key 1.5.
  EXPECT_EQ(locationOf(*lastError), "1:4");
  // Below the top level a Dynamic gets the message that suggests a converter, not the one about
  // the top-level type.
  EXPECT_EQ(doc("d = new Dynamic { a = 1 }\n"), "error: Cannot render value of type `Dynamic` as Protobuf.\n\nConsider adding a converter to `output.converters`.");
  EXPECT_EQ(doc("b = 1.mb\n"), "error: Cannot render value of type `DataSize` as Protobuf.\n\nConsider adding a converter to `output.converters`.");
  ASSERT_TRUE(lastError);
  // This error has no line and column, unlike the declared key type above.
  EXPECT_EQ(locationOf(*lastError), "-");
}

TEST_F(ProtobufRendererTest, RenderType) {
  std::string uri = addModule("rt", "class A {}\nx = new A {}\n");
  VmTyped* module = loader_.load(uri);
  // The result is the simple class name, without the module's name.
  EXPECT_EQ(RendererNodes::renderType(VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view("x"))))), "A");
  EXPECT_EQ(RendererNodes::renderType(module->self()), "ModuleClass");
  EXPECT_EQ(RendererNodes::renderType(Value::ofInt(1)), "Int");
}

}  // namespace
}  // namespace vyl::core::buildertest
