// String literals over long texts: plain ASCII is skipped in blocks, so what follows a block
// must come out as it does on its own.
#include "core/value_formatter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "core/util/utf8_append.h"

namespace vyl::core {
namespace {

std::string literal(const ValueFormatter& f, std::u16string_view text) {
  std::string out;
  f.formatStringValue(text, std::string_view("  "), out);
  return out;
}

TEST(ValueFormatter, LongTextsKeepTheirEscapesAndDelimiters) {
  const ValueFormatter custom(false, true);
  EXPECT_EQ(literal(custom, u"abcdefghij\"#k"), "##\"abcdefghij\"#k\"##");
  EXPECT_EQ(literal(custom, u"abcdefghijklmnop\\#"), "##\"abcdefghijklmnop\\#\"##");
  EXPECT_EQ(literal(ValueFormatter::basic(), u"0123456789\"x\\y\tz"), "\"0123456789\\\"x\\\\y\\tz\"");
  EXPECT_EQ(ValueFormatter::StringFacts::gather(u"abcdefgh\"\"\"##").multilinePoundCount, 3);
  EXPECT_TRUE(ValueFormatter::StringFacts::gather(u"abcdefghijklmnopq\n").isMultiline);

  // Plain text in front of any text only lengthens the literal's body.
  const std::u16string texts[] = {u"x\"#y", u"a\\b##", u"tab\tx\r", u"caf\u00E9\"##z", u"q\"\"\"#", u"###"};
  for (const ValueFormatter* f : {&ValueFormatter::basic(), &custom}) {
    for (const std::u16string& text : texts) {
      std::string alone = literal(*f, text);
      size_t open = alone.find('"') + 1;
      for (size_t pad = 1; pad < 18; ++pad) {
        std::u16string padded = std::u16string(pad, u'p') + text;
        EXPECT_EQ(literal(*f, padded), alone.substr(0, open) + std::string(pad, 'p') + alone.substr(open))
            << pad << " " << alone;
      }
    }
  }
}

// The single-line literal written unit by unit: five escapes, an unpaired surrogate as its
// `\u{…}` escape, everything else as UTF-8.
std::string singleLineReference(std::u16string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    switch (char16_t c = text[i]) {
      case u'\t': out += "\\t"; break;
      case u'\n': out += "\\n"; break;
      case u'\r': out += "\\r"; break;
      case u'"': out += "\\\""; break;
      case u'\\': out += "\\\\"; break;
      default: {
        size_t k = util::isHighSurrogate(c) && i + 1 < text.size() && util::isLowSurrogate(text[i + 1]) ? 2 : 1;
        if (k == 1 && (util::isHighSurrogate(c) || util::isLowSurrogate(c))) {
          char escape[10];
          std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(c));
          out += escape;
          break;
        }
        util::appendUtf8(out, text.substr(i, k));
        i += k - 1;
      }
    }
  }
  return out + "\"";
}

TEST(ValueFormatter, SingleLineLiteralsOfAnyLengthAgreeWithUnitByUnitEscaping) {
  const char16_t pieces[] = {u'a', u'"', u'\\', u'\t', u'\r', u'#', 0x01, 0x7f, 0xe9, 0x2028, 0xd83d, 0xde00, u' '};
  const ValueFormatter multiline(true, false);
  const ValueFormatter custom(false, true);
  std::mt19937 random(11);
  for (int round = 0; round < 600; ++round) {
    std::u16string text(random() % 40, u'x');
    for (auto& c : text)
      if (random() % 3 == 0) c = pieces[random() % std::size(pieces)];
    std::string expected = singleLineReference(text);
    ASSERT_EQ(literal(ValueFormatter::basic(), text), expected) << round;
    ASSERT_EQ(literal(multiline, text), expected) << round;  // no line feed: single-line
    bool plain = text.find_first_of(u"\"\\") == std::u16string::npos;
    if (plain) ASSERT_EQ(literal(custom, text), expected) << round;  // delimiters without pounds

    // A line feed anywhere makes a multi-line literal; its lines take both indent parts.
    std::u16string lines = text;
    lines.insert(random() % (lines.size() + 1), 1, u'\n');
    std::string whole;
    multiline.formatStringValue(lines, std::string_view("    "), whole);
    std::string parts;
    multiline.formatStringValue(lines, std::string_view("  "), std::string_view("  "), parts);
    ASSERT_EQ(whole.substr(0, 4), "\"\"\"\n") << round;
    ASSERT_EQ(parts, whole) << round;
  }
}

// The line-feed test reads short texts in overlapping words: a line feed at any place of any
// length decides the multi-line form, and units that only share a byte with it do not.
TEST(ValueFormatter, ALineFeedAtAnyPlaceOfAnyLengthMakesAMultiLineLiteral) {
  const ValueFormatter multiline(true, false);
  for (size_t n = 1; n <= 20; ++n) {
    for (char16_t lookalike : {u'x', char16_t(0x010A), char16_t(0x0A00), char16_t(0x0A0A), char16_t(0x000B)}) {
      const std::u16string plain(n, lookalike);
      ASSERT_EQ(literal(multiline, plain), singleLineReference(plain)) << n;
      for (size_t at = 0; at < n; ++at) {
        std::u16string text = plain;
        text[at] = u'\n';
        ASSERT_EQ(literal(multiline, text).substr(0, 4), "\"\"\"\n") << n << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace vyl::core
