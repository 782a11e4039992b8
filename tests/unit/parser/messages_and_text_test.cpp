// The parser's message table and formatting rules, and the UTF-8 source conversions.
#include <gtest/gtest.h>

#include "parser/source_text.h"
#include "parser/util/error_messages.h"

namespace vyl::parser {
namespace {

using util::ErrorMessages;

TEST(ErrorMessages, TableAndFormatting) {
  EXPECT_EQ(ErrorMessages::table().size(), 30u);
  // Without arguments the text is returned as stored: apostrophes and braces stay.
  EXPECT_EQ(ErrorMessages::create("stringIndentationMustMatchLastLine"),
            u"Line must match or exceed indentation of the String's last line.");
  EXPECT_EQ(ErrorMessages::create("invalidSeparatorPosition"),
            u"Unexpected separator character.\n\nThe separator character (`_`) cannot follow `0x`, `0b`, "
            u"`.`, `e`, or 'E' in a number literal.");
  EXPECT_EQ(ErrorMessages::create("wrongShebangPosition"),
            u"Shebangs are only allowed at the very beginning of a file.");
  // With arguments: placeholders, quoted sections and doubled apostrophes.
  EXPECT_EQ(ErrorMessages::create("unexpectedCurlyProbablyAmendsExpression", {u"foo"}),
            u"Unexpected token: `{`.\n\nIf you meant to write an amends expression, wrap the parent in "
            u"parentheses. Try: `(foo) { ... }`");
  EXPECT_EQ(ErrorMessages::create("wrongHeaders", {u"Imports"}),
            u"Imports cannot have doc comments, annotations or modifiers.");
  // Arguments are inserted verbatim, quotes and braces included.
  EXPECT_EQ(ErrorMessages::create("unexpectedToken", {u"'{0}'", u"x"}), u"Unexpected token `'{0}'`. Expected `x`.");
  EXPECT_THROW(ErrorMessages::create("noSuchKey"), std::invalid_argument);
  EXPECT_TRUE(ErrorMessages::lookup("noSuchKey").empty());
}

TEST(SourceText, DecodesAndEncodesUtf8) {
  EXPECT_EQ(decodeUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"a\u00E9\u20AC\U0001F600");
  // Malformed input becomes U+FFFD per maximal invalid subpart; nothing is dropped silently.
  EXPECT_EQ(decodeUtf8("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(decodeUtf8("\xE2\x82"), u"\uFFFD");
  EXPECT_EQ(decodeUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_EQ(decodeUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");           // overlong
  EXPECT_EQ(decodeUtf8("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(toUtf8(u"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  std::u16string lone = u"x";
  lone.push_back(static_cast<char16_t>(0xD800));
  EXPECT_EQ(toUtf8(lone), "x\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vyl::parser
