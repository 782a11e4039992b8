// Tests of the character escapers and the renderers' fixed escaper instances.
#include "core/util/char_escaper.h"

#include <gtest/gtest.h>

#include <random>

#include "core/util/utf8_append.h"

#include "core/util/char_escapers.h"
#include "core/util/keyed_message_error.h"
#include "core/util/text_sink.h"
#include "core/util/yaml/yaml_escaper.h"

namespace vyl::core::util {
namespace {

std::string escaped(const AbstractCharEscaper& e, std::u16string_view text) {
  std::string out;
  e.doEscape(text, 0, out);
  return out;
}

TEST(CharEscaperTest, JsonEscaperTable) {
  JsonEscaper json;
  struct Case {
    std::u16string_view in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"\"", "\\\""},
      {u"a\tb", "a\\tb"},
      {std::u16string_view(u"\0", 1), "\\u0000"},
      {u"\x1f", "\\u001f"},
      {u"\x1b[0m", "\\u001b[0m"},
      {u"\b\f\n\r\x0b", "\\b\\f\\n\\r\\u000b"},
      {u"back\\slash", "back\\\\slash"},
      {u"/\x7f\x85", "/\x7f\xc2\x85"},  // solidus, DEL and C1 stay
      {u"\u2028\u2029", "\\u2028\\u2029"},
      {u"caf\u00e9 \U0001F600", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {u"end\"", "end\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(json, c.in), c.out) << escaped(json, c.in);
}

TEST(CharEscaperTest, UnpairedSurrogatesSurviveJsonAndBecomeQuestionMarksElsewhere) {
  std::u16string lone = u"a";
  lone += char16_t(0xD800);
  lone += u"b";
  lone += char16_t(0xDC00);
  EXPECT_EQ(escaped(JsonEscaper(), lone), "a\\ud800b\\udc00");
  EXPECT_EQ(escaped(CharEscapers::jsonnetSingleQuoted(), lone), "a?b?");
  // XML has no form for them at all: it refuses them (XmlRefusesCharactersItCannotHold).
  std::u16string storage;
  EXPECT_EQ(JsonEscaper().escape(lone, storage), u"a\\ud800b\\udc00");
}

TEST(CharEscaperTest, EscapeReturnsTheSameTextWhenNothingIsReplaced) {
  std::u16string text = u"plain letters";
  std::u16string storage;
  const AbstractCharEscaper* escapers[] = {&CharEscapers::json(), &CharEscapers::xml("1.0"),
                                           &CharEscapers::jsonnetSingleQuoted(), &CharEscapers::protobufTypeName(),
                                           &yaml::YamlEscaper::instance()};
  for (const auto* e : escapers) {
    std::u16string_view r = e->escape(text, storage);
    EXPECT_EQ(r.data(), text.data());
    EXPECT_TRUE(e->escape(u"", storage).empty());
  }
  EXPECT_TRUE(storage.empty());
  std::u16string_view r = CharEscapers::json().escape(u"q\"", storage);
  EXPECT_EQ(r, u"q\\\"");
  EXPECT_EQ(r.data(), storage.data());
}

TEST(CharEscaperTest, DoEscapeCopiesUnitsBeforeTheStartIndex) {
  JsonEscaper json;
  std::string out = ">";
  json.doEscape(u"a\"b", 3, out);  // the caller vouches for the units before 3
  EXPECT_EQ(out, ">a\"b");
  out.clear();
  json.doEscape(u"\"first", 0, out);
  EXPECT_EQ(out, "\\\"first");
  out.clear();
  json.doEscape(u"last\"", 4, out);
  EXPECT_EQ(out, "last\\\"");
}

TEST(CharEscaperTest, ArrayCharEscaperCoversExactlyItsRange) {
  const ArrayCharEscaper& proto = CharEscapers::protobufTypeName();
  EXPECT_EQ(proto.lowest(), u'#');
  EXPECT_EQ(proto.rangeLength(), size_t(0x2E - 0x23 + 1));
  EXPECT_EQ(escaped(proto, u"a.b#c$d-e/f"), "a_b_c$d-e/f");
  EXPECT_EQ(proto.findReplacement(u'$'), std::nullopt);

  auto wide = ArrayCharEscaper::Builder().add(0x2603, "[snow]").add(0x0041, "[A]").build();
  EXPECT_EQ(wide.lowest(), 0x41);
  EXPECT_EQ(escaped(wide, u"BA\u2603\u2604"), "B[A][snow]\xe2\x98\x84");
}

TEST(CharEscaperTest, JsonnetEscapers) {
  const auto& single = CharEscapers::jsonnetSingleQuoted();
  const auto& dbl = CharEscapers::jsonnetDoubleQuoted();
  EXPECT_EQ(escaped(single, u"it's \"q\"\t\\\n\x80\x9f\xa0"), "it\\'s \"q\"\\u0009\\\\\\n\\u0080\\u009f\xc2\xa0");
  EXPECT_EQ(escaped(dbl, u"it's \"q\"\b\f\r"), "it's \\\"q\\\"\\b\\f\\r");
  EXPECT_EQ(escaped(single, u"\x7f\u2028"), "\x7f\xe2\x80\xa8");
}

// `appendQuotedUntil` writes what `appendQuoted` writes, up to the first unpaired surrogate or
// stop unit; `appendUtf8Lines` what `appendUtf8` writes, with the text after each line feed, up
// to the first carriage return, U+0000 or unpaired surrogate. Into a string and into a sink whose
// buffer is nearly full, so that the writing crosses its drains at every place.
TEST(CharEscaperTest, WritersThatStopAgreeWithThoseThatDoNot) {
  const auto& single = CharEscapers::jsonnetSingleQuoted();
  const char16_t pieces[] = {u'a', u'\'', u'"', u'\\', u'\n', u'\r', 0, u'\t', 0x85, 0xe9, 0x4e2d,
                             0xd83d, 0xde00, 0xdbff, 0xdc00, u' '};
  auto unpairedAt = [](std::u16string_view t, size_t i) { return isSurrogate(t[i]) && isUnpairedSurrogateAt(t, i); };
  std::mt19937 random(11);
  // Writes with `write(string)` and `write(sink)` after "x" and answers the two outputs (the
  // sink's without its filler), checking that both stop at the same unit.
  auto both = [&](int round, auto write) {
    std::string out = "x";
    size_t at = write(out);
    std::string target;
    TextSink sink(target);
    size_t filler = TextSink::kCapacity - 1 - random() % 1600;
    sink.append(std::string(filler, '-'));
    sink.put('x');
    EXPECT_EQ(write(sink), at) << round;
    sink.flush();
    EXPECT_EQ(target.substr(filler), out) << round;
    return std::pair{at, out};
  };
  for (int round = 0; round < 600; ++round) {
    std::u16string text(round % 3 == 0 ? random() % 12 : random() % 1500, u' ');
    for (auto& c : text) c = random() % 8 ? u'a' + random() % 3 : pieces[random() % std::size(pieces)];
    for (int stopUnit : {int(u'\''), -1}) {
      size_t stop = 0;
      while (stop < text.size() && !unpairedAt(text, stop) && text[stop] != stopUnit) ++stop;
      auto [at, out] = both(round, [&](auto& o) { return single.appendQuotedUntil(text, '\'', stopUnit, o); });
      std::string expected = "x";
      if (stop == text.size()) {
        single.appendQuoted(text, '\'', expected);
        ASSERT_EQ(at, std::u16string_view::npos) << round;
      } else {
        expected += '\'';
        single.doEscape(std::u16string_view(text).substr(0, stop), 0, expected);
        ASSERT_EQ(at, stop) << round;
      }
      ASSERT_EQ(out, expected) << round;
    }
    for (size_t indent : {0, 3, 700}) {
      std::string after(indent, '.');
      size_t stop = 0;
      while (stop < text.size() && !unpairedAt(text, stop) && text[stop] != u'\r' && text[stop] != 0) ++stop;
      std::string expected = "x";
      for (char c : toUtf8(std::u16string_view(text).substr(0, stop))) {
        expected += c;
        if (c == '\n') expected += after;
      }
      auto [at, out] = both(round, [&](auto& o) { return appendUtf8Lines(o, text, after); });
      ASSERT_EQ(at, stop == text.size() ? std::u16string_view::npos : stop) << round;
      ASSERT_EQ(out, expected) << round;
    }
  }
}

TEST(CharEscaperTest, XmlEntities) {
  EXPECT_EQ(escaped(CharEscapers::xml("1.0"), u"<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
  EXPECT_EQ(escaped(CharEscapers::plist(), u"a&b"), "a&amp;b");
  // A reader turns a raw carriage return into a line feed, and blanks out tabs and line breaks
  // inside attribute values: those are written as references where they would not survive.
  EXPECT_EQ(escaped(CharEscapers::xml("1.0"), u"tab\tlf\ncr\r\x7f\x85"), "tab\tlf\ncr&#13;\x7f\xc2\x85");
  EXPECT_EQ(escaped(CharEscapers::xml("1.1"), u"a\r\nb"), "a&#13;\nb");
  EXPECT_EQ(escaped(CharEscapers::plist(), u"a\r\nb"), "a&#13;\nb");
  EXPECT_EQ(escaped(CharEscapers::xmlAttribute("1.0"), u"t\tl\nc\r<\"'"), "t&#9;l&#10;c&#13;&lt;&quot;&apos;");
  EXPECT_EQ(escaped(CharEscapers::xmlAttribute("1.1"), u"t\t\x1b"), "t&#9;&#x1B;");
}

// XML cannot hold these characters: writing them raw would make the document ill-formed.
TEST(CharEscaperTest, XmlRefusesCharactersItCannotHold) {
  struct Case {
    std::string_view version;
    char16_t unit;
    std::string character;
  } cases[] = {{"1.0", 0x1B, "U+001B"}, {"1.0", 0x00, "U+0000"}, {"1.0", 0x0B, "U+000B"},
               {"1.1", 0x00, "U+0000"}, {"1.0", 0xFFFE, "U+FFFE"}, {"1.1", 0xFFFF, "U+FFFF"},
               // surrogates without their pair: a high one last, a low one alone
               {"1.0", 0xD83D, "U+D83D"}, {"1.1", 0xDC00, "U+DC00"}};
  for (const auto& c : cases) {
    std::u16string text = u"ok";
    text += c.unit;
    for (const std::u16string& t : {text, text + u"ok"}) {
      try {
        escaped(CharEscapers::xml(c.version), t);
        ADD_FAILURE() << c.character << " was written";
      } catch (const KeyedMessageError& e) {
        EXPECT_TRUE(e.isLiteral());
        EXPECT_EQ(std::string(e.what()), "Cannot render character `" + c.character + "` as XML " +
                                             std::string(c.version) + ": XML documents cannot hold it.");
      }
      std::u16string storage;
      EXPECT_THROW(CharEscapers::xml(c.version).escape(t, storage), KeyedMessageError) << c.character;
    }
  }
  EXPECT_THROW(escaped(CharEscapers::plist(), u"\x01"), KeyedMessageError);
  // A pair is one character, which both versions hold.
  EXPECT_EQ(escaped(CharEscapers::xml("1.0"), u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(CharEscaperTest, Xml11WritesRestrictedCharactersAsReferences) {
  EXPECT_EQ(escaped(CharEscapers::xml("1.1"), u"\x01\x1b\t\x7f\x84\x9f<"), "&#x1;&#x1B;\t&#x7F;&#x84;&#x9F;&lt;");
}

// An XML 1.1 reader turns U+0085 and U+2028 into line feeds, as it does a carriage return, so
// 1.1 documents hold them as references; XML 1.0 has no such line ends and keeps them raw.
TEST(CharEscaperTest, Xml11WritesItsLineEndsAsReferences) {
  EXPECT_EQ(escaped(CharEscapers::xml("1.1"), u"a\x85" u"b\u2028c\u2029\u4e2d\r"),
            "a&#x85;b&#x2028;c\xe2\x80\xa9\xe4\xb8\xad&#13;");
  EXPECT_EQ(escaped(CharEscapers::xmlAttribute("1.1"), u"\x85\u2028"), "&#x85;&#x2028;");
  EXPECT_EQ(escaped(CharEscapers::xml("1.0"), u"\x85\u2028"), "\xc2\x85\xe2\x80\xa8");
  EXPECT_THROW(escaped(CharEscapers::xml("1.1"), u"\u2028\ufffe"), KeyedMessageError);
  EXPECT_THROW(CharEscapers::xml("1.2"), std::invalid_argument);
}

TEST(CharEscaperTest, YamlEscaperTable) {
  const auto& y = yaml::YamlEscaper::instance();
  EXPECT_EQ(escaped(y, std::u16string_view(u"\0\x01\a\b\t\n\v\f\r\x1a\x1b\x1f", 12)),
            "\\0\\x01\\a\\b\\t\\n\\v\\f\\r\\x1a\\e\\x1f");
  EXPECT_EQ(escaped(y, u"\"\\\x85\xa0\u2028\u2029"), "\\\"\\\\\\N\\_\\L\\P");
  EXPECT_EQ(escaped(y, u"\x7f\x80\x9f\ufffe\uffff"), "\\x7f\\x80\\x9f\\ufffe\\uffff");
  EXPECT_EQ(escaped(y, u"/\xa1\u4e2d"), "/\xc2\xa1\xe4\xb8\xad");
}

// The bulk paths (eight units at a time, a stack buffer flushed as it fills) must give exactly
// what replacing unit by unit gives, wherever escapes, pairs and lone surrogates fall.
TEST(CharEscaperTest, BulkCopyingAgreesWithUnitByUnitEscaping) {
  auto wide = ArrayCharEscaper::Builder().add(u'#', std::string(600, '#')).add(u'x', "[x]").build();
  ArrayCharEscaper::Builder manyBuilder;  // more specials than the bulk test takes
  for (char16_t c : std::u16string_view(u"abcdefghijk")) manyBuilder.add(c, "<" + std::string(1, char(c)) + ">");
  auto many = manyBuilder.build();
  enum Unpaired { kQuestionMark, kEscape, kRefused };
  struct Named {
    const AbstractCharEscaper* escaper;
    Unpaired unpaired;
  } escapers[] = {{&CharEscapers::json(), kEscape},
                  {&CharEscapers::xml("1.1"), kRefused},
                  {&yaml::YamlEscaper::instance(), kEscape},
                  {&CharEscapers::jsonnetDoubleQuoted(), kQuestionMark},
                  {&CharEscapers::protobufTypeName(), kQuestionMark},
                  {&wide, kQuestionMark},
                  {&many, kQuestionMark}};
  const char16_t pieces[] = {u'a', u'b', u'x', u'#', u'.', u'"', u'\\', u'\n', u'\t', 0x7f, 0x85, 0xe9,
                             0x4e2d, 0x2028, 0xd83d, 0xde00, u' ', u'z', u'k', 0x1b};
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    // Every fourth text is short: those end inside the first eight units.
    std::u16string text(round % 4 == 0 ? random() % 12 : random() % 1200, u' ');
    for (auto& c : text) c = random() % 3 ? u'a' + random() % 3 : pieces[random() % std::size(pieces)];
    for (const auto& [e, unpaired] : escapers) {
      std::string expected;
      bool refused = false;
      for (size_t i = 0; i < text.size();) {
        char16_t c = text[i];
        if (auto r = e->findReplacement(c)) {
          expected += *r;
          ++i;
        } else if (isSurrogate(c) && !(isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))) {
          if (unpaired == kEscape) appendUnicodeEscape(expected, c);
          else if (unpaired == kRefused) refused = true;
          else expected += '?';
          ++i;
        } else {
          size_t k = isSurrogate(c) ? 2 : 1;
          appendUtf8(expected, text.substr(i, k));
          i += k;
        }
      }
      if (refused) {
        std::string out;
        EXPECT_THROW(e->doEscape(text, 0, out), KeyedMessageError) << "round " << round;
        std::string target;
        TextSink sink(target);
        EXPECT_THROW(e->appendQuoted(text, '\'', sink), KeyedMessageError) << "round " << round;
        continue;
      }
      std::string out = "prefix";
      e->doEscape(text, 0, out);
      ASSERT_EQ(out, "prefix" + expected) << "round " << round;
      out.clear();
      e->appendQuoted(text, '\'', out);
      ASSERT_EQ(out, "'" + expected + "'") << "round " << round;
      // Into a sink whose buffer is nearly full, so the text crosses its boundary.
      std::string target;
      TextSink sink(target);
      std::string filler(TextSink::kCapacity - random() % 64, 'p');
      sink.append(filler);
      e->appendQuoted(text, '\'', sink);
      sink.flush();
      ASSERT_EQ(target, filler + "'" + expected + "'") << "round " << round;
    }
    std::string plain;
    appendUtf8(plain, text);
    std::string reference;
    for (size_t i = 0; i < text.size();) {
      if (text[i] < 0x80) reference += char(text[i++]);
      else i = appendNonAsciiUnit(reference, text, i);
    }
    ASSERT_EQ(plain, reference) << "round " << round;
  }
}

}  // namespace
}  // namespace vyl::core::util
