// The recursive-descent parser of one source text: token stream and grammar.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/lexer.h"
#include "parser/parser_error.h"
#include "parser/syntax/arena.h"
#include "parser/syntax/nodes.h"
#include "parser/util/error_messages.h"

namespace vyl::parser {

class ParserImpl {
 public:
  // How deeply expressions, object bodies, types and string interpolations may nest (a chain of
  // binary operators or member accesses counts one level per link). Real code stays far below;
  // the limit keeps the parser and every later tree walk within the thread's stack.
  static constexpr int kMaxNestingDepth = 1000;

  // One significant token.
  struct FullToken {
    Token token;
    Span span;
    int32_t newLinesBetween;

    std::u16string_view text(const Lexer& lexer) const {
      return lexer.textFor(span.charIndex, span.length);
    }
    bool operator==(const FullToken&) const = default;
    std::string toString() const;
  };

  // What may precede a declaration.
  struct MemberHeader {
    syntax::DocComment* docComment = nullptr;
    std::span<syntax::Node*> annotations;  // Annotation nodes
    std::span<syntax::Node*> modifiers;    // Modifier nodes

    bool isEmpty() const { return !docComment && annotations.empty() && modifiers.empty(); }
    // The span of the first present part, or none.
    std::optional<Span> span() const;
    Span modifierSpan(Span fallback) const { return modifiers.empty() ? fallback : modifiers.front()->span(); }
  };

  // A pending item of a multi-line string: a token, or a finished interpolation.
  struct TempNode {
    std::optional<FullToken> token;
    syntax::StringPart::StringInterpolation* node = nullptr;
    Span span() const { return token ? token->span : node->span(); }
  };

  // Reads the first token at once, so a lexical error there surfaces here.
  explicit ParserImpl(std::u16string_view source);

  syntax::Module* parseModule();
  syntax::Expr* parseExpressionInput();
  syntax::ReplInput* parseReplInput();

  std::unique_ptr<syntax::Arena> releaseArena() { return std::move(arena_); }

  // Token-stream state, read directly by the grammar.
  Token lookahead() const { return lookahead_; }
  Span spanLookahead() const { return spanLookahead_; }
  const FullToken& prev() const { return prev_; }
  const FullToken& lookaheadToken() const { return lookaheadToken_; }
  bool precededBySemicolon() const { return precededBySemicolon_; }

 private:
  using Node = syntax::Node;
  using Expr = syntax::Expr;
  using Type = syntax::Type;
  // An expectation text named in messages; null for none.
  using Expectation = const char16_t*;

  // ---- token stream (token_stream.cpp) ----
  FullToken next();
  FullToken expect(Token type, std::string_view errorKey,
                   std::initializer_list<std::u16string_view> args = {});
  // expect's failure, kept out of its path: the token stream's calls of expect nearly all pass.
  [[noreturn, gnu::cold, gnu::noinline]] void unexpectedLookahead(
      std::string_view errorKey, std::initializer_list<std::u16string_view> args) const;
  void backtrack();
  void nextComment();
  ParserError parserError(std::string_view errorKey,
                          std::initializer_list<std::u16string_view> args = {}) const;
  FullToken forceNext();
  FullToken forceNextComment();
  // The source text of the token at the lookahead position (the pushed-back one while
  // backtracking).
  std::u16string_view lookaheadText() const;
  // On the same line as the previous token, with no ";" skipped before it.
  bool attached() const { return lookaheadToken_.newLinesBetween == 0 && !precededBySemicolon_; }
  Span afterPrev() const { return Span(prev_.span.stopIndex(), 1); }
  [[noreturn]] void nestingTooDeep() const;

  // ---- arena and child-list building ----
  template <class T, class... Args>
  T* make(Args&&... args) { return arena_->make<T>(std::forward<Args>(args)...); }
  size_t mark() const { return stack_.size(); }
  void push(Node* node) { stack_.push_back(node); }
  // Moves the slots pushed since `mark` into the arena.
  std::span<Node*> takeList(size_t mark);
  void pushHeader(const MemberHeader& header);

  // ---- module and declarations (parser_module.cpp) ----
  syntax::ModuleDecl* parseModuleDecl(const MemberHeader& header);
  syntax::ExtendsOrAmendsClause* parseExtendsAmendsDecl();
  syntax::ImportClause* parseImportDecl();
  Span parseModuleMember(const MemberHeader& header, std::vector<Node*>& nodes);
  MemberHeader parseMemberHeader();
  syntax::DocComment* parseDocComment();
  syntax::Annotation* parseAnnotation();
  syntax::Modifier* parseModifier();
  void parseModifierList();  // pushes the modifiers
  syntax::Class* parseClass(const MemberHeader& header);
  syntax::ClassBody* parseClassBody();
  syntax::ClassProperty* parseClassProperty(const MemberHeader& header);
  syntax::ClassMethod* parseClassMethod(const MemberHeader& header);
  syntax::TypeAlias* parseTypeAlias(const MemberHeader& header);
  void parseBodyList();  // pushes one or more bodies
  syntax::Identifier* parseIdentifier();
  syntax::QualifiedIdentifier* parseQualifiedIdentifier();
  void ensureEmptyHeaders(const MemberHeader& header, std::u16string_view what);

  // ---- expressions (parser_expr.cpp) ----
  Expr* parseExpr(Expectation expectation = nullptr, int minPrec = 1);
  Expr* parseExprAtom(Expectation expectation);
  Expr* parseLiteral();
  Expr* parseUnqualifiedAccess();
  Expr* parseSuper();
  Expr* parseImportExpr();
  Expr* parseKeywordCall();
  Expr* parseIf(Expectation expectation);
  Expr* parseLet();
  Expr* parseNew();
  Expr* parseUnary(Expectation expectation);
  Expr* parseParenthesized(Expectation expectation);
  [[noreturn]] void noExpression(Expectation expectation) const;
  Expr* parseExprRest(Expr* expr);
  std::optional<Operator> getOperator() const;
  syntax::ArgumentList* parseArgumentList();
  Expr* parseFunctionLiteral(Span openingSpan);
  Expr* parseFunctionLiteralOrParenthesized(Span openingSpan);
  Expr* finishFunctionLiteral(Span openingSpan, size_t paramsMark, Expectation bodyExpectation);
  syntax::Parameter* parseParameter();
  syntax::Parameter::TypedIdentifier* parseTypedIdentifier();
  syntax::ParameterList* parseParameterList();
  void parseListOfParameter(Token terminator);  // pushes the parameters

  // ---- types (parser_type.cpp) ----
  Type* parseType(Expectation expectation = nullptr);
  Type* parseTypeAtom(Expectation expectation);
  Type* parseTypeEnd(Type* type);
  syntax::TypeAnnotation* parseTypeAnnotation();
  syntax::TypeArgumentList* parseTypeArgumentList();
  syntax::TypeParameter* parseTypeParameter();
  syntax::TypeParameterList* parseTypeParameterList();

  // ---- strings (parser_string.cpp) ----
  Expr* parseSingleLineStringLiteralExpr();
  Expr* parseMultiLineStringLiteralExpr();
  syntax::StringConstant* parseStringConstant();
  std::u16string parseUnicodeEscape(const FullToken& token) const;
  void validateMultiLineString(size_t itemsMark, Span span);  // pushes the parts
  std::u16string_view getCommonIndent(size_t itemsMark, Span span) const;
  std::optional<std::u16string_view> getTrailingIndent(const TempNode& item) const;
  static size_t getLeadingIndentCount(std::u16string_view text);
  void renderString(size_t itemsMark, std::u16string_view commonIndent);
  syntax::StringPart::StringInterpolation* parseInterpolation();
  [[noreturn]] void missingStringDelimiter(const FullToken& open) const;

  // ---- object bodies (parser_body.cpp) ----
  syntax::ObjectBody* parseObjectBody();
  Node* parseObjectMember();
  syntax::ObjectMember::ObjectElement* parseObjectElement();
  syntax::ObjectMember::ObjectProperty* parseObjectProperty(size_t mark, int32_t modifierCount,
                                                            bool readModifiers);
  syntax::ObjectMember::ObjectMethod* parseObjectMethod(size_t mark, int32_t modifierCount);
  syntax::ObjectMember::ObjectEntry* parseObjectEntry();
  syntax::ObjectMember::MemberPredicate* parseMemberPredicate();
  syntax::ObjectMember::ObjectSpread* parseObjectSpread();
  syntax::ObjectMember::ForGenerator* parseForGenerator();
  syntax::ObjectMember::WhenGenerator* parseWhenGenerator();
  // `=` and a value, or amending bodies, after an entry key or a predicate.
  Span parseEntryRest();

  // Text of a string run: kept as a view of the source while the run is one contiguous piece of
  // it, copied into scratch storage only when pieces differ from the source.
  class TextBuilder {
   public:
    explicit TextBuilder(ParserImpl& parser)
        : parser_(parser), scratchMark_(parser.scratch_.size()) {}
    void appendSource(Span span);
    void appendDecoded(std::u16string_view text);
    bool empty() const;
    // The text in the arena (or a view of the source), and a reset builder.
    std::u16string_view finish();

   private:
    void materialize();
    ParserImpl& parser_;
    size_t scratchMark_;
    bool inScratch_ = false;
    int32_t sourceStart_ = 0;
    int32_t sourceLength_ = 0;
  };

  struct DepthGuard {
    explicit DepthGuard(ParserImpl& parser) : parser(parser) {
      if (++parser.depth_ > kMaxNestingDepth) parser.nestingTooDeep();
    }
    ~DepthGuard() { --parser.depth_; }
    ParserImpl& parser;
  };
  // Extra levels taken by a chain (operators, postfix forms) while it is being built.
  struct ChainDepth {
    explicit ChainDepth(ParserImpl& parser) : parser(parser), saved(parser.depth_) {}
    void step() {
      if (++parser.depth_ > kMaxNestingDepth) parser.nestingTooDeep();
    }
    ~ChainDepth() { parser.depth_ = saved; }
    ParserImpl& parser;
    int saved;
  };

  std::u16string_view source_;
  std::unique_ptr<syntax::Arena> arena_;
  Lexer lexer_;
  Token lookahead_;
  Span spanLookahead_;
  FullToken prev_;
  FullToken lookaheadToken_;
  bool backtracking_ = false;
  bool precededBySemicolon_ = false;
  int depth_ = 0;
  std::vector<Node*> stack_;     // child slots under construction
  std::u16string scratch_;       // decoded string text under construction
  std::vector<TempNode> temps_;  // pending multi-line string items
  std::vector<Span> docCommentLines_;  // the lines of the doc comment being parsed
};

}  // namespace vyl::parser
