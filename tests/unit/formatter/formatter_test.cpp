// The formatter entry: whole texts in, canonical text out, failures leave the output untouched.
#include <gtest/gtest.h>

#include "formatter/formatter.h"
#include "formatter/generic_parser.h"
#include "core/runtime/stack_guard.h"
#include "parser/parser_error.h"
#include "parser/source_text.h"

namespace vyl::formatter {
namespace {

std::string format(std::u16string_view source, GrammarVersion version = GrammarVersion::V2) {
  return parser::toUtf8(Formatter(version).format(source));
}

TEST(FormatterTest, EndsWithOneLineFeed) {
  EXPECT_EQ(format(u""), "\n");
  EXPECT_EQ(format(u"\n\n  \n"), "\n");
  EXPECT_EQ(format(u"x = 1"), "x = 1\n");
  EXPECT_EQ(format(u"x = 1\r\n\r\n\r\n\r\ny = 2\r\n"), "x = 1\n\ny = 2\n");
}

TEST(FormatterTest, ErrorsAppendNothing) {
  std::u16string out = u"kept";
  EXPECT_THROW(Formatter().format(u"x = (", out), GenericParserError);
  EXPECT_THROW(Formatter().format(u"x = \"abc\n", out), parser::ParserError);
  EXPECT_EQ(out, u"kept");
}

TEST(FormatterTest, GrammarVersionsDifferOnlyInTrailingCommas) {
  std::u16string source =
      u"x = someFunction(firstArgumentThatIsQuiteLong, secondArgumentThatIsQuiteLong, thirdArgumentLong, fourthArgument)\n";
  std::string v2 = format(source, GrammarVersion::V2);
  std::string v1 = format(source, GrammarVersion::V1);
  EXPECT_NE(v2.find("fourthArgument,\n"), std::string::npos) << v2;
  EXPECT_EQ(v1.find("fourthArgument,"), std::string::npos) << v1;
  std::string withoutComma = v2;
  withoutComma.erase(withoutComma.find("fourthArgument,") + 14, 1);
  EXPECT_EQ(withoutComma, v1);
}

// An interpolation on one line that ends in a line comment cannot be laid out on one line; it
// is laid out normally instead of failing.
TEST(FormatterTest, InterpolationEndingInALineCommentIsFormatted) {
  EXPECT_EQ(format(u"x = \"\\(y // c\n)\""), "x =\n  \"\\(y // c\n  )\"\n");
}

// The deepest nesting the parser accepts is laid out without exhausting the stack.
TEST(FormatterTest, DeepestAcceptedNestingIsLaidOut) {
  // Sanitizer builds need far more stack per level than the default thread has.
  core::runtime::StackGuard::runWithLargeStack([&] {
    std::u16string source = u"x = ";
    const int depth = 990;
    for (int i = 0; i < depth; ++i) source += u"(";
    source += u"1";
    for (int i = 0; i < depth; ++i) source += u")";
    std::string out = format(source);
    EXPECT_EQ(out.find_first_not_of("x =(\n 1)"), std::string::npos);
    EXPECT_EQ(format(parser::decodeUtf8(out)), out);
  });
}

}  // namespace
}  // namespace vyl::formatter
