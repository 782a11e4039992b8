// Tests of the JSON reader: accepted grammar, error reasons and positions, event order.
#include "core/util/json/json_parser.h"

#include <gtest/gtest.h>

#include "core/util/utf8_append.h"

namespace vyl::core::util::json {
namespace {

// Records every event as text; the contexts are the numbers of the containers.
class RecordingHandler : public JsonHandler<int, int> {
 public:
  // Each event ends with a space, so expected logs do too. The number after a mark tells which
  // container the event belongs to.
  std::string log;
  // Arrays and objects draw from the same counter in the order they open. The number returned from
  // a start event is the context the parser passes back in later events of that container.
  int next = 0;

  void endArray(int& a) override { log += "]" + std::to_string(a) + " "; }
  void endArrayValue(int& a) override { log += "av" + std::to_string(a) + " "; }
  void endBoolean(bool b) override { log += b ? "true " : "false "; }
  void endNull() override { log += "null "; }
  void endNumber(std::u16string_view t) override { log += "#" + toUtf8(t) + " "; }
  void endObject(int& o) override { log += "}" + std::to_string(o) + " "; }
  void endObjectValue(int& o, std::u16string_view n) override { log += "ov" + std::to_string(o) + ":" + toUtf8(n) + " "; }
  void endString(std::u16string_view t) override { log += "'" + toUtf8(t) + "' "; }
  int startArray() override {
    log += "[ ";
    return next++;
  }
  int startObject() override {
    log += "{ ";
    return next++;
  }
  void startObjectValue(int& o, std::u16string_view n) override { log += "sv" + std::to_string(o) + ":" + toUtf8(n) + " "; }
};

// A new handler for each call restarts the numbering at 0. The parser reports into h itself, so
// the log can be read from h after parse returns.
std::string events(std::u16string_view text) {
  RecordingHandler h;
  JsonParser<int, int> p(h);
  p.parse(text);
  return h.log;
}

// Text that is accepted by mistake comes back as "<parsed>", so it shows up as a readable
// mismatch. Only ParseException is turned into text.
std::string error(std::u16string_view text) {
  try {
    events(text);
  } catch (const ParseException& e) {
    return e.what();
  }
  return "<parsed>";
}

TEST(JsonParserTest, EventOrder) {
  // The end of a value is reported to its container after the value's own events: "]1" closes the
  // inner array first, and only then does "ov0:a" finish the member holding it.
  EXPECT_EQ(events(u"{\"a\": [1, true]}"), "{ sv0:a [ #1 av1 true av1 ]1 ov0:a }0 ");
  EXPECT_EQ(events(u" \t\r\n null \n"), "null ");
  EXPECT_EQ(events(u"[[],{}]"), "[ [ ]1 av0 { }2 av0 ]0 ");
}

TEST(JsonParserTest, ScalarsAndEscapes) {
  EXPECT_EQ(events(u"\"a\\tb\\/c\\u00E9\\u00e9\\\"\\\\\\b\\f\\n\\r\""), "'a\tb/c\xc3\xa9\xc3\xa9\"\\\b\f\n\r' ");
  EXPECT_EQ(events(u"\"\\ud83d\\ude00\""), "'\xf0\x9f\x98\x80' ");
  // The handler gets numbers as they were written: "-0.50E+3" keeps its trailing zero, capital E
  // and plus sign, and "-0" keeps its minus.
  EXPECT_EQ(events(u"[-0.50E+3, 0, -0, 1e5, 2.5]"), "[ #-0.50E+3 av0 #0 av0 #-0 av0 #1e5 av0 #2.5 av0 ]0 ");
  EXPECT_EQ(events(u"\"caf\u00e9 \U0001F600\""), "'caf\xc3\xa9 \xf0\x9f\x98\x80' ");
}

TEST(JsonParserTest, LoneSurrogateEscapeYieldsOneUnit) {
  // Keeps the UTF-16 units instead of logging them, because a lone surrogate has no valid UTF-8
  // form to compare.
  struct Handler : RecordingHandler {
    std::u16string text;
    void endString(std::u16string_view t) override { text = t; }
  } h;
  JsonParser<int, int> p(h);
  p.parse(u"\"\\udc00x\"");
  EXPECT_EQ(h.text, std::u16string({char16_t(0xDC00), u'x'}));
}

TEST(JsonParserTest, NamesWithEscapesSurviveNestedStrings) {
  // The outer name is needed again at "ov0:name", after the nested strings have been decoded. A
  // name that merely pointed into a reused decoding buffer would have changed by then.
  EXPECT_EQ(events(u"{\"n\\u0061me\": {\"in\\u006Eer\": \"v\\u0061l\"}}"),
            "{ sv0:name { sv1:inner 'val' ov1:inner }1 ov0:name }0 ");
}

TEST(JsonParserTest, Errors) {
  // Lines and columns count from 1, and running out of input is reported one column past the last
  // character: "[" gives 1:2. A lone \r does not start a new line, so "[1,\r 2" ends at 1:7. A
  // leading zero is a complete number, so "01" fails on the 1 as trailing text, while "[01]"
  // misses a separator there.
  struct Case {
    std::u16string_view text;
    const char* message;
  } cases[] = {
      {u"", "Unexpected end of input at 1:1"},
      {u"   ", "Unexpected end of input at 1:4"},
      {u"[", "Unexpected end of input at 1:2"},
      {u"x", "Expected value at 1:1"},
      {u"[1,]", "Expected value at 1:4"},
      {u"{\"a\":1,}", "Expected name at 1:8"},
      {u"{1:2}", "Expected name at 1:2"},
      {u"{\"a\" 1}", "Expected ':' at 1:6"},
      {u"{\"a\":1 2}", "Expected ',' or '}' at 1:8"},
      {u"[1 2]", "Expected ',' or ']' at 1:4"},
      {u"01", "Unexpected character at 1:2"},
      {u"[01]", "Expected ',' or ']' at 1:3"},
      {u"-", "Unexpected end of input at 1:2"},
      {u"1.", "Unexpected end of input at 1:3"},
      {u"1e", "Unexpected end of input at 1:3"},
      {u"1.e5", "Expected digit at 1:3"},
      {u"-a", "Expected digit at 1:2"},
      {u"1e+x", "Expected digit at 1:4"},
      {u"tru", "Unexpected end of input at 1:4"},
      {u"trux", "Expected 'e' at 1:4"},
      {u"nul", "Unexpected end of input at 1:4"},
      {u"fals", "Unexpected end of input at 1:5"},
      {u"fXlse", "Expected 'a' at 1:2"},
      {u"\"a\tb\"", "Expected valid string character at 1:3"},
      {u"\"abc", "Unexpected end of input at 1:5"},
      {u"\"\\x\"", "Expected valid escape sequence at 1:3"},
      {u"\"\\u12g4\"", "Expected hexadecimal digit at 1:6"},
      {u"\"\\u12", "Unexpected end of input at 1:6"},
      {u"'a'", "Expected value at 1:1"},
      {u"NaN", "Expected value at 1:1"},
      {u"{} x", "Unexpected character at 1:4"},
      {u"[1]\n\n x", "Unexpected character at 3:2"},
      {u"[1,\n", "Unexpected end of input at 1:5"},  // the end stays on the last line
      {u"[\r\n\r\n", "Unexpected end of input at 2:3"},
      {u"[1,\r 2", "Unexpected end of input at 1:7"},
      {u"[\"\u4e2d\u6587\", x]", "Expected value at 1:8"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.message) << toUtf8(c.text);
}

TEST(JsonParserTest, ErrorCarriesItsLocation) {
  try {
    events(u"{\n  \"a\": tru }");
    FAIL();
  } catch (const ParseException& e) {
    EXPECT_EQ(e.reason(), "Expected 'e'");
    // The fields are offset, line and column. The offset counts from 0 over the whole text; the
    // second line begins at offset 2, so offset 12 is column 11.
    EXPECT_EQ(e.location(), (Location{12, 2, 11}));
    EXPECT_EQ(e.location().toString(), "2:11");
  }
}

TEST(JsonParserTest, NestingLimit) {
  std::u16string ok(1000, u'['), tooDeep(1001, u'[');
  ok += std::u16string(1000, u']');
  tooDeep += std::u16string(1001, u']');
  EXPECT_NO_THROW(events(ok));
  // 1000 levels pass, and the next opening bracket fails. It stands in column 1001, and the
  // position reported is just after it.
  EXPECT_EQ(error(tooDeep), "Nesting too deep at 1:1002");
  std::u16string objects;
  for (int i = 0; i < 1001; ++i) objects += u"{\"a\":";
  // Objects count toward the same limit. Each level takes five characters, so the 1001st brace is
  // in column 5001 and the error is at 5002.
  EXPECT_EQ(error(objects), "Nesting too deep at 1:5002");
}

TEST(JsonParserTest, HandlerSeesItsLocation) {
  struct Handler : RecordingHandler {
    std::string where;
    void endNumber(std::u16string_view) override { where = getLocation().toString(); }
  } h;
  JsonParser<int, int> p(h);
  p.parse(u"[\n  12 ]");
  // A handler sees the position after the token: "12" fills columns 3 and 4 of the second line.
  EXPECT_EQ(h.where, "2:5");
}

TEST(JsonParserTest, HandlerErrorsPassThrough) {
  struct Handler : RecordingHandler {
    void endBoolean(bool) override { throw ParseException("Cannot use it", getLocation()); }
  } h;
  JsonParser<int, int> p(h);
  try {
    p.parse(u"[false]");
    FAIL();
  } catch (const ParseException& e) {
    // The handler's own reason arrives unwrapped, with the position it passed appended by the
    // exception; "false" ends in column 6.
    EXPECT_STREQ(e.what(), "Cannot use it at 1:7");
  }
}

}  // namespace
}  // namespace vyl::core::util::json
