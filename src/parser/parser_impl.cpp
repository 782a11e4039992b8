// The parser's token stream (one token of lookahead, one of pushback), its error builders and
// the entry points.
#include "parser/parser_impl.h"

#include <algorithm>

#include "parser/parser.h"
#include "parser/syntax/syntax_tree.h"

namespace vyl::parser {

using namespace syntax;

namespace {

// Feeds the grammar with tokens and turns finished parses into trees. An entry point builds a
// ParserImpl, whose constructor reads the first token, runs one root rule and moves the arena into
// the SyntaxTree. Between them next(), backtrack() and expect() keep lookahead_ and spanLookahead_
// in step with the stored tokens, and the grammar rules read only these. This helper sizes the
// first arena block at two bytes per source unit, held between 4 KiB and 4 MiB: 10,000 units give
// 20,000 bytes, 100 units give 4,096.
size_t firstBlockSize(std::u16string_view source) {
  return std::clamp<size_t>(source.size() * 2, 4 * 1024, 4 * 1024 * 1024);
}

}  // namespace

std::string ParserImpl::FullToken::toString() const {
  return "FullToken[token=" + std::string(tokenName(token)) + ", span=" + span.toString() +
         ", newLinesBetween=" + std::to_string(newLinesBetween) + "]";
}

// Start of the header, found by testing the parts in source order; empty when the declaration has
// none of them.
std::optional<Span> ParserImpl::MemberHeader::span() const {
  if (docComment) return docComment->span();
  if (!annotations.empty()) return annotations.front()->span();
  if (!modifiers.empty()) return modifiers.front()->span();
  return std::nullopt;
}

ParserImpl::ParserImpl(std::u16string_view source)
    : source_(source),
      arena_(std::make_unique<Arena>(firstBlockSize(source))),
      lexer_(source),
      prev_{Token::SOF, Span(0, 0), 0} {
  stack_.reserve(256);
  lookaheadToken_ = forceNext();
  lookahead_ = lookaheadToken_.token;
  spanLookahead_ = lookaheadToken_.span;
}

// Drops semicolons and comments but remembers them: the flag records a semicolon, and the newlines
// before each skipped token are added up, so a line break next to a comment still counts between
// the two real tokens.
ParserImpl::FullToken ParserImpl::forceNext() {
  Token token = lexer_.next();
  precededBySemicolon_ = false;
  int32_t newLines = lexer_.skippedNewlines();
  while (token == Token::SEMICOLON || token == Token::LINE_COMMENT || token == Token::BLOCK_COMMENT) {
    if (token == Token::SEMICOLON) precededBySemicolon_ = true;
    token = lexer_.next();
    newLines += lexer_.skippedNewlines();
  }
  return FullToken{token, lexer_.span(), newLines};
}

// As forceNext(), but comments are returned as tokens rather than skipped.
ParserImpl::FullToken ParserImpl::forceNextComment() {
  Token token = lexer_.next();
  precededBySemicolon_ = false;
  while (token == Token::SEMICOLON) {
    precededBySemicolon_ = true;
    token = lexer_.next();
  }
  return FullToken{token, lexer_.span(), lexer_.skippedNewlines()};
}

// After backtrack() this hands out prev_ a second time and restores the lookahead from
// lookaheadToken_, without reading from the lexer.
ParserImpl::FullToken ParserImpl::next() {
  if (backtracking_) {
    backtracking_ = false;
    lookahead_ = lookaheadToken_.token;
    spanLookahead_ = lookaheadToken_.span;
    return prev_;
  }
  prev_ = lookaheadToken_;
  lookaheadToken_ = forceNext();
  lookahead_ = lookaheadToken_.token;
  spanLookahead_ = lookaheadToken_.span;
  return prev_;
}

// Makes the last consumed token the lookahead again. It goes back one token only, as prev_ is the
// sole token kept; lookaheadToken_ is left alone so that next() can return to it.
void ParserImpl::backtrack() {
  lookahead_ = prev_.token;
  spanLookahead_ = prev_.span;
  backtracking_ = true;
}

void ParserImpl::nextComment() {
  prev_ = lookaheadToken_;
  lookaheadToken_ = forceNextComment();
  lookahead_ = lookaheadToken_.token;
  spanLookahead_ = lookaheadToken_.span;
}

std::u16string_view ParserImpl::lookaheadText() const {
  // While a token is pushed back, the current lookahead is prev_, not lookaheadToken_.
  return backtracking_ ? prev_.text(lexer_) : lookaheadToken_.text(lexer_);
}

ParserImpl::FullToken ParserImpl::expect(Token type, std::string_view errorKey,
                                         std::initializer_list<std::u16string_view> args) {
  if (lookahead_ == type) [[likely]] return next();
  unexpectedLookahead(errorKey, args);
}

void ParserImpl::unexpectedLookahead(std::string_view errorKey,
                                     std::initializer_list<std::u16string_view> args) const {
  // When the offending token is on a later line, the error points just after the previous token,
  // where the missing one belongs.
  Span span = (lookahead_ == Token::EOF_ || lookaheadToken_.newLinesBetween >= 1) ? afterPrev()
                                                                                 : spanLookahead_;
  // Keys with this prefix take the found text as their first argument. For "unexpectedToken2" with
  // `,` and `)`, the message gets three: the found text, then those two.
  if (errorKey.starts_with("unexpectedToken")) {
    std::vector<std::u16string_view> all;
    all.reserve(args.size() + 1);
    all.push_back(lookahead_ == Token::EOF_ ? std::u16string_view(u"EOF") : lookaheadText());
    all.insert(all.end(), args.begin(), args.end());
    throw ParserError(util::ErrorMessages::create(errorKey, all), span);
  }
  throw ParserError(util::ErrorMessages::create(errorKey, args), span);
}

ParserError ParserImpl::parserError(std::string_view errorKey,
                                    std::initializer_list<std::u16string_view> args) const {
  return ParserError(util::ErrorMessages::create(errorKey, args), spanLookahead_);
}

void ParserImpl::nestingTooDeep() const {
  throw ParserError(util::nestingTooDeepMessage(kMaxNestingDepth), spanLookahead_);
}

// Moves the slots above `mark` into the arena in push order, so they outlive the stack. With mark
// 3 and five entries, two slots are copied and the stack shrinks to 3. An empty list allocates
// nothing.
std::span<Node*> ParserImpl::takeList(size_t mark) {
  // Most lists hold a few slots (a declaration's header and parts, an identifier's one
  // name), so they are copied in a loop rather than through a call of memcpy.
  Node** from = stack_.data() + mark;
  size_t count = stack_.size() - mark;
  if (count == 0) return {};
  auto* slots = static_cast<Node**>(arena_->allocate(count * sizeof(Node*), alignof(Node*)));
  for (size_t i = 0; i < count; ++i) slots[i] = from[i];
  stack_.resize(mark);
  return {slots, count};
}

void ParserImpl::pushHeader(const MemberHeader& header) {
  // Pushed even when null, so the doc comment always has the first slot.
  push(header.docComment);
  for (Node* annotation : header.annotations) push(annotation);
  for (Node* modifier : header.modifiers) push(modifier);
}

syntax::Expr* ParserImpl::parseExpressionInput() {
  Expr* expr = parseExpr();
  // Rejects text left over after a complete expression, such as the `b` in `a b`.
  expect(Token::EOF_, "unexpectedToken", {u"end of file"});
  return expr;
}

// ---- entry points -----------------------------------------------------------------------------

SyntaxTree<Module> Parser::parseModule(std::u16string_view source) {
  ParserImpl impl(source);
  Module* root = impl.parseModule();
  // The tree takes over the arena that holds the nodes, so `root` stays valid once `impl` is gone.
  return SyntaxTree<Module>(impl.releaseArena(), root, source);
}

SyntaxTree<Expr> Parser::parseExpressionInput(std::u16string_view source) {
  ParserImpl impl(source);
  Expr* root = impl.parseExpressionInput();
  return SyntaxTree<Expr>(impl.releaseArena(), root, source);
}

SyntaxTree<ReplInput> Parser::parseReplInput(std::u16string_view source) {
  ParserImpl impl(source);
  ReplInput* root = impl.parseReplInput();
  return SyntaxTree<ReplInput>(impl.releaseArena(), root, source);
}

}  // namespace vyl::parser
