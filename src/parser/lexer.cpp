// The lexer's two scanners (code and string literal text), numbers, comments and name rules.
#include "parser/lexer.h"

#include <unicode/uchar.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <limits>
#include <stdexcept>

#include "parser/util/error_messages.h"

namespace vyl::parser {

namespace {

// ---- character classes ------------------------------------------------------------------------

// Tab, line feed, form feed, carriage return and space, as one test of a bit.
constexpr uint64_t kBlankUnits = (1ull << '\t') | (1ull << '\n') | (1ull << '\f') | (1ull << '\r') | (1ull << ' ');
constexpr bool isBlank(int32_t c) {
  // The unsigned cast turns -1, the end of the text, into a huge number, so it fails the first
  // test and the shift count stays within 0 to 32.
  return static_cast<uint32_t>(c) <= ' ' && ((kBlankUnits >> c) & 1) != 0;
}

constexpr bool isAsciiDigit(int32_t c) { return c >= '0' && c <= '9'; }

constexpr bool isSurrogate(int32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

enum : uint8_t { kIdentStart = 1, kIdentPart = 2 };

// Built at compile time and indexed by the unit itself, so every reader of the table must first
// make sure that the unit is below 128.
constexpr std::array<uint8_t, 128> makeAsciiClasses() {
  std::array<uint8_t, 128> table{};
  for (int c = 0; c < 128; ++c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || c == '_' || c == '$') table[c] |= kIdentStart | kIdentPart;
    if (isAsciiDigit(c)) table[c] |= kIdentPart;
    // Control units that are not blanks count as identifier parts (as in the platform's rule).
    if (c <= 0x08 || (c >= 0x0E && c <= 0x1B) || c == 0x7F) table[c] |= kIdentPart;
  }
  return table;
}

constexpr std::array<uint8_t, 128> kAsciiClasses = makeAsciiClasses();

bool isIdentifierStart(int32_t c) {
  if (c < 0) return false;
  if (c < 128) return kAsciiClasses[c] & kIdentStart;
  // The lexer reads one UTF-16 unit at a time, so a character beyond U+FFFF arrives as two
  // surrogates, and neither of them can begin or continue a plain name.
  if (isSurrogate(c)) return false;
  return u_hasBinaryProperty(c, UCHAR_ID_START);
}

bool isIdentifierPart(int32_t c) {
  if (c < 0) return false;
  if (c < 128) return kAsciiClasses[c] & kIdentPart;
  if (isSurrogate(c)) return false;
  if (c <= 0x9F) return true;
  // Format characters, such as the zero-width joiner U+200D, may stand inside a name but not begin
  // one.
  return u_hasBinaryProperty(c, UCHAR_ID_CONTINUE) || u_charType(c) == U_FORMAT_CHAR;
}

bool isNumberStart(int32_t c) {
  if (c < 0) return false;
  if (c < 128) return isAsciiDigit(c);
  return u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}

// Letters and decimal digits of any script (the lexer's Unicode-escape body).
bool isLetterOrDigit(int32_t c) {
  if (c < 0) return false;
  if (c < 128) return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER: case U_OTHER_LETTER: case U_DECIMAL_DIGIT_NUMBER:
      return true;
    default:
      return false;
  }
}

// This test and the two below reject -1, which is what ends the digit loop of lexRadixDigits at
// the end of the text.
bool isHexDigit(int32_t c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isOctDigit(int32_t c) { return c >= '0' && c <= '7'; }
bool isBinDigit(int32_t c) { return c == '0' || c == '1'; }

// ---- keywords ---------------------------------------------------------------------------------

struct Keyword {
  std::u16string_view text;
  Token token;
};

constexpr Keyword kKeywords[] = {
    {u"abstract", Token::ABSTRACT}, {u"amends", Token::AMENDS},   {u"as", Token::AS},
    {u"case", Token::CASE},         {u"class", Token::CLASS},     {u"const", Token::CONST},
    {u"delete", Token::DELETE},     {u"else", Token::ELSE},       {u"extends", Token::EXTENDS},
    {u"external", Token::EXTERNAL}, {u"false", Token::FALSE},     {u"fixed", Token::FIXED},
    {u"for", Token::FOR},           {u"function", Token::FUNCTION}, {u"hidden", Token::HIDDEN},
    {u"if", Token::IF},             {u"import", Token::IMPORT},   {u"in", Token::IN},
    {u"is", Token::IS},             {u"let", Token::LET},         {u"local", Token::LOCAL},
    {u"module", Token::MODULE},     {u"new", Token::NEW},         {u"nothing", Token::NOTHING},
    {u"null", Token::NULL_},        {u"open", Token::OPEN},       {u"out", Token::OUT},
    {u"outer", Token::OUTER},       {u"override", Token::OVERRIDE}, {u"protected", Token::PROTECTED},
    {u"read", Token::READ},         {u"record", Token::RECORD},   {u"super", Token::SUPER},
    {u"switch", Token::SWITCH},     {u"this", Token::THIS},       {u"throw", Token::THROW},
    {u"trace", Token::TRACE},       {u"true", Token::TRUE},       {u"typealias", Token::TYPE_ALIAS},
    {u"unknown", Token::UNKNOWN},   {u"vararg", Token::VARARG},   {u"when", Token::WHEN},
    {u"_", Token::UNDERSCORE},
};
// KeywordSlots stores index plus one in a uint8_t, with 0 kept for "empty", so the table has to
// stay below 255 entries.
static_assert(std::size(kKeywords) == 43);

// The length of the longest keywords ("typealias", "protected"): a longer name is no keyword.
constexpr size_t kLongestKeyword = [] {
  size_t longest = 0;
  for (const Keyword& k : kKeywords) longest = k.text.size() > longest ? k.text.size() : longest;
  return longest;
}();

// A keyword's slot in kKeywordSlots, from its first and last units and its length: a lookup
// compares one word at most, and the many names that are no keyword mostly find an empty slot.
constexpr size_t keywordSlot(char16_t first, char16_t last, size_t length) {
  // The mask keeps the slot within the 128 entries of the table. For "as": 97 * 4 + 115 * 36 + 2 *
  // 7 = 4542, and 4542 & 127 = 62.
  return (first * 4u + last * 36u + length * 7u) & 127u;
}

// Each keyword's index in kKeywords plus one, at its slot; 0 where no keyword lies.
struct KeywordSlots {
  std::array<uint8_t, 128> index{};
  bool collisionFree = true;
  constexpr KeywordSlots() {
    for (uint8_t i = 0; i < std::size(kKeywords); ++i) {
      std::u16string_view text = kKeywords[i].text;
      size_t slot = keywordSlot(text.front(), text.back(), text.size());
      // A later keyword would overwrite the earlier one, which could then no longer be found. The
      // flag carries this to the static_assert below, so a clash stops the build.
      if (index[slot] != 0) collisionFree = false;
      index[slot] = static_cast<uint8_t>(i + 1);
    }
  }
};
constexpr KeywordSlots kKeywordSlots;
static_assert(kKeywordSlots.collisionFree, "two keywords share a slot: change keywordSlot");

// The offending character of a message: the unit itself, or "EOF" at the end of the text. A
// high surrogate is shown with the low surrogate that follows it, so that the message names the
// character that was written rather than half of it.
std::u16string unitText(int32_t unit, int32_t next = -1) {
  if (unit < 0) return u"EOF";
  std::u16string text(1, static_cast<char16_t>(unit));
  if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
    text.push_back(static_cast<char16_t>(next));
  }
  return text;
}

}  // namespace

// ---- construction and errors ------------------------------------------------------------------

Lexer::Lexer(std::u16string_view source) : source_(source) {
  // Positions are int32_t, and reading the end of the text moves the cursor one past it, so the
  // longest text has one unit less than the largest position.
  if (source.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw ParserError(u"The source text is too large to parse (more than 2147483646 UTF-16 units).",
                      Span(0, 0));
  }
  size_ = static_cast<int32_t>(source.size());
  // From here on lookahead_ equals source_[cursor_], or -1 at or past the end. Whatever moves
  // cursor_ must refresh it, as nextChar, backup and advanceWithinLine do.
  lookahead_ = size_ > 0 ? source_[0] : -1;
}

void Lexer::lexError(std::string_view key, std::initializer_list<std::u16string_view> args) {
  // At the end of the text there is no unit to mark, so the span is empty and placed one before
  // the cursor; otherwise it covers the single unit at the cursor.
  Span span = lookahead_ < 0 ? Span(cursor_ - 1, 0) : Span(cursor_, 1);
  throw ParserError(util::ErrorMessages::create(key, args), span);
}

void Lexer::unexpectedChar(int32_t unit, std::u16string_view suggestion) {
  // The unit is the lookahead wherever it can be a surrogate.
  int32_t next = unit == lookahead_ && cursor_ + 1 < size_ ? source_[cursor_ + 1] : -1;
  std::u16string text = unitText(unit, next);
  lexError("unexpectedCharacter", {text, suggestion});
}

void Lexer::unexpectedEndOfFile() {
  throw ParserError(util::ErrorMessages::create("unexpectedEndOfFile"), Span(cursor_, 0));
}

// ---- scanning ---------------------------------------------------------------------------------

Token Lexer::next() {
  tokenStart_ = cursor_;
  tokenStartLine_ = line_;
  tokenStartColumn_ = column_;
  skippedNewlines_ = 0;
  return state_ == State::DEFAULT ? nextDefault() : nextString();
}

Token Lexer::nextDefault() {
  // Blanks before the token, read straight from the text: most tokens follow one space or a
  // line break and an indentation, and this loop runs for every blank unit of a source.
  int32_t at = cursor_;
  if (at < size_ && isBlank(source_[at])) {
    int32_t column = column_;
    do {
      char16_t unit = source_[at++];
      // Only a line feed begins a new line, as in nextChar; a carriage return just adds a column.
      // Two line feeds and two spaces give skippedNewlines_ 2 and column 3.
      if (unit == u'\n') {
        ++line_;
        ++skippedNewlines_;
        column = 1;
      } else {
        ++column;
      }
    } while (at < size_ && isBlank(source_[at]));
    cursor_ = at;
    column_ = column;
    // The loop went round nextChar, so the lookahead is restored by hand, and the token start is
    // moved past the blanks to keep them out of text() and span().
    lookahead_ = at < size_ ? source_[at] : -1;
    tokenStart_ = at;
    tokenStartColumn_ = column;
    tokenStartLine_ = line_;
  }
  // After this call c is the consumed unit and lookahead_ the one behind it, so the two-unit
  // operators below need just one comparison and one more nextChar.
  int32_t c = nextChar();
  switch (c) {
    case -1:
      // nextChar moved the cursor past size_. Stepping back keeps it there however often next() is
      // called, and keeps the token's text empty.
      backup(1);  // back to the end of the text
      return Token::EOF_;
    case '(':
      // Parentheses are counted for the innermost open literal, so that the one closing its
      // interpolation can be told from those of the expression.
      if (!interpolationStack_.empty()) ++interpolationStack_.back().openParens;
      return Token::LPAREN;
    case ')':
      if (!interpolationStack_.empty()) {
        // lexEscape counted the interpolation's own parenthesis. In `\(f(x))` the count runs 1, 2,
        // 1, 0, and at 0 the scanner goes back to the literal's text.
        if (--interpolationStack_.back().openParens < 1) state_ = State::STRING;
      }
      return Token::RPAREN;
    case '{': return Token::LBRACE;
    case '}': return Token::RBRACE;
    case ']': return Token::RBRACK;
    case ',': return Token::COMMA;
    case ';': return Token::SEMICOLON;
    case ':': return Token::COLON;
    case '@': return Token::AT;
    case '+': return Token::PLUS;
    case '%': return Token::MOD;
    case '[':
      // `[[` is taken as one token wherever it stands, while `]]` comes out as two RBRACK tokens.
      if (lookahead_ == '[') { nextChar(); return Token::LPRED; }
      return Token::LBRACK;
    case '!':
      if (lookahead_ == '!') { nextChar(); return Token::NON_NULL; }
      if (lookahead_ == '=') { nextChar(); return Token::NOT_EQUAL; }
      return Token::NOT;
    case '?':
      if (lookahead_ == '.') { nextChar(); return Token::QDOT; }
      if (lookahead_ == '?') { nextChar(); return Token::COALESCE; }
      return Token::QUESTION;
    case '=':
      if (lookahead_ == '=') { nextChar(); return Token::EQUAL; }
      return Token::ASSIGN;
    case '<':
      if (lookahead_ == '=') { nextChar(); return Token::LTE; }
      return Token::LT;
    case '>':
      if (lookahead_ == '=') { nextChar(); return Token::GTE; }
      return Token::GT;
    case '-':
      if (lookahead_ == '>') { nextChar(); return Token::ARROW; }
      return Token::MINUS;
    case '*':
      if (lookahead_ == '*') { nextChar(); return Token::POW; }
      return Token::STAR;
    case '|':
      if (lookahead_ == '>') { nextChar(); return Token::PIPE; }
      if (lookahead_ == '|') { nextChar(); return Token::OR; }
      return Token::UNION;
    case '&':
      if (lookahead_ == '&') { nextChar(); return Token::AND; }
      // unexpectedChar does not return, so control cannot fall into the next case.
      unexpectedChar('&', u"&&");
    case '~':
      if (lookahead_ == '/') { nextChar(); return Token::INT_DIV; }
      unexpectedChar('~', u"~/");
    case '.':
      if (lookahead_ == '.') {
        nextChar();
        // Two dots alone form no token: the third is required here, and a question mark after it
        // makes QSPREAD.
        if (lookahead_ != '.') lexError("unexpectedCharacter3", {u"..", u".", u"...", u"...?"});
        nextChar();
        if (lookahead_ == '?') { nextChar(); return Token::QSPREAD; }
        return Token::SPREAD;
      }
      // `.5` is a number, while a dot before anything but an ASCII digit stands alone as DOT.
      if (isAsciiDigit(lookahead_)) return lexNumber('.');
      return Token::DOT;
    case '/':
      return lexSlash();
    case '"':
      return lexStringStart(0);
    case '#':
      if (lookahead_ == '!') {
        lexShebang();
        return Token::SHEBANG;
      }
      return lexStringStartPounds();
    case '`':
      return lexQuotedIdentifier();
    default:
      if (isNumberStart(c)) return lexNumber(c);
      if (isIdentifierStart(c)) return lexIdentifier();
      // c is already consumed, hence cursor_ - 1; lookahead_ holds the low surrogate if c was the
      // first half of a pair.
      throw ParserError(util::ErrorMessages::create("invalidCharacter", {unitText(c, lookahead_)}),
                        Span(cursor_ - 1, 1));
  }
}

// Parts, escapes and the closing delimiter come out as separate tokens. The text scanners stop in
// front of a delimiter or escape and set a pending flag, which the next call acts on. `"a\n"`
// gives STRING_START, STRING_PART `a`, STRING_ESCAPE_NEWLINE, an empty STRING_PART and STRING_END.
Token Lexer::nextString() {
  // The stack is not empty in this state, since lexStringStart pushes a scope as it enters it. The
  // reference ends with the pop in lexStringEnd, so it must not be used after that call.
  InterpolationScope& top = interpolationStack_.back();
  if (stringEndPending_) {
    lexStringEnd();
    return Token::STRING_END;
  }
  if (lookahead_ < 0) return Token::EOF_;  // the parser reports the open string
  if (escapePending_) {
    escapePending_ = false;
    // Skips the backslash and the literal's pounds, pounds + 1 units in all, which leaves the unit
    // that names the escape for lexEscape.
    for (int32_t i = 0; i <= top.pounds; ++i) nextChar();
    return lexEscape();
  }
  if (top.quotes == 1) {
    lexString(top.pounds);
    return Token::STRING_PART;
  }
  // A carriage return with a line feed behind it makes one STRING_NEWLINE, not two.
  if (lookahead_ == '\r') {
    nextChar();
    if (lookahead_ == '\n') nextChar();
    return Token::STRING_NEWLINE;
  }
  if (lookahead_ == '\n') {
    nextChar();
    return Token::STRING_NEWLINE;
  }
  lexMultiString(top.pounds);
  return Token::STRING_PART;
}

Token Lexer::lexIdentifier() {
  // ASCII identifier characters without the per-character bookkeeping: none is a line break.
  int32_t end = cursor_;
  while (end < size_ && source_[end] < 128 && (kAsciiClasses[source_[end]] & kIdentPart)) ++end;
  // The fast loop stops at the first unit outside ASCII and the slower one below takes over for
  // the rest: in `aéb` it reads both `é` and `b`.
  advanceWithinLine(end);
  while (isIdentifierPart(lookahead_)) nextChar();
  Token kind = getKeywordOrIdentifier(text());
  if (kind == Token::IMPORT && lookahead_ == '*') {
    nextChar();
    return Token::IMPORT_STAR;
  }
  if (kind == Token::READ) {
    if (lookahead_ == '*') { nextChar(); return Token::READ_STAR; }
    if (lookahead_ == '?') { nextChar(); return Token::READ_QUESTION; }
  }
  return kind;
}

// The backquotes stay in the token's text, and no keyword lookup is made, so a keyword between
// backquotes is an IDENTIFIER. An empty pair is accepted too.
Token Lexer::lexQuotedIdentifier() {
  while (true) {
    if (lookahead_ == '`') {
      nextChar();
      return Token::IDENTIFIER;
    }
    // The end of the text must be caught here, because nextChar would go on returning -1 and the
    // loop would not end.
    if (lookahead_ == '\n' || lookahead_ == '\r' || lookahead_ < 0) {
      unexpectedChar(lookahead_, u"backquote");
    }
    nextChar();
  }
}

// `start` is the unit already consumed, a digit or a dot; what follows it decides the token kind.
// For `1.5e3` the digit loop takes `1`, the dot is consumed, and lexDotNumber reads `5e3`.
Token Lexer::lexNumber(int32_t start) {
  if (start == '0') {
    switch (lookahead_) {
      case 'x': case 'X':
        nextChar();
        lexHexNumber();
        return Token::HEX;
      case 'o': case 'O':
        nextChar();
        lexOctNumber();
        return Token::OCT;
      case 'b': case 'B':
        nextChar();
        lexBinNumber();
        return Token::BIN;
      case 'e': case 'E':
        nextChar();
        lexExponent();
        return Token::FLOAT;
      // A zero without a radix letter goes on as a decimal number, so `007` is a single INT.
      default:
        break;
    }
  } else if (start == '.') {
    lexDotNumber();
    return Token::FLOAT;
  }
  while (isAsciiDigit(lookahead_) || lookahead_ == '_') nextChar();
  if (lookahead_ == 'e' || lookahead_ == 'E') {
    nextChar();
    lexExponent();
    return Token::FLOAT;
  }
  if (lookahead_ == '.') {
    // The dot has to be consumed to see what follows it; it belongs to the number only if that is
    // a digit.
    nextChar();
    if (lookahead_ == '_') lexError("invalidSeparatorPosition", {});
    if (isAsciiDigit(lookahead_)) {
      lexDotNumber();
      return Token::FLOAT;
    }
    backup(1);  // 1.foo: the dot starts the next token
    return Token::INT;
  }
  return Token::INT;
}

// Reads the digits behind `0x`, `0o` or `0b`. The first must be a real digit, so `0x_1` is
// refused, while later underscores are taken as separators, as in `0xFF_FF`.
void Lexer::lexRadixDigits(bool (*isDigit)(int32_t), const char16_t* suggestion) {
  if (lookahead_ == '_') lexError("invalidSeparatorPosition", {});
  if (!isDigit(lookahead_)) unexpectedChar(lookahead_, suggestion);
  while (isDigit(lookahead_) || lookahead_ == '_') nextChar();
}

void Lexer::lexHexNumber() { lexRadixDigits(isHexDigit, u"hexadecimal number"); }
void Lexer::lexOctNumber() { lexRadixDigits(isOctDigit, u"octal number"); }
void Lexer::lexBinNumber() { lexRadixDigits(isBinDigit, u"binary number"); }

// The dot is consumed by now, and both callers have seen an ASCII digit behind it. An exponent may
// follow the fraction.
void Lexer::lexDotNumber() {
  if (lookahead_ == '_') lexError("invalidSeparatorPosition", {});
  while (isAsciiDigit(lookahead_) || lookahead_ == '_') nextChar();
  if (lookahead_ == 'e' || lookahead_ == 'E') {
    nextChar();
    lexExponent();
  }
}

// Once the `e` is consumed there is no way back: `1e` without a digit is an error, not an INT
// followed by a name.
void Lexer::lexExponent() {
  if (lookahead_ == '+' || lookahead_ == '-') nextChar();
  if (lookahead_ == '_') lexError("invalidSeparatorPosition", {});
  if (!isAsciiDigit(lookahead_)) unexpectedChar(lookahead_, u"number");
  while (isAsciiDigit(lookahead_) || lookahead_ == '_') nextChar();
}

Token Lexer::lexSlash() {
  if (lookahead_ == '*') {
    nextChar();
    lexBlockComment();
    return Token::BLOCK_COMMENT;
  }
  if (lookahead_ == '/') {
    nextChar();
    // A third slash makes a doc comment, and so do four or more. The line break is left unread, so
    // it counts in skippedNewlines_ of the next token.
    Token kind = lookahead_ == '/' ? Token::DOC_COMMENT : Token::LINE_COMMENT;
    skipToLineEnd();
    return kind;
  }
  return Token::DIV;
}

void Lexer::lexBlockComment() {
  // Block comments do not nest: the first "*/" closes.
  while (true) {
    if (lookahead_ < 0) unexpectedEndOfFile();
    int32_t last = nextChar();
    if (last == '*' && lookahead_ == '/') {
      nextChar();
      return;
    }
  }
}

void Lexer::lexShebang() {
  nextChar();  // the "!"
  skipToLineEnd();
}

void Lexer::skipToLineEnd() {
  int32_t end = cursor_;
#if defined(__SSE2__)
  // Comments are most of the standard library's text: look at eight code units at a time.
  const __m128i newline = _mm_set1_epi16(u'\n');
  const __m128i carriageReturn = _mm_set1_epi16(u'\r');
  // A load reads eight whole units, so it is done only while that many remain; the plain loop
  // below finishes the tail.
  while (end + 8 <= size_) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source_.data() + end));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(units, newline), _mm_cmpeq_epi16(units, carriageReturn));
    if (int mask = _mm_movemask_epi8(hit)) {
      // The mask has two bits for each unit, and its lowest set bit belongs to the first line
      // break. A hit in unit 3 sets bits 6 and 7, and 6 / 2 gives 3 again.
      advanceWithinLine(end + __builtin_ctz(static_cast<unsigned>(mask)) / 2);
      return;
    }
    end += 8;
  }
#endif
  while (end < size_ && source_[end] != u'\n' && source_[end] != u'\r') ++end;
  advanceWithinLine(end);
}

Token Lexer::lexStringStartPounds() {
  // nextDefault consumed the first pound sign. The total is kept in the scope, since the closing
  // delimiter and each escape must repeat it.
  int32_t pounds = 1;
  while (lookahead_ == '#') {
    nextChar();
    ++pounds;
  }
  if (lookahead_ == '"') {
    nextChar();
    return lexStringStart(pounds);
  }
  if (lookahead_ < 0) {
    // The span covers all the pound signs read, from the token's start.
    throw ParserError(util::ErrorMessages::create("unexpectedEndOfFile"),
                      Span(tokenStart_, cursor_ - tokenStart_));
  }
  unexpectedChar(lookahead_, u"\"");
}

Token Lexer::lexStringStart(int32_t pounds) {
  int32_t quotes = 1;
  if (lookahead_ == '"') {
    nextChar();
    if (lookahead_ == '"') {
      nextChar();
      quotes = 3;
    } else {
      backup(1);  // two quotes are the empty one-line string
    }
  }
  state_ = State::STRING;
  // Each literal gets its own scope, so one inside an interpolation leaves the outer literal's
  // counts untouched. openParens starts at 0 and stays there until an interpolation opens.
  interpolationStack_.push_back({quotes, pounds, 0});
  stringEndPending_ = false;
  return quotes == 3 ? Token::STRING_MULTI_START : Token::STRING_START;
}

// Reads text up to the closing quote or an escape and steps back in front of it, so that the
// part's text excludes it. With pounds, a quote or backslash counts only if that many pound signs
// follow directly; otherwise it is plain text.
void Lexer::lexString(int32_t pounds) {
  bool afterQuote = false;
  bool afterBackslash = false;
  int32_t poundCount = 0;
  // If the text ends first, no pending flag is set: the part is returned as read, and the next
  // call gives EOF.
  while (lookahead_ >= 0) {
    int32_t u = nextChar();
    switch (u) {
      case '"':
        if (pounds == 0) {
          backup(1);
          stringEndPending_ = true;
          return;
        }
        afterQuote = true;
        afterBackslash = false;
        poundCount = 0;
        break;
      case '#': {
        int32_t n = poundCount + 1;
        if (afterQuote && n == pounds) {
          // Steps back over the quote and its pounds. With pounds 2, `"##` reaches n = 2 on the
          // second sign and moves back 3 units, onto the quote.
          backup(pounds + 1);
          stringEndPending_ = true;
          return;
        }
        if (afterBackslash && n == pounds) {
          backup(pounds + 1);
          escapePending_ = true;
          return;
        }
        poundCount = n;
        break;
      }
      case '\\':
        if (pounds == 0) {
          backup(1);
          escapePending_ = true;
          return;
        }
        afterBackslash = true;
        afterQuote = false;
        poundCount = 0;
        break;
      case '\n':
      case '\r': {
        // The message shows the delimiter that was expected, such as `"##` for a literal opened
        // with two pounds.
        std::u16string delimiter(1, u'"');
        delimiter.append(pounds, u'#');
        throw ParserError(util::ErrorMessages::create("missingDelimiter", {delimiter}),
                          Span(cursor_ - 1, 1));
      }
      default:
        afterQuote = false;
        afterBackslash = false;
        poundCount = 0;
        break;
    }
  }
}

// Like lexString, but it closes on three quotes and stops in front of a line break, which
// nextString returns as a token of its own. A single quote or a pair is ordinary text.
void Lexer::lexMultiString(int32_t pounds) {
  int32_t quoteCount = 0;
  bool afterBackslash = false;
  int32_t poundCount = 0;
  while (lookahead_ >= 0 && lookahead_ != '\n' && lookahead_ != '\r') {
    int32_t u = nextChar();
    switch (u) {
      case '"':
        // Quotes are consecutive only without a pound sign between them: `""#"` holds no
        // closing delimiter, and after `"""#` a quote starts a run of its own.
        quoteCount = poundCount > 0 ? 1 : quoteCount + 1;
        if (quoteCount == 3 && pounds == 0) {
          backup(3);
          stringEndPending_ = true;
          return;
        }
        afterBackslash = false;
        poundCount = 0;
        break;
      case '#': {
        int32_t n = poundCount + 1;
        if (quoteCount == 3 && n == pounds) {
          // Three quotes and the pounds are given back, 4 units for `"""#`, and lexStringEnd reads
          // them again as the STRING_END token.
          backup(pounds + 3);
          stringEndPending_ = true;
          return;
        }
        if (afterBackslash && n == pounds) {
          backup(pounds + 1);
          escapePending_ = true;
          return;
        }
        poundCount = n;
        break;
      }
      case '\\':
        if (pounds == 0) {
          backup(1);
          escapePending_ = true;
          return;
        }
        afterBackslash = true;
        quoteCount = 0;
        poundCount = 0;
        break;
      default:
        quoteCount = 0;
        afterBackslash = false;
        poundCount = 0;
        break;
    }
  }
}

void Lexer::lexStringEnd() {
  const InterpolationScope& top = interpolationStack_.back();
  // The cursor stands on the first closing quote, so this reads the whole delimiter, for example 3
  // + 2 = 5 units. The pop must come after the loop, which still reads `top`.
  for (int32_t i = 0; i < top.quotes + top.pounds; ++i) nextChar();
  stringEndPending_ = false;
  interpolationStack_.pop_back();
  // A literal opens only from code, either outside all literals or in an interpolation, so code
  // follows its end, with any outer scope on top of the stack again.
  state_ = State::DEFAULT;
}

Token Lexer::lexEscape() {
  if (lookahead_ < 0) unexpectedEndOfFile();
  int32_t u = nextChar();
  switch (u) {
    case 'n': return Token::STRING_ESCAPE_NEWLINE;
    case 'r': return Token::STRING_ESCAPE_RETURN;
    case 't': return Token::STRING_ESCAPE_TAB;
    case '"': return Token::STRING_ESCAPE_QUOTE;
    case '\\': return Token::STRING_ESCAPE_BACKSLASH;
    case 'u':
      lexUnicodeEscape();
      return Token::STRING_ESCAPE_UNICODE;
    case '(':
      // Counts the interpolation's own parenthesis, taking openParens from 0 to 1. Without it the
      // closing `)` would not be told apart by nextDefault.
      ++interpolationStack_.back().openParens;
      state_ = State::DEFAULT;
      return Token::INTERPOLATION_START;
    case '\n':
      return Token::STRING_ESCAPE_CONTINUATION;
    case '\r':
      if (lookahead_ == '\n') nextChar();
      return Token::STRING_ESCAPE_CONTINUATION;
    case ' ':
    case '\t': {
      // Blanks behind the backslash are skipped to see whether a line break follows. If so, the
      // message speaks of whitespace in a line continuation; if not, it reports an invalid escape
      // made of the backslash and the first blank.
      int32_t s = cursor_;
      while (lookahead_ == ' ' || lookahead_ == '\t') nextChar();
      int32_t w = nextChar();
      if (w == '\n' || w == '\r') {
        throw ParserError(
            util::ErrorMessages::create("invalidLineContinuationEscapeSequenceWhitespace"),
            Span(s - 2, cursor_ - s + 2));
      }
      std::u16string sequence = u"\\";
      sequence.push_back(static_cast<char16_t>(u));
      throw ParserError(
          util::ErrorMessages::create("invalidCharacterEscapeSequence", {sequence, u"\\"}),
          Span(s - 2, 2));
    }
    default: {
      std::u16string sequence = u"\\" + unitText(u, lookahead_);
      throw ParserError(
          util::ErrorMessages::create("invalidCharacterEscapeSequence", {sequence, u"\\"}),
          Span(cursor_ - 2, 2));
    }
  }
}

// Only the form is checked: braces around letters and digits, which need not be hexadecimal, nor
// is their number limited.
void Lexer::lexUnicodeEscape() {
  if (lookahead_ != '{') unexpectedChar(lookahead_, u"{");
  nextChar();
  while (isLetterOrDigit(lookahead_)) nextChar();
  if (lookahead_ == '}') {
    nextChar();
    return;
  }
  // The token began at the backslash, so the message shows the whole escape as far as it was read.
  std::u16string sofar(text());
  throw ParserError(util::ErrorMessages::create("unterminatedUnicodeEscapeSequence", {sofar}),
                    Span(tokenStart_, cursor_ - tokenStart_));
}

// ---- names ------------------------------------------------------------------------------------

Token Lexer::getKeywordOrIdentifier(std::u16string_view text) {
  size_t length = text.size();
  // front() and back() need at least one unit, so the empty text has to leave here.
  if (length == 0 || length > kLongestKeyword) return Token::IDENTIFIER;
  char16_t first = text.front();
  char16_t last = text.back();
  if (first >= 128 || last >= 128) return Token::IDENTIFIER;
  uint8_t entry = kKeywordSlots.index[keywordSlot(first, last, length)];
  if (entry == 0) return Token::IDENTIFIER;
  const Keyword& keyword = kKeywords[entry - 1];
  // Other names can fall into a keyword's slot, so a hit proves nothing yet. Equal lengths also
  // keep the loop below within both texts.
  if (keyword.text.size() != length) return Token::IDENTIFIER;
  // Unit by unit: the words are short, and only equality matters.
  const char16_t* word = keyword.text.data();
  // Compares the inner units only; the ends are compared in the return. For `_` the bound is 0 and
  // the loop does not run.
  for (size_t i = 1; i < length - 1; ++i) {
    if (word[i] != text[i]) return Token::IDENTIFIER;
  }
  return word[0] == first && word[length - 1] == last ? keyword.token : Token::IDENTIFIER;
}

bool Lexer::isRegularIdentifier(std::u16string_view name) {
  if (name.empty()) return false;
  // A keyword would read back as its own token and not as a name, so it needs backquotes.
  if (getKeywordOrIdentifier(name) != Token::IDENTIFIER) return false;
  if (!isIdentifierStart(name[0])) return false;
  for (size_t i = 1; i < name.size(); ++i) {
    if (!isIdentifierPart(name[i])) return false;
  }
  return true;
}

// The empty name passes, as lexQuotedIdentifier accepts an empty pair of backquotes.
bool Lexer::isQuotableIdentifier(std::u16string_view name) {
  for (char16_t c : name) {
    if (c == u'`' || c == u'\n' || c == u'\r') return false;
  }
  return true;
}

std::u16string Lexer::maybeQuoteIdentifier(std::u16string_view name) {
  if (isRegularIdentifier(name)) return std::u16string(name);
  if (!isQuotableIdentifier(name)) {
    throw std::invalid_argument(
        "Name cannot be written as an identifier: it contains a backquote or a line break.");
  }
  std::u16string quoted;
  quoted.reserve(name.size() + 2);
  quoted.push_back(u'`');
  quoted.append(name);
  quoted.push_back(u'`');
  return quoted;
}

std::u16string Lexer::displayIdentifier(std::u16string_view name) {
  // Asking first keeps maybeQuoteIdentifier from throwing.
  return isQuotableIdentifier(name) ? maybeQuoteIdentifier(name) : std::u16string(name);
}

}  // namespace vyl::parser
