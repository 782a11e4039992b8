// The lexer: token kinds, spans, lines, string states, lexical errors and name quoting.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <limits>
#include <map>
#include <set>

#include "parser/lexer.h"
#include "parser/operator.h"
#include "tree_printer.h"

namespace vyl::parser {
namespace {

using testing::u16;

// Kind names of all tokens up to and including EOF, separated by blanks.
std::string lexAll(std::u16string_view source) {
  Lexer lexer(source);
  std::string out;
  for (int i = 0; i < 1000; ++i) {
    Token t = lexer.next();
    if (!out.empty()) out += " ";
    out += tokenName(t);
    if (t == Token::EOF_) break;
  }
  return out;
}

struct TokenCase {
  const char* source;
  const char* tokens;
};

TEST(Lexer, TokenSequences) {
  const TokenCase cases[] = {
      {"", "EOF"},
      {"import*", "IMPORT_STAR EOF"},
      {"import *", "IMPORT STAR EOF"},
      {"read? read* read readx", "READ_QUESTION READ_STAR READ IDENTIFIER EOF"},
      {"`class` ``", "IDENTIFIER IDENTIFIER EOF"},
      {"1.5 1.foo .5 1e10 1E+3 0e5", "FLOAT INT DOT IDENTIFIER FLOAT FLOAT FLOAT FLOAT EOF"},
      {"1_ 0xFF_FF 08 0b1 0o7 0B1 0X1", "INT HEX INT BIN OCT BIN HEX EOF"},
      {"123abc 0x1g 0b102", "INT IDENTIFIER HEX IDENTIFIER BIN INT EOF"},
      {"... ...? ?.. ?? ?", "SPREAD QSPREAD QDOT DOT COALESCE QUESTION EOF"},
      {"( ) { } [ ] [[ , ; : @ + %", "LPAREN RPAREN LBRACE RBRACE LBRACK RBRACK LPRED COMMA SEMICOLON COLON AT PLUS MOD EOF"},
      {"! != !! = == < <= > >= - -> * ** | |> || && ~/ /",
       "NOT NOT_EQUAL NON_NULL ASSIGN EQUAL LT LTE GT GTE MINUS ARROW STAR POW UNION PIPE OR AND INT_DIV DIV EOF"},
      {"// c\n/// d\n/** b */ /*/**/", "LINE_COMMENT DOC_COMMENT BLOCK_COMMENT BLOCK_COMMENT EOF"},
      {"a /* x */", "IDENTIFIER BLOCK_COMMENT EOF"},
      {"#!/usr/bin/env vyl\nx #! y", "SHEBANG IDENTIFIER SHEBANG EOF"},
      {"\"\"", "STRING_START STRING_PART STRING_END EOF"},
      {"\"\"\"", "STRING_MULTI_START EOF"},
      {"\"a\" \"b\"", "STRING_START STRING_PART STRING_END STRING_START STRING_PART STRING_END EOF"},
      {"\"\\(x)\"", "STRING_START STRING_PART INTERPOLATION_START IDENTIFIER RPAREN STRING_PART STRING_END EOF"},
      // Parentheses and strings inside an interpolation are counted per string.
      {"\"\\(f((1)) + \")\")x\"",
       "STRING_START STRING_PART INTERPOLATION_START IDENTIFIER LPAREN LPAREN INT RPAREN RPAREN PLUS "
       "STRING_START STRING_PART STRING_END RPAREN STRING_PART STRING_END EOF"},
      {"\"\\n\\t\\r\\\"\\\\\\u{1F600}\\u{zz}\"",
       "STRING_START STRING_PART STRING_ESCAPE_NEWLINE STRING_PART STRING_ESCAPE_TAB STRING_PART "
       "STRING_ESCAPE_RETURN STRING_PART STRING_ESCAPE_QUOTE STRING_PART STRING_ESCAPE_BACKSLASH "
       "STRING_PART STRING_ESCAPE_UNICODE STRING_PART STRING_ESCAPE_UNICODE STRING_PART STRING_END EOF"},
      // With pound signs a quote or backslash needs the full count to close or escape.
      {"##\"a\"#b\\n\\#n\"##", "STRING_START STRING_PART STRING_END EOF"},
      {"#\"\\#n\"#", "STRING_START STRING_PART STRING_ESCAPE_NEWLINE STRING_PART STRING_END EOF"},
      {"##\"a\"###!", "STRING_START STRING_PART STRING_END SHEBANG EOF"},
      {"\"\"\"\r\n\\\r\n\"\"\"",
       "STRING_MULTI_START STRING_NEWLINE STRING_PART STRING_ESCAPE_CONTINUATION STRING_PART STRING_END EOF"},
      // Four quotes then the pounds do not close a multi-line string with pound signs.
      {"#\"\"\"\n\"\"\"\"#x\"\"\"#",
       "STRING_MULTI_START STRING_NEWLINE STRING_PART STRING_END EOF"},
      // A pound sign between quotes breaks their run: neither text below holds its closing delimiter.
      {"\"\"\"\n\"\"#\"\n\"\"\"",
       "STRING_MULTI_START STRING_NEWLINE STRING_PART STRING_NEWLINE STRING_PART STRING_END EOF"},
      {"#\"\"\"\n\"\"#\"#\n\"\"\"#",
       "STRING_MULTI_START STRING_NEWLINE STRING_PART STRING_NEWLINE STRING_PART STRING_END EOF"},
      {"\"abc", "STRING_START STRING_PART EOF"},
      {"a\x01" "b c\x7f", "IDENTIFIER IDENTIFIER EOF"},
      {"$x _a _ \xC3\xA9t\xC3\xA9", "IDENTIFIER IDENTIFIER UNDERSCORE IDENTIFIER EOF"},
      {"\xD9\xA3" "12", "INT EOF"},  // an Arabic-Indic digit starts a number
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lexAll(u16(c.source)), c.tokens) << "source: " << c.source;
  }
}

// A text of 2147483647 units (the longest String, as the REPL's text of a value nested deep
// enough to reach that length) would move the cursor past the largest position at its end, so
// it is refused as too large, as any longer text is.
TEST(Lexer, LongestTextIsRefused) {
  constexpr size_t kUnits = std::numeric_limits<int32_t>::max();
  // Pages that are never written cost no memory.
  void* pages = mmap(nullptr, kUnits * sizeof(char16_t), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  std::u16string_view text(static_cast<const char16_t*>(pages), kUnits);
  try {
    Lexer lexer(text);
    ADD_FAILURE() << "a text of " << kUnits << " units was accepted";
  } catch (const ParserError& e) {
    EXPECT_EQ(std::string(e.what()), "The source text is too large to parse (more than 2147483646 UTF-16 units).");
  }
  Lexer longest(text.substr(0, kUnits - 1));  // accepted; lexing it reads the pages
  munmap(pages, kUnits * sizeof(char16_t));
}

TEST(Lexer, SpansLinesAndColumns) {
  std::u16string source = u"a\n\nb\r c";
  Lexer lexer(source);
  EXPECT_EQ(lexer.next(), Token::IDENTIFIER);
  EXPECT_EQ(lexer.next(), Token::IDENTIFIER);
  EXPECT_EQ(lexer.skippedNewlines(), 2);
  EXPECT_EQ(lexer.tokenStartLine(), 3);
  EXPECT_EQ(lexer.tokenStartColumn(), 1);
  EXPECT_EQ(lexer.span(), Span(3, 1));
  EXPECT_EQ(lexer.next(), Token::IDENTIFIER);  // a carriage return is a blank but no line
  EXPECT_EQ(lexer.skippedNewlines(), 0);
  EXPECT_EQ(lexer.tokenStartLine(), 3);
  EXPECT_EQ(lexer.tokenStartColumn(), 4);
  EXPECT_EQ(lexer.text(), u"c");
  EXPECT_EQ(lexer.next(), Token::EOF_);
  EXPECT_EQ(lexer.span(), Span(7, 0));
  EXPECT_EQ(lexer.next(), Token::EOF_);
  EXPECT_EQ(lexer.span(), Span(7, 0));

  Lexer empty(u"");
  EXPECT_EQ(empty.next(), Token::EOF_);
  EXPECT_EQ(empty.span(), Span(0, 0));

  // A line comment ends before the line break, which is then counted.
  Lexer comment(u"// x\ny");
  EXPECT_EQ(comment.next(), Token::LINE_COMMENT);
  EXPECT_EQ(comment.span(), Span(0, 4));
  EXPECT_EQ(comment.next(), Token::IDENTIFIER);
  EXPECT_EQ(comment.skippedNewlines(), 1);

  // Columns and spans count UTF-16 units: a supplementary character inside a string is two.
  std::u16string wide = u16("\"\xF0\x9F\x98\x80\" x");
  Lexer w(wide);
  w.next();
  EXPECT_EQ(w.next(), Token::STRING_PART);
  EXPECT_EQ(w.span(), Span(1, 2));
  w.next();
  EXPECT_EQ(w.next(), Token::IDENTIFIER);
  EXPECT_EQ(w.tokenStartColumn(), 6);
}

// Blanks of every kind between tokens, against a model that counts the units before each token:
// its line is one more than the line feeds before it, its column one more than the units since
// the last of them, and the line feeds skipped are those after the previous token.
TEST(Lexer, BlanksKeepLinesColumnsAndSkippedLineFeeds) {
  const char16_t* const pieces[] = {u" ", u"\t", u"\f", u"\r", u"\n", u"\r\n", u"  ", u"\n    ",
                                    u"a", u"bc", u"1", u"// c", u"\"s\"", u"{", u"class"};
  uint32_t state = 12345;
  auto random = [&state](uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  };
  for (int round = 0; round < 300; ++round) {
    std::u16string source;
    size_t length = 1 + random(40);
    for (size_t i = 0; i < length; ++i) source += pieces[random(std::size(pieces))];
    Lexer lexer(source);
    int32_t previousEnd = 0;
    for (int i = 0; i < 200; ++i) {
      Token token = lexer.next();
      int32_t start = lexer.tokenStart();
      int32_t line = 1;
      int32_t lineStart = 0;
      int32_t skipped = 0;
      for (int32_t at = 0; at < start; ++at) {
        if (source[at] != u'\n') continue;
        ++line;
        lineStart = at + 1;
        if (at >= previousEnd) ++skipped;
      }
      for (int32_t at = previousEnd; at < start; ++at) {
        ASSERT_TRUE(source[at] == u' ' || source[at] == u'\t' || source[at] == u'\f' ||
                    source[at] == u'\r' || source[at] == u'\n')
            << "a token starts after a unit that is no blank, round " << round;
      }
      ASSERT_EQ(lexer.tokenStartLine(), line) << "round " << round << ", token " << i;
      ASSERT_EQ(lexer.tokenStartColumn(), start - lineStart + 1) << "round " << round << ", token " << i;
      if (lexer.state() == Lexer::State::DEFAULT && token != Token::STRING_END) {
        ASSERT_EQ(lexer.skippedNewlines(), skipped) << "round " << round << ", token " << i;
      }
      previousEnd = lexer.cursor();
      if (token == Token::EOF_) {
        ASSERT_EQ(start, static_cast<int32_t>(source.size()));
        break;
      }
    }
  }
}

struct LexErrorCase {
  const char* source;
  const char* message;
  Span span;
};

TEST(Lexer, ErrorsHaveMessageAndSpan) {
  const LexErrorCase cases[] = {
      {"a & b", "Unexpected character `&`. Did you mean `&&`?", {3, 1}},
      {"a ~ b", "Unexpected character `~`. Did you mean `~/`?", {3, 1}},
      {"#a", "Unexpected character `a`. Did you mean `\"`?", {1, 1}},
      {"##", "Unexpected end of file.", {0, 2}},
      {"`ab\nc`", "Unexpected character `\n`. Did you mean `backquote`?", {3, 1}},
      {"`ab", "Unexpected character `EOF`. Did you mean `backquote`?", {2, 0}},
      {"0x", "Unexpected character `EOF`. Did you mean `hexadecimal number`?", {1, 0}},
      {"0o8", "Unexpected character `8`. Did you mean `octal number`?", {2, 1}},
      {"0b2", "Unexpected character `2`. Did you mean `binary number`?", {2, 1}},
      {"1e ", "Unexpected character ` `. Did you mean `number`?", {2, 1}},
      {"1e+x", "Unexpected character `x`. Did you mean `number`?", {3, 1}},
      {"1..2", "Unexpected character `..`. Did you mean `.`, `...` or `...?`?", {3, 1}},
      {"a ^ b", "Invalid identifier `^`.", {2, 1}},
      {"'", "Invalid identifier `'`.", {0, 1}},
      {"\x0B", "Invalid identifier `\x0B`.", {0, 1}},
      // A character outside the Basic Multilingual Plane is named whole, not by its first unit.
      {"\xF0\x9F\x98\x80", "Invalid identifier `\xF0\x9F\x98\x80`.", {0, 1}},
      {"#\xF0\x9F\x98\x80", "Unexpected character `\xF0\x9F\x98\x80`. Did you mean `\"`?", {1, 1}},
      {"0x\xF0\x9F\x98\x80", "Unexpected character `\xF0\x9F\x98\x80`. Did you mean `hexadecimal number`?",
       {2, 1}},
      {"\"\\\xF0\x9F\x98\x80\"",
       "Invalid character escape sequence `\\\xF0\x9F\x98\x80`.\n\nValid character escape sequences are:  "
       "\\n  \\r  \\t  \\\"  \\\\ \\<newline>",
       {1, 2}},
      {"0x_1",
       "Unexpected separator character.\n\nThe separator character (`_`) cannot follow `0x`, `0b`, "
       "`.`, `e`, or 'E' in a number literal.",
       {2, 1}},
      {"1._5",
       "Unexpected separator character.\n\nThe separator character (`_`) cannot follow `0x`, `0b`, "
       "`.`, `e`, or 'E' in a number literal.",
       {2, 1}},
      {"1e-_5",
       "Unexpected separator character.\n\nThe separator character (`_`) cannot follow `0x`, `0b`, "
       "`.`, `e`, or 'E' in a number literal.",
       {3, 1}},
      {"/* x", "Unexpected end of file.", {4, 0}},
      {"/*", "Unexpected end of file.", {2, 0}},
      {"\"\\", "Unexpected end of file.", {2, 0}},
      {"\"a\nb\"", "Missing `\"` delimiter.", {2, 1}},
      {"#\"a\rb\"#", "Missing `\"#` delimiter.", {3, 1}},
      {"\"\\q\"",
       "Invalid character escape sequence `\\q`.\n\nValid character escape sequences are:  \\n  "
       "\\r  \\t  \\\"  \\\\ \\<newline>",
       {1, 2}},
      {"#\"\\#q\"#",
       "Invalid character escape sequence `\\q`.\n\nValid character escape sequences are:  \\n  "
       "\\r  \\t  \\\"  \\\\ \\<newline>",
       {3, 2}},
      {"\"\\ x\"",
       "Invalid character escape sequence `\\ `.\n\nValid character escape sequences are:  \\n  "
       "\\r  \\t  \\\"  \\\\ \\<newline>",
       {1, 2}},
      {"\"\"\"\n\\ \t\n\"\"\"",
       "Invalid line continuation escape sequence.\n\nWhitespace between the continuation escape "
       "and following newline is not allowed.",
       {4, 4}},
      {"\"\\u{12\"",
       "Unterminated Unicode escape sequence `\\u{12`.\n\nUnicode escape sequences must end with `}`.",
       {1, 5}},
      {"\"\\u12\"", "Unexpected character `1`. Did you mean `{`?", {3, 1}},
  };
  for (const auto& c : cases) {
    std::u16string source = u16(c.source);
    Lexer lexer(source);
    try {
      for (int i = 0; i < 100 && lexer.next() != Token::EOF_; ++i) {
      }
      ADD_FAILURE() << "no error for: " << c.source;
    } catch (const ParserError& e) {
      EXPECT_EQ(e.what(), std::string(c.message)) << "source: " << c.source;
      EXPECT_EQ(e.span(), c.span) << "source: " << c.source << " span " << e.span().toString();
    }
  }
}

TEST(Lexer, KeywordTable) {
  EXPECT_EQ(Lexer::getKeywordOrIdentifier(u"typealias"), Token::TYPE_ALIAS);
  EXPECT_EQ(Lexer::getKeywordOrIdentifier(u"_"), Token::UNDERSCORE);
  EXPECT_EQ(Lexer::getKeywordOrIdentifier(u"vararg"), Token::VARARG);
  EXPECT_EQ(Lexer::getKeywordOrIdentifier(u"import*"), Token::IDENTIFIER);
  EXPECT_EQ(Lexer::getKeywordOrIdentifier(u"Class"), Token::IDENTIFIER);
  int keywords = 0;
  for (int i = 0; i < kTokenCount; ++i) {
    auto t = static_cast<Token>(i);
    std::string_view text = tokenText(t);
    std::u16string text16(text.begin(), text.end());
    if (isKeyword(t) && Lexer::getKeywordOrIdentifier(text16) == t) ++keywords;
  }
  EXPECT_EQ(keywords, 43);  // 42 words and "_"
  EXPECT_EQ(tokenText(Token::TYPE_ALIAS), "typealias");
  EXPECT_EQ(tokenText(Token::UNDERSCORE), "_");
  EXPECT_EQ(tokenText(Token::ABSTRACT), "abstract");
  EXPECT_EQ(tokenText(Token::LPAREN), "lparen");
  EXPECT_EQ(tokenText(Token::EOF_), "eof");
  EXPECT_EQ(static_cast<int>(Token::STRING_PART), 108);
}

// Every keyword, and words that differ from one by a unit (changed, added or taken away, an
// upper-case first letter) or share its first and last units and length, against the token
// table: the lookup must find each keyword and only keywords.
TEST(Lexer, KeywordLookupFindsExactlyTheKeywords) {
  std::map<std::u16string, Token> keywords;
  for (int i = 0; i < kTokenCount; ++i) {
    auto t = static_cast<Token>(i);
    std::string_view text = tokenText(t);
    if (isKeyword(t) && text.find_first_of("*?") == std::string_view::npos) {
      keywords.emplace(std::u16string(text.begin(), text.end()), t);
    }
  }
  ASSERT_EQ(keywords.size(), 43u);
  std::set<std::u16string> words;
  const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz_$AZ0";
  for (const auto& [keyword, token] : keywords) {
    words.insert(keyword);
    for (size_t i = 0; i < keyword.size(); ++i) {
      words.insert(keyword.substr(0, i) + keyword.substr(i + 1));
      words.insert(keyword.substr(0, i));
      for (char16_t c : letters) {
        std::u16string changed = keyword;
        changed[i] = c;
        words.insert(changed);
      }
    }
    for (char16_t c : letters) words.insert(keyword + c);
    std::u16string upper = keyword;
    upper[0] = static_cast<char16_t>(upper[0] - 32);
    words.insert(upper);
    words.insert(keyword + u"\u00E9");
    words.insert(u"\u00E9" + keyword);
  }
  for (char16_t a : letters) {
    words.insert(std::u16string(1, a));
    for (char16_t b : letters) words.insert(std::u16string{a, b});
  }
  words.insert(u"typealiases");
  words.insert(u"protectedx");
  for (const std::u16string& word : words) {
    auto it = keywords.find(word);
    Token expected = it == keywords.end() ? Token::IDENTIFIER : it->second;
    EXPECT_EQ(Lexer::getKeywordOrIdentifier(word), expected) << toUtf8(word);
  }
}

TEST(Lexer, NamesAreQuotedSoTheyReadBack) {
  EXPECT_EQ(Lexer::maybeQuoteIdentifier(u"foo"), u"foo");
  EXPECT_EQ(Lexer::maybeQuoteIdentifier(u"class"), u"`class`");
  EXPECT_EQ(Lexer::maybeQuoteIdentifier(u"a-b"), u"`a-b`");
  EXPECT_EQ(Lexer::maybeQuoteIdentifier(u""), u"``");
  EXPECT_FALSE(Lexer::isRegularIdentifier(u"_"));
  EXPECT_TRUE(Lexer::isRegularIdentifier(u"_a"));
  EXPECT_TRUE(Lexer::isRegularIdentifier(u"$x"));
  // A letter outside the Basic Multilingual Plane is rejected by the lexer unquoted, so it
  // must be quoted.
  std::u16string gothic = u16("a\xF0\x90\x8C\xB0");
  EXPECT_FALSE(Lexer::isRegularIdentifier(gothic));
  EXPECT_EQ(Lexer::maybeQuoteIdentifier(gothic), u"`" + gothic + u"`");
  // Names a backquoted identifier cannot carry are refused, not printed wrongly.
  EXPECT_THROW(Lexer::maybeQuoteIdentifier(u"a`b"), std::invalid_argument);
  EXPECT_THROW(Lexer::maybeQuoteIdentifier(u"a\nb"), std::invalid_argument);
  EXPECT_THROW(Lexer::maybeQuoteIdentifier(u"a\rb"), std::invalid_argument);

  // Every printed name reads back as one identifier standing for the same name.
  const char* names[] = {"foo", "class", "a-b", "", "_", "x y", "\xC3\xA9t\xC3\xA9", "1a",
                         "a\xF0\x90\x8C\xB0", "import*", "\xE2\x80\x8B", "a\x01", "\x7F"};
  for (const char* n : names) {
    std::u16string name = u16(n);
    std::u16string printed = Lexer::maybeQuoteIdentifier(name);
    Lexer lexer(printed);
    EXPECT_EQ(lexer.next(), Token::IDENTIFIER) << n;
    std::u16string_view text = lexer.text();
    if (!text.empty() && text[0] == u'`') text = text.substr(1, text.size() - 2);
    EXPECT_EQ(text, name) << n;
    EXPECT_EQ(lexer.next(), Token::EOF_) << n;
  }
}

TEST(SpanAndOperator, ValueRules) {
  EXPECT_EQ(Span(3, 2).endWith(Span(10, 4)), Span(3, 11));
  EXPECT_EQ(Span(3, 2).endWith(Span(3, 2)), Span(3, 2));
  EXPECT_EQ(Span(0, 0).hashCode(), 0);
  EXPECT_EQ(Span(1, 0).hashCode(), 31);
  EXPECT_TRUE(Span(3, 2).adjacent(Span(5, 1)));
  EXPECT_FALSE(Span(3, 2).adjacent(Span(6, 1)));
  EXPECT_TRUE(Span(5, 0).adjacent(Span(5, 3)));
  EXPECT_EQ(Span(4, 2).toString(), "Span[charIndex=4, length=2]");

  EXPECT_EQ(operatorByName(u"**"), Operator::POW);
  EXPECT_EQ(operatorPrec(Operator::POW), 10);
  EXPECT_FALSE(operatorIsLeftAssoc(Operator::POW));
  EXPECT_FALSE(operatorIsLeftAssoc(Operator::NULL_COALESCE));
  EXPECT_EQ(operatorByName(u"*"), Operator::MULT);
  EXPECT_EQ(operatorByName(u"?."), Operator::QDOT);
  EXPECT_EQ(operatorPrec(Operator::SUBSCRIPT), 18);
  try {
    operatorByName(u"===");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown operator: ===");
  }
}

// The token of each operator's source text stands for that operator, and only that token does.
TEST(SpanAndOperator, TokensOfTheOperators) {
  int mapped = 0;
  for (int t = 0; t < kTokenCount; ++t) {
    auto token = static_cast<Token>(t);
    std::optional<Operator> op = operatorOfToken(token);
    if (!op) continue;
    ++mapped;
    Lexer lexer(operatorText(*op));
    EXPECT_EQ(lexer.next(), token) << operatorName(*op);
  }
  EXPECT_EQ(mapped, kOperatorCount);
  EXPECT_FALSE(operatorOfToken(Token::ASSIGN));
  EXPECT_FALSE(operatorOfToken(Token::UNION));
}

}  // namespace
}  // namespace vyl::parser
