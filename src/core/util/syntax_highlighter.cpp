// Token classes and their colours; string literals with escapes and interpolations.
#include "core/util/syntax_highlighter.h"

#include <utility>
#include <vector>

#include "core/runtime/vm_string.h"
#include "core/util/ansi_string_builder.h"
#include "parser/lexer.h"

namespace vyl::core::util {

namespace {

using parser::Token;
using Code = AnsiStringBuilder::AnsiCode;

struct Lexeme {
  Token kind;
  int32_t start;
  int32_t end;
};

enum class TokenClass { Constant, Operator, ControlKeyword, Keyword, Faint, Number, String, Plain };

TokenClass classify(Token t) {
  switch (t) {
    case Token::TRUE: case Token::FALSE: case Token::NULL_:
      return TokenClass::Constant;
    case Token::COALESCE: case Token::GT: case Token::LT: case Token::NOT: case Token::EQUAL:
    case Token::NOT_EQUAL: case Token::LTE: case Token::GTE: case Token::AND: case Token::OR:
    case Token::PLUS: case Token::MINUS: case Token::POW: case Token::STAR: case Token::DIV:
    case Token::INT_DIV: case Token::MOD: case Token::PIPE:
      return TokenClass::Operator;
    case Token::ELSE: case Token::FOR: case Token::IF: case Token::IN: case Token::LET: case Token::NEW:
    case Token::OUT: case Token::WHEN:
      return TokenClass::ControlKeyword;
    case Token::ABSTRACT: case Token::AMENDS: case Token::AS: case Token::CLASS: case Token::CONST:
    case Token::EXTENDS: case Token::FIXED: case Token::FUNCTION: case Token::HIDDEN: case Token::IMPORT:
    case Token::IMPORT_STAR: case Token::LOCAL: case Token::MODULE: case Token::NOTHING: case Token::OPEN:
    case Token::OUTER: case Token::READ: case Token::READ_STAR: case Token::READ_QUESTION: case Token::SUPER:
    case Token::THIS: case Token::THROW: case Token::TRACE: case Token::TYPE_ALIAS: case Token::UNKNOWN:
      return TokenClass::Keyword;
    case Token::SEMICOLON: case Token::LINE_COMMENT: case Token::BLOCK_COMMENT:
      return TokenClass::Faint;
    case Token::INT: case Token::FLOAT: case Token::BIN: case Token::OCT: case Token::HEX:
      return TokenClass::Number;
    case Token::STRING_START: case Token::STRING_MULTI_START:
      return TokenClass::String;
    default:
      return TokenClass::Plain;
  }
}

bool isEscape(Token t) {
  switch (t) {
    case Token::STRING_ESCAPE_NEWLINE: case Token::STRING_ESCAPE_TAB: case Token::STRING_ESCAPE_RETURN:
    case Token::STRING_ESCAPE_QUOTE: case Token::STRING_ESCAPE_BACKSLASH: case Token::STRING_ESCAPE_UNICODE:
    case Token::STRING_ESCAPE_CONTINUATION:
      return true;
    default:
      return false;
  }
}

// One run over a text that lexed without error. Every move to the next token copies the
// characters between tokens, so no character is lost. A dry run writes nothing and only finds
// out whether the text's string literals nest too deeply to be walked (each level of
// interpolation is a level of recursion here).
class Highlighter {
 public:
  // The string literals nested inside each other's interpolations that a run walks; the
  // parser rejects deeper nesting, so deeper text is never valid source.
  static constexpr int kMaxStringNesting = 1000;
  struct TooDeep {};

  Highlighter(AnsiStringBuilder& out, std::u16string_view source, const std::vector<Lexeme>& lexemes, bool dry)
      : out_(out), source_(source), lexemes_(lexemes), dry_(dry) {}

  void run() {
    copyGap(0, lexemes_[0].start);
    doHighlightNormal(Token::EOF_);
  }

 private:
  const Lexeme& current() const { return lexemes_[index_]; }

  void advance() {
    int32_t previousEnd = current().end;
    if (index_ + 1 < lexemes_.size()) ++index_;
    copyGap(previousEnd, current().start);
  }

  void copyGap(int32_t from, int32_t to) {
    if (to > from) appendText(from, to);
  }

  void appendText(int32_t from, int32_t to) {
    if (dry_) return;
    buffer_.clear();
    runtime::appendUtf16AsUtf8(buffer_, source_.substr(from, to - from));
    out_.append(buffer_);
  }
  void appendToken() { appendText(current().start, current().end); }
  void appendToken(Code code) {
    scoped(code, [&] { appendToken(); });
  }
  template <class F>
  void scoped(Code code, F&& action) {
    if (dry_) action();
    else out_.append(code, std::forward<F>(action));
  }
  template <class F>
  void sandboxed(F&& action) {
    if (dry_) action();
    else out_.appendSandboxed(std::forward<F>(action));
  }

  void doHighlightNormal(Token stop) {
    while (current().kind != stop && current().kind != Token::EOF_) {
      switch (classify(current().kind)) {
        case TokenClass::Constant: appendToken(Code::CYAN); break;
        case TokenClass::Operator: appendToken(Code::RESET); break;
        case TokenClass::ControlKeyword:
        case TokenClass::Keyword: appendToken(Code::BLUE); break;
        case TokenClass::Faint: appendToken(Code::FAINT); break;
        case TokenClass::Number: appendToken(Code::GREEN); break;
        case TokenClass::String: highlightString(); break;
        case TokenClass::Plain: appendToken(); break;
      }
      advance();
    }
  }

  // From the literal's opening token up to its closing one, which is written but not passed.
  void highlightString() {
    if (++depth_ > kMaxStringNesting) throw TooDeep{};  // reached only by the dry run
    scoped(Code::YELLOW, [&] {
      while (current().kind != Token::STRING_END && current().kind != Token::EOF_) {
        if (isEscape(current().kind)) {
          appendToken(Code::BRIGHT_YELLOW);
          advance();
        } else if (current().kind == Token::INTERPOLATION_START) {
          appendToken(Code::BRIGHT_YELLOW);
          sandboxed([&] {
            advance();
            doHighlightNormal(Token::RPAREN);
          });
          appendToken(Code::BRIGHT_YELLOW);
          advance();
        } else {
          appendToken();
          advance();
        }
      }
      appendToken();
    });
    --depth_;
  }

  AnsiStringBuilder& out_;
  std::u16string_view source_;
  const std::vector<Lexeme>& lexemes_;
  const bool dry_;
  size_t index_ = 0;
  int depth_ = 0;
  std::string buffer_;
};

}  // namespace

void SyntaxHighlighter::writeTo(AnsiStringBuilder& out, std::u16string_view source) {
  // Lexing the whole text first means a lexical error falls back to plain text before
  // anything is written, so the builder's colour state always matches its text.
  std::vector<Lexeme> lexemes;
  try {
    parser::Lexer lexer(source);
    for (;;) {
      Token t = lexer.next();
      lexemes.push_back({t, lexer.tokenStart(), lexer.cursor()});
      if (t == Token::EOF_) break;
    }
  } catch (const parser::ParserError&) {
    out.append(runtime::utf16ToUtf8(source));
    return;
  }
  // Literals nested too deeply to walk are written plain too; the dry run finds them before
  // anything is written, for the same reason.
  try {
    Highlighter(out, source, lexemes, /*dry=*/true).run();
  } catch (const Highlighter::TooDeep&) {
    out.append(runtime::utf16ToUtf8(source));
    return;
  }
  Highlighter(out, source, lexemes, /*dry=*/false).run();
}

void SyntaxHighlighter::writeTo(AnsiStringBuilder& out, std::string_view utf8Source) {
  writeTo(out, std::u16string_view(runtime::utf8ToUtf16(utf8Source)));
}

}  // namespace vyl::core::util
