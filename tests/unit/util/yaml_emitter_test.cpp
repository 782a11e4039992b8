// Tests of the YAML emitter: style choice per mode, blocks, keys, floats, bytes, and reading
// its output back with PyYAML.
#include "core/util/yaml/yaml_emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "core/util/utf8_append.h"
#include "core/util/yaml/yaml_resolver.h"
#include "python_check.h"

namespace vyl::core::util::yaml {
namespace {

// An emitter whose sink reaches `buffer` after every scalar, so that a test can write its own
// layout into the buffer between them, as the renderer does into its sink.
class StringEmitter {
 public:
  template <class Mode>
  StringEmitter(std::string& buffer, Mode mode, std::string indent)
      : sink_(buffer), emitter_(YamlEmitter::create(sink_, mode, std::move(indent))) {}
  template <class... Args>
  void emit(Args&&... args) {
    emitter_->emit(std::forward<Args>(args)...);
    sink_.flush();
  }

 private:
  TextSink sink_;
  std::unique_ptr<YamlEmitter> emitter_;
};

template <class Mode>
std::unique_ptr<StringEmitter> emitterOver(std::string& buffer, Mode mode, std::string indent) {
  return std::make_unique<StringEmitter>(buffer, mode, std::move(indent));
}

std::string emitString(std::string_view mode, std::u16string_view value, bool isKey = false,
                       std::string indent = "  ", std::string prefix = "") {
  std::string buffer = prefix;
  auto e = emitterOver(buffer, mode, indent);
  std::string currentIndent;
  e->emit(value, currentIndent, isKey);
  EXPECT_EQ(currentIndent, "");
  return buffer.substr(prefix.size());
}

// Expected output in the modes compat, 1.1 and 1.2; "=" stands for the value written plain.
struct StyleCase {
  std::u16string_view value;
  std::string compat, v11, v12;
};

void checkStyles(const std::vector<StyleCase>& cases, bool isKey) {
  for (const auto& c : cases) {
    std::string plain = toUtf8(c.value);
    auto expect = [&](const std::string& e) { return e == "=" ? plain : e; };
    // The prefix keeps the emitter off the start of a line, where markers are special.
    EXPECT_EQ(emitString("compat", c.value, isKey, "  ", "k: "), expect(c.compat)) << plain << " compat";
    EXPECT_EQ(emitString("1.1", c.value, isKey, "  ", "k: "), expect(c.v11)) << plain << " 1.1";
    EXPECT_EQ(emitString("1.2", c.value, isKey, "  ", "k: "), expect(c.v12)) << plain << " 1.2";
  }
}

TEST(YamlEmitterTest, ReservedWordsAndNumbersPerMode) {
  checkStyles(
      {
          {u"", "''", "''", "''"},
          {u"yes", "'yes'", "'yes'", "="},
          {u"No", "'No'", "'No'", "="},
          {u"on", "'on'", "'on'", "="},
          {u"y", "'y'", "'y'", "="},
          {u"true", "'true'", "'true'", "'true'"},
          {u"null", "'null'", "'null'", "'null'"},
          {u"~", "'~'", "'~'", "'~'"},
          {u".inf", "'.inf'", "'.inf'", "'.inf'"},
          {u"+.INF", "'+.INF'", "'+.INF'", "'+.INF'"},
          {u"nULL", "=", "=", "="},
          {u"123", "'123'", "'123'", "'123'"},
          {u"-5", "'-5'", "'-5'", "'-5'"},
          {u"1.5", "'1.5'", "'1.5'", "'1.5'"},
          {u"0x1F", "'0x1F'", "'0x1F'", "'0x1F'"},
          {u"1_000", "'1_000'", "'1_000'", "="},
          {u"1:30", "'1:30'", "'1:30'", "="},
          {u"1:60", "=", "=", "="},
          {u"190:20:30.15", "'190:20:30.15'", "'190:20:30.15'", "="},
          // A base-60 float may start with 0 in YAML 1.1.
          {u"0:30.5", "'0:30.5'", "'0:30.5'", "="},
          {u"-0:1.", "'-0:1.'", "'-0:1.'", "="},
          {u"0:30", "=", "=", "="},
          {u"0o17", "'0o17'", "=", "'0o17'"},
          {u"o17", "'o17'", "'o17'", "="},
          {u"0b101", "'0b101'", "'0b101'", "="},
          {u"1e5", "'1e5'", "=", "'1e5'"},
          {u"1.0e+5", "'1.0e+5'", "'1.0e+5'", "'1.0e+5'"},
          {u".", "'.'", "'.'", "="},
          {u"0", "'0'", "'0'", "'0'"},
          {u"+0x1F", "'+0x1F'", "'+0x1F'", "="},
          {u"1.2.3", "=", "=", "="},
          {u"0xG", "=", "=", "="},
          {u"12ab", "=", "=", "="},
          // The merge key and the value key of YAML 1.1.
          {u"<<", "'<<'", "'<<'", "="},
          {u"=", "'='", "'='", "="},
          {u"<<a", "=", "=", "="},
      },
      false);
}

// Every reserved word of each mode, and texts of the same length and first unit that are not
// reserved.
TEST(YamlEmitterTest, EveryReservedWordIsQuoted) {
  const std::vector<std::u16string_view> both = {
      u"~",     u"null",  u"Null",  u"NULL",  u"true",  u"True",  u"TRUE",  u"false", u"False", u"FALSE", u".nan",
      u".NaN",  u".NAN",  u".inf",  u".Inf",  u".INF",  u"-.inf", u"-.Inf", u"-.INF", u"+.inf", u"+.Inf", u"+.INF"};
  const std::vector<std::u16string_view> only11 = {u"y",  u"Y",  u"n",   u"N",   u"yes", u"Yes", u"YES", u"no",
                                                   u"No", u"NO", u"on",  u"On",  u"ON",  u"off", u"Off", u"OFF",
                                                   u"<<", u"="};
  const std::vector<std::u16string_view> neither = {u"x",     u"yet",   u"nO",    u"ox",   u"nulL",  u"trUe",
                                                    u"falsy", u".nAn",  u".info", u"-.inF", u"+.Iff", u"<",
                                                    u"==",    u"Offs",  u"tru",   u"~~"};
  for (auto w : both) {
    std::string quoted = "'" + toUtf8(w) + "'";
    EXPECT_TRUE(YamlEmitter::isReserved11Word(w)) << toUtf8(w);
    EXPECT_EQ(emitString("1.2", w, false, "  ", "k: "), quoted) << toUtf8(w);
  }
  for (auto w : only11) {
    EXPECT_TRUE(YamlEmitter::isReserved11Word(w)) << toUtf8(w);
    EXPECT_EQ(emitString("1.2", w, false, "  ", "k: "), toUtf8(w)) << toUtf8(w);
  }
  for (auto w : neither) {
    EXPECT_FALSE(YamlEmitter::isReserved11Word(w)) << toUtf8(w);
    EXPECT_EQ(emitString("1.1", w, false, "  ", "k: "), toUtf8(w)) << toUtf8(w);
  }
}

TEST(YamlEmitterTest, QuotingRules) {
  checkStyles(
      {
          {u"a: b", "'a: b'", "'a: b'", "'a: b'"},
          {u"a:", "'a:'", "'a:'", "'a:'"},
          {u"a #b", "'a #b'", "'a #b'", "'a #b'"},
          {u" a", "' a'", "' a'", "' a'"},
          {u"a ", "'a '", "'a '", "'a '"},
          {u"- a", "'- a'", "'- a'", "'- a'"},
          {u"-", "'-'", "'-'", "'-'"},
          {u"?", "'?'", "'?'", "'?'"},
          {u"#a", "'#a'", "'#a'", "'#a'"},
          {u"@a", "'@a'", "'@a'", "'@a'"},
          {u"'q'", "'''q'''", "'''q'''", "'''q'''"},
          {u"a:b", "=", "=", "="},
          {u"a#b", "=", "=", "="},
          {u"-a", "=", "=", "="},
          {u"it's", "=", "=", "="},
          {u"it's a: b", "'it''s a: b'", "'it''s a: b'", "'it''s a: b'"},
          {u"a,b", "=", "=", "="},
          {u"[x]", "'[x]'", "'[x]'", "'[x]'"},
          {u"caf\u00e9 \U0001F600", "=", "=", "="},
          {u"---", "=", "=", "="},  // not at the start of a line
      },
      false);
  checkStyles({{u"a,b", "'a,b'", "'a,b'", "'a,b'"}, {u"a}", "'a}'", "'a}'", "'a}'"}}, true);
}

TEST(YamlEmitterTest, ControlCharactersAreDoubleQuoted) {
  checkStyles(
      {
          {u"tab\there", "\"tab\\there\"", "\"tab\\there\"", "\"tab\\there\""},
          {u"a\r\nb", "\"a\\r\\nb\"", "\"a\\r\\nb\"", "\"a\\r\\nb\""},
          {u"a\x1b[0m", "\"a\\e[0m\"", "\"a\\e[0m\"", "\"a\\e[0m\""},
          // YAML readers refuse DEL and C1 controls raw and read U+0085, U+2028 and U+2029 as
          // line breaks, so these are escaped too.
          {u"a\x7f" u"b", "\"a\\x7fb\"", "\"a\\x7fb\"", "\"a\\x7fb\""},
          {u"x\x85y", "\"x\\Ny\"", "\"x\\Ny\"", "\"x\\Ny\""},
          {u"x\u2028y", "\"x\\Ly\"", "\"x\\Ly\"", "\"x\\Ly\""},
          {u"x\u2029", "\"x\\P\"", "\"x\\P\"", "\"x\\P\""},
          {u"\ufffe", "\"\\ufffe\"", "\"\\ufffe\"", "\"\\ufffe\""},
          // A reader drops a byte order mark that starts a document, and a plain scalar may not
          // hold one.
          {u"\ufeff*x", "\"\\ufeff*x\"", "\"\\ufeff*x\"", "\"\\ufeff*x\""},
          {u"a\ufeff", "\"a\\ufeff\"", "\"a\\ufeff\"", "\"a\\ufeff\""},
          {u"a\x9f\nb", "\"a\\x9f\\nb\"", "\"a\\x9f\\nb\"", "\"a\\x9f\\nb\""},
          {u"x\u00a0", "=", "=", "="},
      },
      false);
  // An unpaired surrogate has no UTF-8 form: it is written as its escape inside quotes, never
  // as a "?" that reads back as another text.
  std::u16string lone = {char16_t(0xD800), u' ', u'x'};
  EXPECT_EQ(emitString("compat", lone), "\"\\ud800 x\"");
}

TEST(YamlEmitterTest, LiteralBlocks) {
  struct Case {
    std::u16string_view value;
    std::string out;
  } cases[] = {
      {u"line1\nline2", "|-\n  line1\n  line2"},
      {u"line1\n", "|\n  line1\n"},
      {u"line1\n\n", "|+\n  line1\n\n"},
      // Only blanks and line feeds: a block of them does not read back, so they are quoted.
      {u"\n", "\"\\n\""},
      {u"\n\n", "\"\\n\\n\""},
      {u" \n  ", "\" \\n  \""},
      {u"x\n ", "|-\n  x\n   "},
      {u" lead\nx", "|2-\n   lead\n  x"},
      {u"a\n\nb", "|-\n  a\n\n  b"},
      {u"a\n  \nb", "|-\n  a\n    \n  b"},
      // Leading spaces of the first line with text would be taken for indentation even after
      // empty lines.
      {u"\n  x", "|2-\n\n    x"},
      {u"it's: #1\n", "|\n  it's: #1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(emitString("compat", c.value), c.out) << toUtf8(c.value);
  EXPECT_EQ(emitString("1.2", u" a\nb", false, "    "), "|4-\n     a\n    b");
  // A one-digit indicator cannot mark a step of ten.
  EXPECT_EQ(emitString("1.2", u" a\nb", false, std::string(10, ' ')), "\" a\\nb\"");

  std::string buffer;
  auto e = emitterOver(buffer, "compat", "  ");
  std::string indent = "    ";
  e->emit(u"a\nb", indent, false);
  EXPECT_EQ(buffer, "|-\n      a\n      b");
  EXPECT_EQ(indent, "    ");
}

TEST(YamlEmitterTest, ExplicitKeys) {
  std::u16string long1024(1024, u'k'), long1025(1025, u'k');
  EXPECT_EQ(emitString("compat", long1024, true), toUtf8(long1024));
  std::string buffer;
  auto e = emitterOver(buffer, "compat", "  ");
  std::string indent = "  ";
  e->emit(long1025, indent, true);
  EXPECT_EQ(buffer, "? " + toUtf8(long1025) + "\n  ");
  // Quotes count: 1023 letters and a leading space are 1026 units once quoted.
  std::u16string quoted = u" " + std::u16string(1023, u'q');
  EXPECT_EQ(emitString("compat", quoted, true).substr(0, 3), "? '");
  // Units, not bytes: 600 two-byte letters are 1200 bytes but 600 units.
  std::u16string wide(600, u'\u00e9');
  EXPECT_EQ(emitString("compat", wide, true), toUtf8(wide));

  buffer.clear();
  e->emit(u"a\nb", indent, true);
  EXPECT_EQ(buffer, "? |-\n    a\n    b\n  ");
  buffer.clear();
  e->emit(u"a\n\n", indent, true);  // the block ends its own line; no extra empty line
  EXPECT_EQ(buffer, "? |+\n    a\n\n  ");
}

TEST(YamlEmitterTest, DocumentMarkersAtTheStartOfALine) {
  EXPECT_EQ(emitString("compat", u"---"), "'---'");
  EXPECT_EQ(emitString("1.2", u"--- a"), "'--- a'");
  EXPECT_EQ(emitString("1.1", u"..."), "'...'");
  EXPECT_EQ(emitString("compat", u"---", true, "  ", "x: 1\n"), "'---'");
  EXPECT_EQ(emitString("compat", u"---a"), "---a");
  EXPECT_EQ(emitString("compat", u"....."), ".....");
}

TEST(YamlEmitterTest, FloatsAndBytes) {
  std::string buffer;
  auto e = emitterOver(buffer, "1.2", "  ");
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   1e7, 0.5, -0.0, 100.0}) {
    e->emit(d);
    buffer += ' ';
  }
  EXPECT_EQ(buffer, ".NaN .Inf -.Inf 1.0E7 0.5 -0.0 100.0 ");
  // YAML 1.1 takes an exponent without its sign for text.
  for (std::string_view mode : {"compat", "1.1"}) {
    std::string text;
    auto e11 = emitterOver(text, mode, "  ");
    for (double d : {1e7, 1.7976931348623157e308, 1e-4, 5e-324, 0.5}) {
      e11->emit(d);
      text += ' ';
    }
    EXPECT_EQ(text, "1.0E+7 1.7976931348623157E+308 1.0E-4 4.9E-324 0.5 ") << mode;
  }
  buffer.clear();
  std::string indent;
  const uint8_t bytes[] = {1, 2, 3};
  e->emit(std::span<const uint8_t>(bytes), indent);
  buffer += ' ';
  e->emit(std::span<const uint8_t>(), indent);
  buffer += ' ';
  const uint8_t digits[] = {0xd7, 0x6d, 0xf8};  // Base64 "1234"
  e->emit(std::span<const uint8_t>(digits), indent);
  EXPECT_EQ(buffer, "!!binary AQID !!binary '' !!binary '1234'");
}

TEST(YamlEmitterTest, UnknownModeIsAnInvalidArgument) {
  std::string buffer;
  std::string indent;
  emitterOver(buffer, u"1.2", "  ")->emit(u"yes", indent, false);  // the mode as a String holds it
  EXPECT_EQ(buffer, "yes");
  try {
    emitterOver(buffer, "1.3", "  ");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "1.3");
  }
}

// Whatever the emitter leaves plain, the resolver of the same mode reads as a string.
TEST(YamlEmitterTest, PlainScalarsResolveAsStrings) {
  const std::u16string alphabet = u"0179_.:+-eExobA";
  std::vector<std::u16string> corpus = {u"yes", u"Yes", u"ON", u"off", u"n", u"N", u"No", u"null", u"NULL",
                                        u"~", u"true", u"FALSE", u".nan", u".NaN", u"-.inf", u"+.Inf"};
  std::u16string s;
  std::function<void(size_t)> grow = [&](size_t left) {
    if (!s.empty()) corpus.push_back(s);
    if (left == 0) return;
    for (char16_t c : alphabet) {
      s.push_back(c);
      grow(left - 1);
      s.pop_back();
    }
  };
  grow(4);
  for (std::string_view mode : {"compat", "1.1", "1.2"}) {
    const YamlResolver& resolver = YamlUtils::getScalarResolver(mode);
    size_t plain = 0;
    for (const auto& value : corpus) {
      std::string text = toUtf8(value);
      if (emitString(mode, value, false, "  ", "k: ") != text) continue;
      ++plain;
      EXPECT_EQ(resolver.resolve(text, true), YamlTag::Str) << mode << " leaves `" << text << "` plain";
    }
    EXPECT_GT(plain, 1000u) << mode;
  }
}

std::string hexUnits(std::u16string_view s) {
  std::string out;
  char buf[5];
  for (char16_t c : s) {
    std::snprintf(buf, sizeof buf, "%04x", unsigned(c));
    out += buf;
  }
  return out;
}

// Documents in the renderer's block layout, read back with PyYAML (a YAML 1.1 reader).
TEST(YamlEmitterTest, PyYamlReadsTrickyDocuments) {
  std::vector<std::u16string> strings = {
      u"", u"yes", u"No", u"on", u"y", u"n", u"true", u"null", u"~", u".inf", u"-.Inf", u".NaN", u"123", u"-5",
      u"1.5", u"0x1F", u"1_000", u"1:30", u"1:60", u"190:20:30.15", u"0:30.5", u"-0:1.", u"0:30", u"0o17", u"o17", u"0b101", u"017", u"1e5",
      u"1.0e+5", u".", u"a: b", u"a:", u"a #b", u" a", u"a ", u"- a", u"-", u"?", u":", u"#a", u"a:b", u"a#b",
      u"-a", u"it's", u"it's a: b", u"a,b", u"[x]", u"{x}", u"tab\there", u"a\r\nb", u"x\u2028y", u"x\x85y",
      u"x\u2029", u"a\x7f" u"b", u"\x80\x9f", u"\ufffe", u"\ufeff*x", u"line1\nline2", u"line1\n", u"line1\n\n", u"\n",
      u"\n\n", u" lead\nx", u"\n  indented", u"a\n\n b", u"a\n  \nb", u"---", u"--- a", u"...", u"... x",
      u"%x", u"@x", u"`x", u"!x", u"&x", u"*x", u"|x", u">x", u"'q'", u"\"q\"", u"caf\u00e9",
      u"\U0001F600", u"a\u00a0", u"\u00a0", u"0", u"+", u"+.", u"._5", u"+0x1F", u"1.", u".5",
      u"<<", u"=", u"\x1b[31mred\x1b[0m", u"back\\slash", u"x: |\n  y", u"a\tb\nc", u"key? x", u"a, b",
      std::u16string(1030, u'w'), u"long\n" + std::u16string(1030, u'l'), u"multi\nline\nkey"};

  auto render = [&](std::string_view mode) {
    std::string buffer, currIndent;
    auto e = emitterOver(buffer, mode, "  ");
    auto startNewLine = [&] {
      if (buffer.empty()) return;
      if (buffer.back() != '\n') buffer += '\n';
      buffer += currIndent;
    };
    auto scalar = [&](std::u16string_view v) {
      if (!buffer.empty()) buffer += ' ';
      e->emit(v, currIndent, false);
    };
    // A mapping of every string to itself, one nested mapping and one sequence.
    for (const auto& s : strings) {
      startNewLine();
      e->emit(s, currIndent, true);
      buffer += ':';
      scalar(s);
    }
    startNewLine();
    buffer += "nested:";
    currIndent += "  ";
    for (const auto& s : strings) {
      startNewLine();
      e->emit(s, currIndent, true);
      buffer += ':';
      scalar(s);
    }
    currIndent.clear();
    startNewLine();
    buffer += "seq:";
    for (const auto& s : strings) {
      startNewLine();
      buffer += '-';
      scalar(s);
    }
    startNewLine();
    return buffer;
  };
  std::vector<std::string> documents = {render("compat"), render("1.1")};
  // Each string alone as a whole document, too.
  std::string expected;
  for (const auto& s : strings) expected += hexUnits(s) + "\n";
  for (const auto& s : strings) {
    std::string buffer, currIndent;
    emitterOver(buffer, "compat", "  ")->emit(s, currIndent, false);
    if (!buffer.empty() && buffer.back() != '\n') buffer += '\n';
    documents.push_back(buffer);
  }
  documents.push_back(expected);

  const char* script = R"PY(
import sys, yaml
paths = sys.argv[1:]
with open(paths[-1]) as f:
    strings = [bytes.fromhex(line.strip()).decode("utf-16-be") for line in f if line.strip() or line == "\n"]
def load(path):
    with open(path, "rb") as f:
        return yaml.safe_load(f.read().decode("utf-8", errors="strict"))
failed = False
for path in paths[:2]:
    doc = load(path)
    expected = {s: s for s in strings}
    for part in (doc, doc.pop("nested")):
        for s in strings:
            if part.get(s, object()) != s:
                print(path, "key", ascii(s), "read as", ascii(part.get(s, "<missing>")))
                failed = True
    if doc.pop("seq") != strings:
        print(path, "sequence differs")
        failed = True
    if doc != expected:
        print(path, "extra or missing keys:", ascii(set(doc) ^ set(expected)))
        failed = True
for path, s in zip(paths[2:-1], strings):
    got = load(path)
    if got != s:
        print("document", ascii(s), "read as", ascii(got))
        failed = True
sys.exit(1 if failed else 0)
)PY";
  std::string output;
  EXPECT_EQ(vyl::testing_util::runPython(script, documents, output), 0) << output;
}

}  // namespace
}  // namespace vyl::core::util::yaml
