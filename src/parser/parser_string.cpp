// The string grammar: one-line, multi-line (layout checks, indentation removal) and constant
// strings, and the decoding of escapes.
#include "parser/parser_impl.h"

namespace vyl::parser {

using namespace syntax;

namespace {

// Only spaces and tabs count as indentation.
bool isStringBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Must give a text for each token isSimpleEscape accepts. The empty default would make a forgotten
// one vanish from the string, because appendDecoded ignores empty text.
std::u16string_view simpleEscapeText(Token token) {
  switch (token) {
    case Token::STRING_ESCAPE_NEWLINE: return u"\n";
    case Token::STRING_ESCAPE_TAB: return u"\t";
    case Token::STRING_ESCAPE_RETURN: return u"\r";
    case Token::STRING_ESCAPE_QUOTE: return u"\"";
    case Token::STRING_ESCAPE_BACKSLASH: return u"\\";
    default: return u"";
  }
}

bool isSimpleEscape(Token token) {
  switch (token) {
    case Token::STRING_ESCAPE_NEWLINE: case Token::STRING_ESCAPE_TAB:
    case Token::STRING_ESCAPE_RETURN: case Token::STRING_ESCAPE_QUOTE:
    case Token::STRING_ESCAPE_BACKSLASH:
      return true;
    default:
      return false;
  }
}

// Returns -1 for a character that is no hex digit; parseUnicodeEscape tests for a negative result.
int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

// ---- text runs --------------------------------------------------------------------------------

void ParserImpl::TextBuilder::appendSource(Span span) {
  // An empty span adds nothing and must not count as a gap, which would force a needless copy.
  if (span.length == 0) return;
  if (!inScratch_) {
    if (sourceLength_ == 0) {
      sourceStart_ = span.charIndex;
      sourceLength_ = span.length;
      return;
    }
    // A run at 10 with length 5 is extended by a span starting at 15. One starting at 17 leaves a
    // gap, so the run moves to scratch storage.
    if (sourceStart_ + sourceLength_ == span.charIndex) {  // still one piece of the source
      sourceLength_ += span.length;
      return;
    }
    materialize();
  }
  parser_.scratch_.append(parser_.source_.substr(span.charIndex, span.length));
}

void ParserImpl::TextBuilder::appendDecoded(std::u16string_view text) {
  if (text.empty()) return;
  // Decoded text differs from its spelling in the source, so the run can no longer be a plain
  // view.
  if (!inScratch_) materialize();
  parser_.scratch_.append(text);
}

// Carries over what the run held so far, which is nothing when it begins with an escape. scratch_
// is shared by all builders of the parser, so each one works only above its own scratchMark_.
void ParserImpl::TextBuilder::materialize() {
  parser_.scratch_.resize(scratchMark_);
  parser_.scratch_.append(parser_.source_.substr(sourceStart_, sourceLength_));
  inScratch_ = true;
}

bool ParserImpl::TextBuilder::empty() const {
  return inScratch_ ? parser_.scratch_.size() == scratchMark_ : sourceLength_ == 0;
}

std::u16string_view ParserImpl::TextBuilder::finish() {
  std::u16string_view text;
  if (inScratch_) {
    // Copied because scratch_ is cut back on the next line and reused by later runs. The other
    // branch needs no copy, as the source text itself holds the characters.
    text = parser_.arena_->copyText(
        std::u16string_view(parser_.scratch_).substr(scratchMark_));
    parser_.scratch_.resize(scratchMark_);
    inScratch_ = false;
  } else {
    text = parser_.source_.substr(sourceStart_, sourceLength_);
  }
  sourceStart_ = 0;
  sourceLength_ = 0;
  return text;
}

// ---- escapes ----------------------------------------------------------------------------------

std::u16string ParserImpl::parseUnicodeEscape(const FullToken& token) const {
  std::u16string_view text = token.text(lexer_);
  size_t brace = text.find(u'{', 2);
  bool ok = brace != std::u16string_view::npos && brace + 1 < text.size();
  uint32_t value = 0;
  if (ok) {
    std::u16string_view digits = text.substr(brace + 1, text.size() - brace - 2);
    ok = !digits.empty();
    for (char16_t c : digits) {
      int d = hexValue(c);
      if (d < 0) { ok = false; break; }
      value = value * 16 + static_cast<uint32_t>(d);
      if (value > 0x10FFFF) { ok = false; break; }  // also keeps the sum within 32 bits
    }
  }
  if (!ok) {
    std::u16string_view prefix = text.substr(0, brace == std::u16string_view::npos ? 2 : brace);
    throw ParserError(util::ErrorMessages::create("invalidUnicodeEscapeSequence", {text, prefix}),
                      token.span);
  }
  std::u16string out;
  // Values above FFFF become a surrogate pair. 1F600 less 10000 is F600; its upper bits give 3D
  // and its lower ten bits 200, hence D83D and DE00.
  if (value >= 0x10000) {
    value -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(value));  // D800 to DFFF stay lone surrogates
  }
  return out;
}

// The closing delimiter mirrors the opening one, so #" is reported as a missing "#.
void ParserImpl::missingStringDelimiter(const FullToken& open) const {
  std::u16string_view text = open.text(lexer_);
  std::u16string reversed(text.rbegin(), text.rend());
  throw parserError("missingDelimiter", {reversed});
}

// The expression may itself contain string literals, which re-enter these functions. That is why
// stack_, scratch_ and temps_ are used through marks instead of being cleared.
StringPart::StringInterpolation* ParserImpl::parseInterpolation() {
  FullToken start = next();
  Expr* expr = parseExpr(u")");
  FullToken close = expect(Token::RPAREN, "unexpectedToken", {u")"});
  return make<StringPart::StringInterpolation>(expr, start.span.endWith(close.span));
}

// ---- one-line literals and constants ------------------------------------------------------------

Expr* ParserImpl::parseSingleLineStringLiteralExpr() {
  // Text and escapes join into one StringChars until an interpolation or the end cuts the run. The
  // string "a\tb\(x)c" gives three parts: a, tab and b together, the interpolation, then c. Empty
  // runs are not pushed, so an empty literal has no parts.
  FullToken open = next();
  size_t m = mark();
  TextBuilder builder(*this);
  Span runStart = spanLookahead_;
  Span runEnd = open.span;
  while (lookahead_ != Token::STRING_END) {
    switch (lookahead_) {
      case Token::STRING_PART: {
        FullToken t = next();
        builder.appendSource(t.span);
        runEnd = t.span;
        break;
      }
      case Token::STRING_ESCAPE_UNICODE: {
        FullToken t = next();
        builder.appendDecoded(parseUnicodeEscape(t));
        runEnd = t.span;
        break;
      }
      case Token::STRING_ESCAPE_CONTINUATION:
        throw parserError("invalidLineContinuationEscapeSequence");
      case Token::INTERPOLATION_START: {
        // The text before the interpolation goes first, to keep the parts in source order.
        if (!builder.empty()) {
          push(make<StringPart::StringChars>(builder.finish(), runStart.endWith(runEnd)));
        }
        auto* interpolation = parseInterpolation();
        push(interpolation);
        // Read after the interpolation is parsed, when the lookahead is the first token behind its
        // closing parenthesis.
        runStart = spanLookahead_;
        runEnd = prev_.span;
        break;
      }
      case Token::EOF_:
        // Does not return, so control cannot fall through into the default case.
        missingStringDelimiter(open);
      default:
        if (isSimpleEscape(lookahead_)) {
          FullToken t = next();
          builder.appendDecoded(simpleEscapeText(t.token));
          runEnd = t.span;
          break;
        }
        // The lexer delivers nothing else inside a string; report it rather than loop.
        throw parserError("unexpectedToken", {lookaheadText(), u"\""});
    }
  }
  if (!builder.empty()) {
    push(make<StringPart::StringChars>(builder.finish(), runStart.endWith(runEnd)));
  }
  FullToken close = next();
  return make<Expr::SingleLineStringLiteralExpr>(takeList(m), open.span, close.span,
                                                 open.span.endWith(close.span));
}

StringConstant* ParserImpl::parseStringConstant() {
  // The whole constant becomes a single text, so interpolations are refused. Without escapes that
  // text stays a view of the source.
  Span start = spanLookahead_;
  FullToken open = expect(Token::STRING_START, "unexpectedToken", {u"\""});
  TextBuilder builder(*this);
  while (lookahead_ != Token::STRING_END) {
    switch (lookahead_) {
      case Token::STRING_PART:
        builder.appendSource(next().span);
        break;
      case Token::STRING_ESCAPE_UNICODE:
        builder.appendDecoded(parseUnicodeEscape(next()));
        break;
      case Token::INTERPOLATION_START:
        throw parserError("interpolationInConstant");
      case Token::STRING_ESCAPE_CONTINUATION:
        throw parserError("invalidLineContinuationEscapeSequence");
      case Token::EOF_:
        missingStringDelimiter(open);
      default:
        if (isSimpleEscape(lookahead_)) {
          builder.appendDecoded(simpleEscapeText(next().token));
          break;
        }
        throw parserError("unexpectedToken", {lookaheadText(), u"\""});
    }
  }
  FullToken close = next();
  return make<StringConstant>(builder.finish(), start.endWith(close.span));
}

// ---- multi-line literals ------------------------------------------------------------------------

Expr* ParserImpl::parseMultiLineStringLiteralExpr() {
  FullToken open = next();
  // Items are collected first and rendered later, because the indentation to strip is known only
  // from the last line. A multi-line string inside an interpolation puts its items above this mark
  // and removes them before returning, so the items of this literal stay contiguous.
  size_t itemsMark = temps_.size();
  while (lookahead_ != Token::STRING_END) {
    switch (lookahead_) {
      case Token::STRING_PART: {
        FullToken t = next();
        // The empty run the lexer leaves in front of the closing delimiter is no content: the
        // layout rules look at what stands before the delimiter on its line.
        if (t.span.length > 0 || lookahead_ != Token::STRING_END) temps_.push_back(TempNode{t, nullptr});
        break;
      }
      case Token::STRING_NEWLINE:
      case Token::STRING_ESCAPE_UNICODE:
      case Token::STRING_ESCAPE_CONTINUATION:
        temps_.push_back(TempNode{next(), nullptr});
        break;
      case Token::INTERPOLATION_START: {
        auto* interpolation = parseInterpolation();
        temps_.push_back(TempNode{std::nullopt, interpolation});
        break;
      }
      case Token::EOF_:
        missingStringDelimiter(open);
      default:
        if (isSimpleEscape(lookahead_)) {
          temps_.push_back(TempNode{next(), nullptr});
          break;
        }
        throw parserError("unexpectedToken", {lookaheadText(), u"\"\"\""});
    }
  }
  FullToken close = next();
  Span span = open.span.endWith(close.span);
  size_t m = mark();
  validateMultiLineString(itemsMark, span);
  temps_.resize(itemsMark);
  return make<Expr::MultiLineStringLiteralExpr>(takeList(m), open.span, close.span, span);
}

// Content must start on the line after the opening delimiter, so the first item has to be a line
// break. If that is the only item, the literal gets one empty StringChars.
void ParserImpl::validateMultiLineString(size_t itemsMark, Span span) {
  size_t count = temps_.size() - itemsMark;
  if (count == 0) {
    throw ParserError(util::ErrorMessages::create("stringContentMustBeginOnNewLine"), span);
  }
  const TempNode& first = temps_[itemsMark];
  if (!first.token || first.token->token != Token::STRING_NEWLINE) {
    throw ParserError(util::ErrorMessages::create("stringContentMustBeginOnNewLine"), first.span());
  }
  if (count == 1) {
    push(make<StringPart::StringChars>(std::u16string_view(), first.span()));
    return;
  }
  renderString(itemsMark, getCommonIndent(itemsMark, span));
}

// Gives the text if it consists of blanks alone, and nothing for other tokens or an interpolation.
std::optional<std::u16string_view> ParserImpl::getTrailingIndent(const TempNode& item) const {
  if (!item.token || item.token->token != Token::STRING_PART) return std::nullopt;
  std::u16string_view text = item.token->text(lexer_);
  for (char16_t c : text) {
    if (!isStringBlank(c)) return std::nullopt;
  }
  return text;
}

// The blanks before the closing delimiter set the indentation for all lines. Items of line break,
// "    hi", line break and four spaces give four spaces; a line break as the last item means the
// delimiter stands at the line's start and nothing is stripped. Anything else before the delimiter
// is an error.
std::u16string_view ParserImpl::getCommonIndent(size_t itemsMark, Span span) const {
  size_t count = temps_.size() - itemsMark;
  const TempNode& last = temps_.back();
  if (last.token && last.token->token == Token::STRING_NEWLINE) return {};
  if (!last.token) {
    throw ParserError(util::ErrorMessages::create("closingStringDelimiterMustBeginOnNewLine"),
                      last.span());
  }
  if (count >= 2) {
    const TempNode& beforeLast = temps_[temps_.size() - 2];
    if (beforeLast.token && beforeLast.token->token == Token::STRING_NEWLINE) {
      if (auto indent = getTrailingIndent(last)) return *indent;
    }
  }
  throw ParserError(util::ErrorMessages::create("closingStringDelimiterMustBeginOnNewLine"), span);
}

size_t ParserImpl::getLeadingIndentCount(std::u16string_view text) {
  size_t n = 0;
  while (n < text.size() && isStringBlank(text[n])) ++n;
  return n;
}

void ParserImpl::renderString(size_t itemsMark, std::u16string_view commonIndent) {
  size_t count = temps_.size() - itemsMark;
  const TempNode& last = temps_.back();
  // Leaves out the final line break and, if present, the closing indentation after it; the loop
  // starts at 1 to skip the opening line break. With the four items line break, "    hi", line
  // break, "    " end is 2, and only "hi" is rendered. The caller ensures at least two items, so
  // the subtraction cannot wrap.
  size_t end = (last.token && last.token->token == Token::STRING_NEWLINE) ? count - 1 : count - 2;
  TextBuilder builder(*this);
  bool hasRunStart = false;
  Span runStart;
  Span runEnd;
  bool lineStart = true;
  for (size_t i = 1; i < end; ++i) {
    const TempNode item = temps_[itemsMark + i];
    if (!item.token) {
      if (!builder.empty()) {
        push(make<StringPart::StringChars>(builder.finish(), runStart.endWith(runEnd)));
      }
      hasRunStart = false;  // the next run starts after the interpolation
      push(item.node);
      continue;
    }
    const FullToken& t = *item.token;
    if (!hasRunStart) {
      runStart = t.span;
      hasRunStart = true;
    }
    runEnd = t.span;
    switch (t.token) {
      case Token::STRING_NEWLINE:
        // Other line endings, such as a carriage return with a line feed, are turned into one line
        // feed.
        if (t.span.length == 1 && source_[t.span.charIndex] == u'\n') {
          builder.appendSource(t.span);  // a plain line feed is its own text
        } else {
          builder.appendDecoded(u"\n");
        }
        lineStart = true;
        break;
      case Token::STRING_ESCAPE_CONTINUATION:
        // Adds no text, but the line that follows still has its indentation checked and removed.
        lineStart = true;
        break;
      case Token::STRING_PART: {
        if (lineStart) {
          std::u16string_view text = t.text(lexer_);
          // The blanks must match exactly: a tab does not stand for spaces, and a line shorter
          // than the indentation fails too. With four spaces expected, "  hi" is reported at "hi",
          // past its two blanks.
          if (text.substr(0, commonIndent.size()) != commonIndent) {
            auto blanks = static_cast<int32_t>(getLeadingIndentCount(text));
            throw ParserError(util::ErrorMessages::create("stringIndentationMustMatchLastLine"),
                              Span(t.span.charIndex + blanks, t.span.length - blanks));
          }
          auto indent = static_cast<int32_t>(commonIndent.size());
          // Skipping the indentation leaves a gap behind the previous line break, which sends the
          // run to scratch storage. With no indentation the lines can stay one view of the source.
          builder.appendSource(Span(t.span.charIndex + indent, t.span.length - indent));
        } else {
          builder.appendSource(t.span);
        }
        lineStart = false;
        break;
      }
      default:  // an escape
        // An escape opening a line has no blanks before it, so it cannot match a non-empty
        // indentation. An escaped tab does not count as one.
        if (lineStart && !commonIndent.empty()) {
          throw ParserError(util::ErrorMessages::create("stringIndentationMustMatchLastLine"),
                            t.span);
        }
        if (t.token == Token::STRING_ESCAPE_UNICODE) {
          builder.appendDecoded(parseUnicodeEscape(t));
        } else {
          builder.appendDecoded(simpleEscapeText(t.token));
        }
        lineStart = false;
        break;
    }
  }
  if (!builder.empty()) {
    push(make<StringPart::StringChars>(builder.finish(), runStart.endWith(runEnd)));
  }
}

}  // namespace vyl::parser
