// Syntax highlighting: the text is always the source; colours by token class.
#include <gtest/gtest.h>

#include "core/util/ansi_string_builder.h"
#include "core/util/syntax_highlighter.h"

namespace vyl::core::util {
namespace {

std::string highlight(std::string_view source, bool color) {
  AnsiStringBuilder out(color);
  SyntaxHighlighter::writeTo(out, source);
  return out.toString();
}

TEST(SyntaxHighlighter, WithoutColourTheOutputIsTheInput) {
  for (const char* source : {"  local x = 1 // comment\n", "\"a \\(  b ) c\"  ", "/* b */ true;", "x+y",
                             "\"unterminated", "\"\"\"\n  multi \\(x)\n  \"\"\"", "#\"raw \"\"# more", "/// doc\nfoo",
                             "\"\\(f(1)) tail\" + 1", "", "   "}) {
    EXPECT_EQ(highlight(source, false), source);
  }
}

TEST(SyntaxHighlighter, TokenClassesAndTheirColours) {
  struct Case {
    const char* source;
    const char* coloured;
  } cases[] = {
      {"local", "\x1b[34mlocal\x1b[0m"},
      {"if", "\x1b[34mif\x1b[0m"},
      {"true", "\x1b[36mtrue\x1b[0m"},
      {"0x1F", "\x1b[32m0x1F\x1b[0m"},
      {"a + b", "a \x1b[0m+\x1b[0m b"},  // operators show in the terminal's own colour
      {"x;", "x\x1b[2m;\x1b[0m"},
      {"// note", "\x1b[2m// note\x1b[0m"},
      {"/// doc", "/// doc"},
      {"is", "is"},
      {"\"abc\n x", "\"abc\n x"},  // a lexing error leaves the text plain
      {"\"abc", "\x1b[33m\"abc\x1b[0m"},  // a literal open at the end is not a lexing error
      {"\"a\\n\\(x + 1)b\"",
       "\x1b[33m\"a\x1b[93m\\n\\(\x1b[0mx \x1b[0m+\x1b[0m \x1b[32m1\x1b[0m\x1b[33;93m)\x1b[0m\x1b[33mb\"\x1b[0m"},
      // After a string that ends with an interpolation, code is coloured as code again.
      {"\"\\(x)\" + 1", "\x1b[33m\"\x1b[93m\\(\x1b[0mx\x1b[0m\x1b[33;93m)\x1b[0m\x1b[33m\"\x1b[0m \x1b[0m+\x1b[0m \x1b[32m1\x1b[0m"},
  };
  for (const Case& c : cases) EXPECT_EQ(highlight(c.source, true), c.coloured) << c.source;
}

TEST(SyntaxHighlighter, InterpolationsNestedTooDeeplyAreWrittenPlain) {
  // A line of an error report can be as deep as a module that the parser rejected for its
  // depth; each level would be a level of recursion here.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "\"\\(";
  deep += "1";
  for (int i = 0; i < 200000; ++i) deep += ")\"";
  EXPECT_EQ(highlight(deep, false), deep);
  EXPECT_EQ(highlight(deep, true), deep);
  // Up to the parser's own limit the literals are still coloured.
  std::string allowed;
  for (int i = 0; i < 1000; ++i) allowed += "\"\\(";
  EXPECT_NE(highlight(allowed, true), allowed);
}

}  // namespace
}  // namespace vyl::core::util
