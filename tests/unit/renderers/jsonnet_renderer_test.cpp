// Jsonnet output: both layouts, field names, quoting, text blocks, importstr and std.extVar,
// numbers and refusals; the output is evaluated by the jsonnet tool and compared as JSON.
#include "core/stdlib/jsonnet/renderer_nodes.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::jsonnet::RendererNodes;

class JsonnetRendererTest : public RenderTest {
 protected:
  JsonnetRendererTest() {
    importStrClass = makeClass("ImportStr", typedClass.get(), 0, "vyl.jsonnet", "vyl:jsonnet");
    declare(importStrClass.get(), "path", 0);
    extVarClass = makeClass("ExtVar", typedClass.get(), 0, "vyl.jsonnet", "vyl:jsonnet");
    declare(extVarClass.get(), "name", 0);
  }
  ~JsonnetRendererTest() override {
    importStrClass.reset();
    extVarClass.reset();
  }
  VmTyped* renderer(Value indent = str("  "), bool omitNull = true) {
    return settings({{"indent", indent}, {"omitNullProperties", B(omitNull)}});
  }
  VmTyped* oneLine() { return renderer(str("")); }
  std::string doc(const Value& v, VmTyped* r = nullptr) { return RendererNodes::renderDocument(r ? r : renderer(), v); }
  std::string frag(const Value& v, VmTyped* r = nullptr) { return RendererNodes::renderValue(r ? r : renderer(), v); }
  Value importStr(const char* path) { return Value::of(instance(importStrClass.get(), {{"path", str(path)}})); }
  Value extVar(const char* name) { return Value::of(instance(extVarClass.get(), {{"name", str(name)}})); }

  Ref<VmClass> importStrClass;
  Ref<VmClass> extVarClass;
};

TEST_F(JsonnetRendererTest, WorkedExampleInBothLayouts) {
  Value v = dyn({{"name", str("vyl")}, {"port", extVar("PORT")}, {"tags", list({I(1), I(2)})}, {"text", str("a\nb\n")}});
  EXPECT_EQ(doc(v),
            "{\n"
            "  name: 'vyl',\n"
            "  port: std.extVar('PORT'),\n"
            "  tags: [\n"
            "    1,\n"
            "    2,\n"
            "  ],\n"
            "  text: |||\n"
            "    a\n"
            "    b\n"
            "  |||,\n"
            "}\n");
  EXPECT_EQ(doc(v, oneLine()), "{ name: 'vyl', port: std.extVar('PORT'), tags: [1, 2], text: 'a\\nb\\n' }\n");
  // A null indent is the one-line layout.
  EXPECT_EQ(doc(v, renderer(nul())), doc(v, oneLine()));
}

TEST_F(JsonnetRendererTest, EmptyContainersNullsAndOneMember) {
  Value v = dyn({{"l", listing({})}, {"s", set({})}, {"m", map({})}, {"d", dyn({})}, {"n", nul()},
                 {"mn", map({{str("k"), nul()}})}});
  EXPECT_EQ(frag(v, oneLine()), "{ l: [], s: [], m: {}, d: {}, mn: {} }");
  EXPECT_EQ(frag(v), "{\n  l: [],\n  s: [],\n  m: {},\n  d: {},\n  mn: {},\n}");
  EXPECT_EQ(frag(dyn({{"n", nul()}}), renderer(str("  "), false)), "{\n  n: null,\n}");
  EXPECT_EQ(frag(list({nul()}), oneLine()), "[null]");
  EXPECT_EQ(frag(dyn({{"a", I(1)}}), oneLine()), "{ a: 1 }");
  EXPECT_EQ(frag(dynOf({elem(I(1)), elem(I(2))}), oneLine()), "[1, 2]");
  EXPECT_EQ(frag(mapping({{str("k"), dynOf({elem(I(1))})}})), "{\n  k: [\n    1,\n  ],\n}");
}

TEST_F(JsonnetRendererTest, FieldNames) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {{"a_1", "a_1"},     {"_x", "_x"},           {"A", "A"},           {"a-b", "'a-b'"},
               {"1a", "'1a'"},     {"local", "'local'"},   {"self", "'self'"},   {"", "''"},
               {"it's", "\"it's\""}, {"importstr", "'importstr'"}, {"tailstrict", "'tailstrict'"}};
  for (const Case& c : cases) {
    EXPECT_EQ(frag(map({{str(c.name), I(1)}}), oneLine()), std::string("{ ") + c.text + ": 1 }") << c.name;
    EXPECT_EQ(frag(dyn({{c.name, I(1)}}), oneLine()), std::string("{ ") + c.text + ": 1 }") << c.name;
  }
  // A multi-line name is a text block at the depth it stands at.
  EXPECT_EQ(frag(dyn({{"o", map({{str("x\n"), I(1)}})}})), "{\n  o: {\n    |||\n      x\n    |||: 1,\n  },\n}");
  // A property named so is written anew at each depth, not as it was first written.
  EXPECT_EQ(frag(dyn({{"x\n", I(1)}, {"o", dyn({{"x\n", I(2)}})}})),
            "{\n  |||\n    x\n  |||: 1,\n  o: {\n    |||\n      x\n    |||: 2,\n  },\n}");
  EXPECT_EQ(frag(map({{directive("[k]"), I(1)}}), oneLine()), "{ [k]: 1 }");
}

TEST_F(JsonnetRendererTest, QuotesAndEscapes) {
  EXPECT_EQ(frag(str("it's")), "\"it's\"");
  EXPECT_EQ(frag(str("it's \"x\"")), "'it\\'s \"x\"'");
  EXPECT_EQ(frag(str("say \"hi\"")), "'say \"hi\"'");
  EXPECT_EQ(frag(str16(u"t\tb\bf\fr\x01\x0b\x1f\\\u007f\u0085\u009f\u00a0\u2028\U0001F600")),
            "'t\\u0009b\\bf\\fr\\u0001\\u000b\\u001f\\\\\u007f\\u0085\\u009f\u00a0\u2028\U0001F600'");
  EXPECT_EQ(frag(str("\"\\'")), "'\"\\\\\\''");
}

TEST_F(JsonnetRendererTest, TextBlocksOnlyWhereTheyKeepTheString) {
  struct Case {
    const char* text;
    const char* multiLine;  // the multi-line layout, as a property value of a Dynamic
  } cases[] = {
      {"a\nb\n", "|||\n    a\n    b\n  |||"},
      {"\n\na\n\nb\n\n", "|||\n    \n    \n    a\n    \n    b\n    \n  |||"},
      // No final line feed: a block would add one.
      {"a\nb", "'a\\nb'"},
      // A carriage return: a block would read it as a line feed.
      {"a\r\nb\n", "'a\\r\\nb\\n'"},
      {"a\rb\n", "'a\\rb\\n'"},
      {"line 1\nline 2\nline 3\r\n", "'line 1\\nline 2\\nline 3\\r\\n'"},  // found late, in the last line
      // Leading white space would be taken as the block's indentation.
      {" a\nb\n", "' a\\nb\\n'"},
      {"\tx\n", "'\\u0009x\\n'"},
      {"\n", "'\\n'"},
      {"\n\n", "'\\n\\n'"},
      {"a\n", "|||\n    a\n  |||"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frag(dyn({{"t", str(c.text)}})), std::string("{\n  t: ") + c.multiLine + ",\n}") << c.text;
    std::string oneLineText = frag(str(c.text), oneLine());
    EXPECT_EQ(oneLineText.find('\n'), std::string::npos) << c.text;
  }
  EXPECT_EQ(frag(str("x\ny\n")), "|||\n  x\n  y\n|||");
  // U+0000 ends a Jsonnet source: a quoted string writes it as an escape.
  EXPECT_EQ(frag(dyn({{"t", str16(std::u16string_view(u"a\nb\0\n", 5))}})), "{\n  t: 'a\\nb\\u0000\\n',\n}");
}

TEST_F(JsonnetRendererTest, ImportStrAndExtVar) {
  EXPECT_EQ(frag(importStr("a/b.txt")), "importstr 'a/b.txt'");
  EXPECT_EQ(frag(dyn({{"f", importStr("x\ny\n")}})), "{\n  f: importstr 'x\\ny\\n',\n}");
  EXPECT_EQ(frag(dyn({{"v", extVar("a\nb\n")}})), "{\n  v: std.extVar(|||\n    a\n    b\n  |||),\n}");
  EXPECT_EQ(frag(extVar("it's"), oneLine()), "std.extVar(\"it's\")");
}

TEST_F(JsonnetRendererTest, NumbersAndRefusals) {
  EXPECT_EQ(frag(list({I(-5), I(INT64_MIN), F(100.0), F(1e7), F(1e-4), F(-0.0), B(true), B(false)}), oneLine()),
            "[-5, -9223372036854775808, 100.0, 1.0E7, 1.0E-4, -0.0, true, false]");
  EXPECT_EQ(doc(I(5)), "5\n");
  EXPECT_EQ(frag(directive("std.length([])")), "std.length([])");
  // Jsonnet has no not-a-number or infinity.
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    VmException e = errorOf([&] { frag(list({F(d)})); });
    EXPECT_EQ(e.message(), "cannotRenderValue");
    EXPECT_EQ(e.messageArguments()[1].text(), "Jsonnet");
  }
  for (const Value& v : {bytes({1}), duration(1, DurationUnit::SECONDS), dataSize(1, DataSizeUnit::BYTES), intSeq(1, 2),
                         pair(I(1), I(2)), fn1([](const Value& x) { return x; }), baseClass(Id::Int)->self()}) {
    VmException e = errorOf([&] { frag(list({v})); });
    EXPECT_EQ(e.message(), "cannotRenderTypeAddConverter");
    EXPECT_EQ(e.messageArguments()[1].text(), "Jsonnet");
  }
  EXPECT_EQ(messageOf(errorOf([&] { frag(map({{I(1), I(2)}})); })), "Cannot render map with non-string key as Jsonnet.");
  EXPECT_EQ(messageOf(errorOf([&] { frag(mapping({{I(1), I(2)}})); })),
            "Cannot render object with non-string key as Jsonnet.");
}

// An unpaired surrogate is found while the string is written; the refusal then takes back what
// of that string was written, so that the output ends where the string would have started.
TEST_F(JsonnetRendererTest, ARefusedStringLeavesNothingOfItWritten) {
  struct Case {
    std::u16string_view text;
    bool asName;
  } cases[] = {
      {u"x\xD800y", false},             // quoted
      {u"it's \xDC00", false},          // double quotes chosen after the single quote
      {u"it's \"\xDBFF\"", false},      // single quotes kept: it holds a double quote too
      {u"\xD83D\xDE00 \xDE00", false},  // a pair, then a low surrogate alone
      {u"x\ny\n\xD800\n", false},       // a text block, refused in its third line
      {u"k\xDFFF", true},               // a quoted field name
      {u"k\n\xDC00\n", true},            // a field name written as a text block
  };
  for (const Case& c : cases) {
    std::string out;
    auto renderer = RendererNodes::createRenderer(this->renderer(), out);
    Value bad = str16(c.text);
    Value v = c.asName ? mapping({{str("a"), I(1)}, {bad, I(2)}}) : dyn({{"a", I(1)}, {"b", bad}});
    VmException e = errorOf([&] { renderer->renderValue(v); });
    EXPECT_EQ(messageOf(e).rfind("Cannot render character `U+D", 0), 0u) << messageOf(e);
    EXPECT_EQ(out, c.asName ? "{\n  a: 1,\n  " : "{\n  a: 1,\n  b: ");
  }
  // Long strings that the writer's 16 KB buffer has partly passed on by the time they are refused.
  std::u16string lines;
  for (int i = 0; i < 3000; ++i) lines += u"line\n";
  const std::u16string longCases[] = {std::u16string(9000, u'y') + u'\xD800', lines + u"\xDC00\n",
                                      u"it's " + std::u16string(9000, u'y') + u'\xDBFF'};
  for (const std::u16string& text : longCases) {
    std::string out;
    auto renderer = RendererNodes::createRenderer(this->renderer(), out);
    std::string filler(16000, 'x');
    errorOf([&] { renderer->renderValue(dyn({{"a", str(filler)}, {"b", str16(text)}})); });
    EXPECT_EQ(out, "{\n  a: '" + filler + "',\n  b: ");
  }
}

// The jsonnet tool evaluates each output and Python compares the result.
TEST_F(JsonnetRendererTest, JsonnetEvaluatesTheOutput) {
  if (std::system("jsonnet --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no jsonnet tool";
  Value v = dyn({{"s", str16(u"q' \"d\" \\ \t\x01\x7f\u0085\u2028 \U0001F600")},
                 {"block", str("line 1\n  line 2\n\nend\n")},
                 {"noEnd", str("a\nb")},
                 {"crlf", str("a\r\nb\n")},
                 {"lead", str("\n\nx\n")},
                 {"local", I(-7)},
                 {"a-b", list({F(0.5), F(1e21), B(true), nul()})},
                 {"m", mapping({{str("k\n"), dyn({})}, {str(""), listing({})}})}});
  std::string script =
      "import json, subprocess, sys\n"
      "expected = {'s': 'q\\' \"d\" \\\\ \\t\\x01\\x7f\\x85\\u2028 \\U0001F600', 'block': 'line 1\\n  line 2\\n\\nend\\n',\n"
      "  'noEnd': 'a\\nb', 'crlf': 'a\\r\\nb\\n', 'lead': '\\n\\nx\\n', 'local': -7, 'a-b': [0.5, 1e21, True, None],\n"
      "  'm': {'k\\n': {}, '': []}}\n"
      "for path in sys.argv[1:]:\n"
      "  out = subprocess.run(['jsonnet', path], capture_output=True, text=True, encoding='utf-8')\n"
      "  assert out.returncode == 0, out.stderr\n"
      "  v = json.loads(out.stdout)\n"
      "  assert v == expected, repr(v)\n";
  std::string out;
  int status = runPython("json", script, {doc(v), doc(v, oneLine()), doc(v, renderer(str("\t")))}, out);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace vyl::core::rendertest
