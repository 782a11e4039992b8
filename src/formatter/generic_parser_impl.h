// One parse of the lossless parser: token list, cursor, and the grammar rules.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formatter/generic_node.h"
#include "formatter/generic_parser.h"
#include "formatter/small_pointer_list.h"
#include "parser/operator.h"
#include "parser/token.h"

namespace vyl::formatter {

class GenericParserImpl {
 public:
  using Token = parser::Token;
  using Nodes = SmallNodeList;
  // An expected closing text named in messages; null for none.
  using Expectation = const char16_t*;

  // How deeply expressions, types and object bodies may nest; deeper input is a syntax error
  // rather than a stack overflow in the parser or in the layout that walks the tree.
  static constexpr int kMaxNestingDepth = 1000;

  struct FullToken {
    Token token;
    FullSpan span;
    int32_t newLinesBetween;
    bool operator==(const FullToken&) const = default;
    // "FullToken[token=IDENTIFIER, span=(1:1 - 1:4), newLinesBetween=0]"
    std::string toString() const;
  };

  struct HeaderResult {
    bool hasDocComment = false;
    bool hasAnnotations = false;
    bool hasModifiers = false;
    bool isEmpty() const { return !hasDocComment && !hasAnnotations && !hasModifiers; }
    bool operator==(const HeaderResult&) const = default;
    std::string toString() const;
  };

  struct HeaderParts {
    Nodes preffixes;
    const Node* modifierList = nullptr;
  };

  GenericParserImpl(std::u16string_view source, NodeArena& arena);

  Node* parseModule();

  // Token operations, public for tests of the lookahead predicates.
  FullToken next();
  void ff(Nodes& list);
  void ff();
  Token lookahead() const;
  // Whether the first token past the affixes at the cursor joins what precedes it, as the
  // evaluator's parser decides for `-`, `[` and `(`: no line break and no semicolon between it and
  // the last token that is not an affix, also where some of those affixes are already collected.
  bool lookaheadAttached() const;
  void backtrackTo(int32_t index);
  bool isFunctionLiteral();
  bool isParameter();
  int32_t cursor() const { return cursor_; }
  Token currentKind() const { return currentKind_; }

 private:
  // Token stream.
  FullToken expect(Token kind, std::string_view key, std::initializer_list<std::u16string_view> args);
  void expect(Token kind, Nodes& list, std::string_view key,
              std::initializer_list<std::u16string_view> args);
  Node* makeTerminal(const FullToken& token) { return arena_.leaf(NodeType::TERMINAL, token.span); }
  Node* makeAffix(const FullToken& token);
  Node* make(NodeType type, Nodes children) { return arena_.make(type, std::move(children)); }
  Node* leaf(NodeType type, const FullToken& token) { return arena_.leaf(type, token.span); }
  bool isImport() const;
  bool isModuleDecl() const;
  std::u16string_view tokenText(const FullToken& token) const {
    return source_.substr(token.span.charIndex, token.span.length);
  }
  std::u16string_view foundText() const;
  const FullToken& prev() const { return tokens_[cursor_ > 0 ? cursor_ - 1 : 0]; }
  GenericParserError parserError(std::string_view key,
                                 std::initializer_list<std::u16string_view> args = {}) const;
  // The one-unit span at the end of the previous token.
  FullSpan endOfPrevSpan() const;
  void enter();
  void leave() { --depth_; }

  // Module level and declarations.
  Node* parseModuleDecl(Nodes& header);
  Node* parseImportDecl();
  Node* parseModuleMember(Nodes& header);
  HeaderResult parseMemberHeader(Nodes& list);
  Node* parseClass(Nodes& header);
  Node* parseClassBody();
  Node* parseClassMethod(Nodes& header);
  Node* parseClassProperty(Nodes& header);
  Node* parseForGenerator();
  Node* parseMemberPredicate();
  Node* parseTypeAlias(Nodes& header);

  // Shared rules.
  void parseListOf(Token terminator, Nodes& list, const std::function<Node*()>& element);
  Node* parseIdentifier();
  Nodes parseBodyList();
  Node* parseAnnotation();
  static HeaderParts getHeaderParts(const Nodes& list);

  // Expressions.
  Node* parseExpr(Expectation expectation, int32_t minPrecedence);
  Node* parseExprAtom(Expectation expectation);
  Node* parseExprRest(Node* expr);
  Node* parseArgumentList();
  Node* parseFunctionLiteral();
  Node* parseKeywordParenExpr(NodeType type);

  // Object bodies and members.
  Node* parseObjectBody();
  Node* parseObjectMember();
  Node* parseObjectElement();
  Node* parseObjectEntry();
  Node* parseObjectProperty(Nodes prefixes);
  Node* parseObjectMethod(const Nodes& prefixes);
  Node* parseObjectSpread();
  Node* parseWhenGenerator();
  void collectModifiers(Nodes& list);

  // Parameters, parentheses and names.
  Node* parseParameter();
  Node* parseTypedIdentifier();
  Node* parseParameterList();
  Node* parseParenthesizedExpr();
  Node* parseQualifiedIdentifier();
  Node* parseUnqualifiedAccessExpr();

  // Strings.
  Node* parseSingleLineStringLiteralExpr();
  Node* parseMultiLineStringLiteralExpr();
  Node* parseStringLiteral(bool multiline);
  Node* parseStringConstant();
  void parseInterpolation(Nodes& list);
  void validateStringEndDelimiter(const Nodes& children) const;
  void validateStringIndentation(const Nodes& children) const;
  GenericParserError missingStringDelimiter(const FullToken& open) const;

  // Types.
  Node* parseType(Expectation expectation);
  Node* parseTypeAtom(Expectation expectation);
  Node* parseTypeEnd(Node* type);
  Node* parseTypeAnnotation();
  Node* parseTypeArgumentList();
  Node* parseTypeParameterList();
  Node* parseTypeParameter();

  std::u16string_view source_;
  NodeArena& arena_;
  std::vector<FullToken> tokens_;
  int32_t cursor_ = 0;
  Token currentKind_;
  FullSpan currentSpan_;
  int depth_ = 0;
  // Set by parseExpr on return: whether the expression it parsed ends in a type.
  bool exprEndsInType_ = false;
  // What `isParameter` found after a typed name, by the name's token index and the nesting depth.
  std::unordered_map<uint64_t, bool> parameterAnswers_;
};

}  // namespace vyl::formatter
