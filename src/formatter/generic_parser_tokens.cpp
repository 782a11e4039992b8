// The lossless parser's token list: tokenizing, affixes, lookahead, expect and errors.
#include <stdexcept>

#include "formatter/generic_parser_impl.h"
#include "parser/lexer.h"
#include "parser/source_text.h"
#include "parser/util/error_messages.h"

namespace vyl::formatter {

using parser::Token;

namespace {

bool isAffixToken(Token token) {
  return token == Token::SEMICOLON || token == Token::LINE_COMMENT || token == Token::BLOCK_COMMENT;
}

}  // namespace

GenericParserError::GenericParserError(std::u16string message, FullSpan span)
    : message_(std::move(message)), span_(span),
      text_(parser::toUtf8(message_) + " at " + span_.toString()) {}

std::string GenericParserImpl::FullToken::toString() const {
  return "FullToken[token=" + std::string(parser::tokenName(token)) + ", span=" + span.toString() +
         ", newLinesBetween=" + std::to_string(newLinesBetween) + "]";
}

std::string GenericParserImpl::HeaderResult::toString() const {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  return std::string("HeaderResult[hasDocComment=") + flag(hasDocComment) + ", hasAnnotations=" +
         flag(hasAnnotations) + ", hasModifiers=" + flag(hasModifiers) + "]";
}

GenericTree GenericParser::parseModule(std::u16string_view source) {
  GenericTree tree;
  tree.arena = std::make_unique<NodeArena>();
  GenericParserImpl impl(source, *tree.arena);
  tree.root = impl.parseModule();
  return tree;
}

GenericParserImpl::GenericParserImpl(std::u16string_view source, NodeArena& arena)
    : source_(source), arena_(arena) {
  parser::Lexer lexer(source);
  tokens_.reserve(source.size() / 4 + 8);
  while (true) {
    Token token = lexer.next();
    int32_t start = lexer.tokenStart();
    FullSpan span{start, lexer.cursor() - start, lexer.tokenStartLine(), lexer.tokenStartColumn(),
                  lexer.line(), lexer.column()};
    tokens_.push_back(FullToken{token, span, lexer.skippedNewlines()});
    if (token == Token::EOF_) break;
  }
  currentKind_ = tokens_[0].token;
  currentSpan_ = tokens_[0].span;
}

GenericParserImpl::FullToken GenericParserImpl::next() {
  FullToken taken = tokens_[cursor_];
  // The EOF token is never passed: lookahead rules may ask for more tokens at the end.
  if (cursor_ + 1 < static_cast<int32_t>(tokens_.size())) ++cursor_;
  currentKind_ = tokens_[cursor_].token;
  currentSpan_ = tokens_[cursor_].span;
  return taken;
}

void GenericParserImpl::ff(Nodes& list) {
  while (isAffixToken(tokens_[cursor_].token)) {
    list.push_back(makeAffix(tokens_[cursor_]));
    ++cursor_;
  }
  currentKind_ = tokens_[cursor_].token;
  currentSpan_ = tokens_[cursor_].span;
}

void GenericParserImpl::ff() {
  while (isAffixToken(tokens_[cursor_].token)) ++cursor_;
  currentKind_ = tokens_[cursor_].token;
  currentSpan_ = tokens_[cursor_].span;
}

Token GenericParserImpl::lookahead() const {
  int32_t i = cursor_;
  while (isAffixToken(tokens_[i].token)) ++i;
  return tokens_[i].token;
}

bool GenericParserImpl::lookaheadAttached() const {
  // Only line breaks outside comments count, as for the evaluator's parser: a block comment that
  // spans lines between an operand and a `-` or `[` does not end the expression. A rule may have
  // collected some of the affixes already (those after `!!`, or after a type), so the walk goes
  // back over every affix since the last other token.
  int32_t i = cursor_;
  while (isAffixToken(tokens_[i].token)) ++i;
  for (; i > 0; --i) {
    if (tokens_[i].newLinesBetween != 0) return false;
    Token before = tokens_[i - 1].token;
    if (!isAffixToken(before)) break;
    if (before == Token::SEMICOLON) return false;
  }
  return true;
}

void GenericParserImpl::backtrackTo(int32_t index) {
  cursor_ = index;
  currentKind_ = tokens_[index].token;
  currentSpan_ = tokens_[index].span;
}

Node* GenericParserImpl::makeAffix(const FullToken& token) {
  switch (token.token) {
    case Token::SEMICOLON: return leaf(NodeType::SEMICOLON, token);
    case Token::LINE_COMMENT: return leaf(NodeType::LINE_COMMENT, token);
    case Token::BLOCK_COMMENT: return leaf(NodeType::BLOCK_COMMENT, token);
    case Token::SHEBANG: return leaf(NodeType::SHEBANG, token);
    default: throw std::logic_error("Unreacheable code");
  }
}

std::u16string_view GenericParserImpl::foundText() const {
  if (currentKind_ == Token::EOF_) return u"EOF";
  return tokenText(tokens_[cursor_]);
}

FullSpan GenericParserImpl::endOfPrevSpan() const {
  const FullSpan& p = prev().span;
  return FullSpan{p.charIndex + p.length - 1, 1, p.lineEnd, p.colEnd, p.lineEnd, p.colEnd};
}

GenericParserError GenericParserImpl::parserError(
    std::string_view key, std::initializer_list<std::u16string_view> args) const {
  return GenericParserError(parser::util::ErrorMessages::create(key, args), currentSpan_);
}

GenericParserImpl::FullToken GenericParserImpl::expect(
    Token kind, std::string_view key, std::initializer_list<std::u16string_view> args) {
  if (currentKind_ == kind) return next();
  FullSpan span = currentSpan_;
  if (currentKind_ == Token::EOF_ || tokens_[cursor_].newLinesBetween >= 1) span = endOfPrevSpan();
  std::u16string message;
  if (key.starts_with("unexpectedToken")) {
    std::vector<std::u16string_view> all;
    all.push_back(foundText());
    all.insert(all.end(), args.begin(), args.end());
    message = parser::util::ErrorMessages::create(key, std::span<const std::u16string_view>(all));
  } else {
    message = parser::util::ErrorMessages::create(key, args);
  }
  throw GenericParserError(std::move(message), span);
}

void GenericParserImpl::expect(Token kind, Nodes& list, std::string_view key,
                               std::initializer_list<std::u16string_view> args) {
  list.push_back(makeTerminal(expect(kind, key, args)));
}

void GenericParserImpl::enter() {
  if (++depth_ > kMaxNestingDepth) {
    throw GenericParserError(parser::util::nestingTooDeepMessage(kMaxNestingDepth), currentSpan_);
  }
}

bool GenericParserImpl::isImport() const {
  Token t = lookahead();
  return t == Token::IMPORT || t == Token::IMPORT_STAR;
}

bool GenericParserImpl::isModuleDecl() const {
  int32_t i = cursor_;
  while (true) {
    switch (tokens_[i].token) {
      case Token::ABSTRACT: case Token::CONST: case Token::EXTERNAL: case Token::FIXED:
      case Token::HIDDEN: case Token::LOCAL: case Token::OPEN: case Token::SEMICOLON:
      case Token::LINE_COMMENT: case Token::BLOCK_COMMENT:
        ++i;
        continue;
      case Token::MODULE: case Token::AMENDS: case Token::EXTENDS:
        return true;
      default:
        return false;
    }
  }
}

bool GenericParserImpl::isParameter() {
  if (currentKind_ == Token::UNDERSCORE) return true;
  if (currentKind_ != Token::IDENTIFIER) return false;
  int32_t saved = cursor_;
  struct Restore {
    GenericParserImpl* self;
    int32_t index;
    ~Restore() { self->backtrackTo(index); }
  } restore{this, saved};
  next();
  ff();
  switch (currentKind_) {
    case Token::ARROW: case Token::COMMA:
      return true;
    case Token::COLON: {
      // The type is parsed to find what follows it, and parsed again once the parameters are
      // read. A type can hold an object body with typed parameters of its own (in a constraint),
      // so without the kept answer every level of such a nesting would double the work of the
      // levels inside it. The answer depends only on the tokens from here and the nesting depth,
      // which decides where a too-deep nesting fails.
      uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(saved)) << 32 | static_cast<uint32_t>(depth_);
      if (auto known = parameterAnswers_.find(key); known != parameterAnswers_.end()) return known->second;
      next();
      ff();
      parseType(nullptr);
      ff();
      bool answer = currentKind_ == Token::ARROW || currentKind_ == Token::COMMA;
      parameterAnswers_.emplace(key, answer);
      return answer;
    }
    default:
      return false;
  }
}

bool GenericParserImpl::isFunctionLiteral() {
  struct Restore {
    GenericParserImpl* self;
    int32_t index;
    ~Restore() { self->backtrackTo(index); }
  } restore{this, cursor_};
  next();
  ff();
  FullToken first = next();
  ff();
  Token k = currentKind_;
  switch (first.token) {
    case Token::RPAREN:
      return k == Token::ARROW;
    case Token::UNDERSCORE:
      return true;
    case Token::IDENTIFIER:
      if (k == Token::COMMA || k == Token::COLON) return true;
      if (k == Token::RPAREN) {
        next();
        ff();
        return currentKind_ == Token::ARROW;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace vyl::formatter
