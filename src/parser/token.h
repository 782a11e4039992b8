// Token kinds of the lexer, in their fixed order, with their source texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace vyl::parser {

// The order is part of the language's tooling contract (the formatter and the highlighter index
// by it). NULL and EOF are C macros, so those two constants carry a trailing underscore.
enum class Token : uint8_t {
  ABSTRACT, AMENDS, AS, CLASS, CONST, ELSE, EXTENDS, EXTERNAL, FALSE, FIXED,
  FOR, FUNCTION, HIDDEN, IF, IMPORT, IMPORT_STAR, IN, IS, LET, LOCAL,
  MODULE, NEW, NOTHING, NULL_, OPEN, OUT, OUTER, READ, READ_STAR, READ_QUESTION,
  SUPER, THIS, THROW, TRACE, TRUE, TYPE_ALIAS, UNKNOWN, WHEN, PROTECTED, OVERRIDE,
  RECORD, DELETE, CASE, SWITCH, VARARG,
  LPAREN, RPAREN, LBRACE, RBRACE, LBRACK, RBRACK, LPRED, COMMA, DOT, QDOT,
  COALESCE, NON_NULL, AT, ASSIGN, GT, LT, NOT, QUESTION, COLON, ARROW,
  EQUAL, NOT_EQUAL, LTE, GTE, AND, OR, PLUS, MINUS, POW, STAR,
  DIV, INT_DIV, MOD, UNION, PIPE, SPREAD, QSPREAD, UNDERSCORE, EOF_, SOF,
  SEMICOLON, INT, FLOAT, BIN, OCT, HEX, IDENTIFIER, LINE_COMMENT, BLOCK_COMMENT, DOC_COMMENT,
  SHEBANG, INTERPOLATION_START, STRING_START, STRING_MULTI_START, STRING_NEWLINE,
  STRING_ESCAPE_NEWLINE, STRING_ESCAPE_TAB, STRING_ESCAPE_RETURN, STRING_ESCAPE_QUOTE,
  STRING_ESCAPE_BACKSLASH, STRING_ESCAPE_UNICODE, STRING_ESCAPE_CONTINUATION, STRING_END,
  STRING_PART,
};

inline constexpr int kTokenCount = 109;

// The source text of a keyword kind ("typealias", "import*", "_"); the lower-case constant name
// ("lparen", "eof") for every other kind.
std::string_view tokenText(Token token);

// The constant's name as written above ("LPAREN", "EOF"), for diagnostic text forms.
std::string_view tokenName(Token token);

// Keyword kinds: ABSTRACT to VARARG, and UNDERSCORE.
constexpr bool isKeyword(Token token) {
  return token <= Token::VARARG || token == Token::UNDERSCORE;
}

// The seven modifier keywords.
constexpr bool isModifier(Token token) {
  switch (token) {
    case Token::ABSTRACT: case Token::CONST: case Token::EXTERNAL: case Token::FIXED:
    case Token::HIDDEN: case Token::LOCAL: case Token::OPEN:
      return true;
    default:
      return false;
  }
}

}  // namespace vyl::parser
