// String literals over long texts: plain ASCII is skipped in blocks, so what follows a block
// must come out as it does on its own.
#include "core/value_formatter.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vyl::core
