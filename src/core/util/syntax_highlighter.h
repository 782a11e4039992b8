// `SyntaxHighlighter`: source text coloured token by token with the language's own lexer.
#pragma once

#include <string_view>

namespace vyl::core::util {

class AnsiStringBuilder;

// The text written is always the source itself: with colour off it is the source unchanged,
// with colour on only escape sequences are added. Text the lexer rejects is written plain.
class SyntaxHighlighter {
 public:
  static void writeTo(AnsiStringBuilder& out, std::u16string_view source);
  static void writeTo(AnsiStringBuilder& out, std::string_view utf8Source);
};

}  // namespace vyl::core::util
