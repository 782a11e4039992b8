// The lexer: turns one UTF-16 source text into tokens on demand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/parser_error.h"
#include "parser/span.h"
#include "parser/token.h"

namespace vyl::parser {

class Lexer {
 public:
  enum class State : uint8_t { DEFAULT, STRING };

  // One open string literal: its quote and pound counts, and the parentheses open in the
  // interpolation being lexed inside it (counting the interpolation's own).
  struct InterpolationScope {
    int32_t quotes;
    int32_t pounds;
    int32_t openParens;
  };

  // The lexer keeps a view of `source`, which must outlive it.
  explicit Lexer(std::u16string_view source);

  // Scans and returns the next token kind; throws ParserError on a lexical error. At the end of
  // the text it returns EOF again and again.
  Token next();

  // The current token's text and span; no copy.
  std::u16string_view text() const { return source_.substr(tokenStart_, cursor_ - tokenStart_); }
  std::u16string_view textFor(int32_t offset, int32_t length) const {
    return source_.substr(offset, length);
  }
  Span span() const { return Span(tokenStart_, cursor_ - tokenStart_); }

  std::u16string_view source() const { return source_; }
  int32_t cursor() const { return cursor_; }
  int32_t tokenStart() const { return tokenStart_; }
  int32_t line() const { return line_; }
  int32_t column() const { return column_; }
  int32_t tokenStartLine() const { return tokenStartLine_; }
  int32_t tokenStartColumn() const { return tokenStartColumn_; }
  // Line feeds skipped as blanks before the current token.
  int32_t skippedNewlines() const { return skippedNewlines_; }
  State state() const { return state_; }

  // The keyword kind whose text equals `text` (43 words, "_" included), else IDENTIFIER.
  static Token getKeywordOrIdentifier(std::u16string_view text);

  // True when `name` can be written without backquotes and reads back as one plain identifier.
  // Uses the lexer's own per-unit tests, so a name with a character outside the Basic
  // Multilingual Plane is not regular (the lexer would reject it unquoted).
  static bool isRegularIdentifier(std::u16string_view name);

  // True when `name` can be written as an identifier at all, plain or between backquotes: a
  // backquoted name ends at the first backquote and cannot span a line break.
  static bool isQuotableIdentifier(std::u16string_view name);

  // The name itself when regular, else between backquotes, so that it reads back as the same
  // name. A name that cannot be written as an identifier (see isQuotableIdentifier) is refused
  // with std::invalid_argument rather than printed as text that reads back differently.
  static std::u16string maybeQuoteIdentifier(std::u16string_view name);
  // The same, but a name that cannot be written as an identifier is given as it is: for texts
  // that only show a name (qualified names, paths in messages) and are never read back.
  static std::u16string displayIdentifier(std::u16string_view name);

 private:
  int32_t nextChar() {
    int32_t c = lookahead_;
    ++cursor_;
    lookahead_ = cursor_ < size_ ? source_[cursor_] : -1;
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return c;
  }
  // Moves to `end` over units of the current line (no line break among them).
  void advanceWithinLine(int32_t end) {
    column_ += end - cursor_;
    cursor_ = end;
    lookahead_ = cursor_ < size_ ? source_[cursor_] : -1;
  }
  // Moves to the next line break or the end of the text.
  void skipToLineEnd();
  void backup(int32_t n) {
    cursor_ -= n;
    lookahead_ = cursor_ < size_ ? source_[cursor_] : -1;
    column_ -= n;
  }

  Token nextDefault();
  Token nextString();
  Token lexIdentifier();
  Token lexQuotedIdentifier();
  Token lexNumber(int32_t start);
  void lexHexNumber();
  void lexOctNumber();
  void lexBinNumber();
  void lexRadixDigits(bool (*isDigit)(int32_t), const char16_t* suggestion);
  void lexDotNumber();
  void lexExponent();
  Token lexSlash();
  void lexBlockComment();
  void lexShebang();
  Token lexStringStart(int32_t pounds);
  Token lexStringStartPounds();
  void lexString(int32_t pounds);
  void lexMultiString(int32_t pounds);
  void lexStringEnd();
  Token lexEscape();
  void lexUnicodeEscape();

  [[noreturn]] void lexError(std::string_view key, std::initializer_list<std::u16string_view> args);
  [[noreturn]] void unexpectedChar(int32_t unit, std::u16string_view suggestion);
  [[noreturn]] void unexpectedEndOfFile();

  std::u16string_view source_;
  int32_t size_;
  State state_ = State::DEFAULT;
  std::vector<InterpolationScope> interpolationStack_;
  int32_t cursor_ = 0;
  int32_t tokenStart_ = 0;
  int32_t line_ = 1;
  int32_t tokenStartLine_ = 1;
  int32_t column_ = 1;
  int32_t tokenStartColumn_ = 1;
  int32_t lookahead_;
  int32_t skippedNewlines_ = 0;
  bool stringEndPending_ = false;
  bool escapePending_ = false;
};

}  // namespace vyl::parser
