// The builder: turns the lossless tree into format nodes by fixed layout rules per construct.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "formatter/format_node.h"
#include "formatter/generic_node.h"
#include "formatter/grammar_version.h"
#include "formatter/small_pointer_list.h"

namespace vyl::formatter {

class Builder {
 public:
  using FNodes = SmallFormatList;
  using GNodes = std::vector<const Node*>;
  using NodeList = std::span<const Node* const>;
  // Both return null for "nothing".
  using SeparatorFn = std::function<const FormatNode*(const Node* prev, const Node* next)>;
  using GeneratorFn = std::function<const FormatNode*(const Node* node, const Node* next)>;

  Builder(std::u16string_view source, GrammarVersion grammarVersion, FormatArena& arena);

  const FormatNode* format(const Node* node);

 private:
  // Frame.
  FNodes formatGenericWithGen(NodeList children, const SeparatorFn& separator,
                              const GeneratorFn& generator = nullptr);
  FNodes formatGeneric(NodeList children, const FormatNode* separator);
  const FormatNode* getSeparator(const Node* prev, const Node* next, const SeparatorFn& separator);
  // The break to keep between the node before a trailing block comment and the node after it.
  using BreakBeforeFn = std::function<const FormatNode*(const Node* before, const Node* next)>;
  FNodes formatGenericBreakingAfterComments(NodeList children, const SeparatorFn& separator,
                                            const BreakBeforeFn& breakBefore, const GeneratorFn& generator = nullptr);
  static bool trailsOnItsLine(const Node* before, const Node* comment, const Node* next);
  // For the lists that break after their commas: the break `s` is kept after a comma that a
  // block comment trails.
  BreakBeforeFn breakAfterComma(const FormatNode* s) const;
  // A branch or body whose written children begin with a block comment trailing `prev` on its
  // line: the comment stays there and the rest starts after the break `s`, indented (in a group
  // of its own with `ownGroup`, as a body that is one without the comment). Null when the
  // children do not begin so.
  const FormatNode* formatAfterTrailingComment(const Node* prev, const GNodes& written, const FormatNode* s,
                                               bool ownGroup = false);
  // The last node before `target` in `nodes` that is no semicolon, or null.
  const Node* nodeBeforeSkippingSemicolons(NodeList nodes, const Node* target) const;
  const FormatNode* getBaseSeparator(const Node* prev, const Node* next);
  const FormatNode* mustForceLine() const;
  int32_t newId() { return nextId_++; }

  std::u16string_view text(const Node* node) const { return node->text(source_); }
  bool isTerminal(const Node* node, std::initializer_list<std::u16string_view> texts) const;
  bool isTerminalSingle(const Node* node, std::u16string_view t) const;
  bool isSemicolon(const Node* node) const;
  static bool isStrictBlank(std::u16string_view text);
  static bool endsInLineComment(const Node* node);
  bool endsWithClosingCurlyBrace(const Node* node) const;
  static bool hasTrailingAffix(const Node* prev, const Node* next);
  static const Node* firstWrittenNode(const Node* node);
  static const Node* lastWrittenNode(NodeList nodes);
  // The leaf that a node's text ends with, past the semicolons that are dropped.
  static const Node* lastWrittenLeaf(const Node* node);
  // The first node of the list that is written: not a semicolon (the twin of `lastWrittenNode`).
  static const Node* firstWrittenOf(NodeList nodes);
  // The children of a node that are written: all but its semicolons.
  static std::vector<const Node*> writtenChildren(const Node* node);
  // Whether its brackets are all a body or list writes: nothing but semicolons stands between them.
  static bool writesOnlyBrackets(const Node* body);
  static const Node* firstProperChild(const Node* node);
  static const Node* lastProperNode(NodeList list);
  // How many of the nodes are proper: neither affixes nor terminals (the arguments of a list).
  static int countProperNodes(NodeList list);
  static bool isObjectLike(const Node* node);
  // Whether a line break stands somewhere between `first`, the nodes `between` and `last` in the
  // source: comments there that end their line, or stand on lines of their own.
  static bool breaksAcross(const Node* first, const GNodes& between, const Node* last);
  // Block comments behind the opening bracket `open` among `node`'s children, on its line and
  // followed there by the first element: the last of them is marked, so that the separator after
  // it is the soft break that the bracket has without them.
  void markBracketComments(const Node* node, std::u16string_view open);
  // The index of the first member in `children` when only block comments stand before it, on the
  // line of the opening brace or bracket `open` and without a line break up to the member; else 0.
  size_t leadingBraceComments(const Node* open, NodeList children) const;

  // The separators and breaks whose form depends on single-line mode.
  const FormatNode* softSpace() const { return singleLine_ ? arena_.space() : arena_.spaceOrLine(); }
  const FormatNode* softLine() const { return singleLine_ ? arena_.empty() : arena_.line(); }
  const FormatNode* forcedSpaceBreak() const { return singleLine_ ? arena_.space() : arena_.forceLine(); }
  const FormatNode* forcedBreak() const { return singleLine_ ? arena_.empty() : arena_.forceLine(); }
  const FormatNode* twoNewlines() const { return twoNewlines_; }
  SeparatorFn constant(const FormatNode* node) const {
    return [node](const Node*, const Node*) { return node; };
  }

  // Shared list operations.
  FNodes indentAfterFirstNewline(const FNodes& nodes, bool wrapInGroup);
  bool shouldMultilineNodes(const Node* node, const std::function<bool(const Node*)>& predicate) const;
  static bool isMultilineList(NodeList nodes);
  FNodes groupNonPrefixes(const Node* node, const std::function<const FormatNode*(NodeList)>& groupFn);
  const FormatNode* groupOnSpace(std::span<const FormatNode* const> nodes);
  void gatherFacts(const Node* node, GNodes& parts, int& lambdaCalls, int& calls, int& prefixEnd);
  static void append(FNodes& out, std::span<const FormatNode* const> more) {
    out.insert(out.end(), more.begin(), more.end());
  }

  // Imports and the module header.
  const FormatNode* formatModuleSeparator(const Node* prev, const Node* next);
  const FormatNode* formatImportList(const Node* node);
  const FormatNode* formatImport(const Node* node);
  const FormatNode* formatModuleDefinition(const Node* node);
  const FormatNode* formatAmendsExtendsClause(const Node* node);
  const FormatNode* formatModifierList(const Node* node);
  FNodes hoistModifierComments(const Node* header);
  // The block comments of a member's leading modifier list, when it has only block comments and
  // the member begins with that list; empty otherwise.
  GNodes leadingModifierBlockComments(const Node* member, const Node** list) const;
  const FormatNode* formatDocComment(const Node* node);
  const FormatNode* formatAnnotation(const Node* node);

  // Strings.
  FNodes formatStringParts(NodeList parts);
  const FormatNode* formatMultilineString(const Node* node);

  // Declarations.
  const FormatNode* formatClass(const Node* node);
  const FormatNode* formatClassHeader(const Node* node);
  const FormatNode* formatClassHeaderExtends(const Node* node);
  const FormatNode* formatClassBody(const Node* node);
  // `open` is the brace before the members, when the class body lays them out.
  const FormatNode* formatClassBodyElements(const Node* node, const Node* open = nullptr);
  const FormatNode* formatClassMethod(const Node* node);
  const FormatNode* formatClassProperty(const Node* node);
  const FormatNode* formatClassPropertyHeader(const Node* node);
  const FormatNode* formatParameter(const Node* node);
  const FormatNode* formatParameterList(const Node* node, std::optional<int32_t> id);
  const FormatNode* formatParameterListElements(const Node* node);
  const FormatNode* formatTypeParameterList(const Node* node);
  const FormatNode* formatTypealias(const Node* node);
  const FormatNode* formatTypealiasHeader(const Node* node);
  const FormatNode* formatTypealiasBody(const Node* node);

  // Types.
  const FormatNode* formatTypeAnnotation(const Node* node);
  const FormatNode* formatDeclaredType(const Node* node);
  const FormatNode* formatUnionType(const Node* node);
  const FormatNode* formatFunctionType(const Node* node);
  const FormatNode* formatParenthesizedType(const Node* node);
  const FormatNode* formatParenthesizedTypeElements(const Node* node);
  const FormatNode* formatConstrainedType(const Node* node);

  // Object bodies and generators.
  const FormatNode* formatObjectBody(const Node* node);
  // `open` is the node before the members: the opening brace, or the parameters ending in "->".
  const FormatNode* formatObjectMemberList(const Node* node, int32_t bodyId, const Node* open);
  const FormatNode* formatObjectParameterList(const Node* node);
  const FormatNode* formatObjectEntryHeader(const Node* node);
  const FormatNode* formatMemberPredicate(const Node* node);
  const FormatNode* formatForGenerator(const Node* node);
  const FormatNode* formatForGeneratorHeader(const Node* node);
  const FormatNode* formatForGeneratorHeaderDefinition(const Node* node);
  const FormatNode* formatForGeneratorHeaderDefinitionHeader(const Node* node);
  const FormatNode* formatWhenGenerator(const Node* node);
  const FormatNode* formatWhenGeneratorHeader(const Node* node);

  // Calls and chains.
  const FormatNode* formatArgumentList(const Node* node, bool isMap);
  const FormatNode* formatArgumentListElements(const Node* node, bool trailingLambda, bool isMap);
  bool hasTrailingLambda(const Node* node) const;
  GNodes pairArguments(NodeList children);
  const FormatNode* formatUnqualifiedAccessExpression(const Node* node);
  const FormatNode* formatQualifiedAccessExpression(const Node* node);
  static bool isMethodCall(const Node* node);
  static bool hasFunctionLiteral(const Node* node, int depth);
  std::vector<const Node*> operatorsThatJoinTheirReceiver(NodeList parts) const;
  const FormatNode* formatQualifiedIdentifier(const Node* node);

  // Other expressions.
  const FormatNode* formatBinaryOpExpr(const Node* node);
  GNodes flattenBinaryOperatorExprs(const Node* node, int32_t prec) const;
  int32_t operatorPrecedence(const Node* node) const;
  const FormatNode* formatIf(const Node* node);
  const FormatNode* formatIfHeader(const Node* node);
  const FormatNode* formatIfCondition(const Node* node);
  const FormatNode* formatIfElse(const Node* node);
  const FormatNode* formatLetExpr(const Node* node);
  const FormatNode* formatLetParameterDefinition(const Node* node);
  const FormatNode* formatFunctionLiteralExpr(const Node* node);
  const FormatNode* formatFunctionLiteralBody(const Node* node);
  const FormatNode* formatNewExpr(const Node* node);
  const FormatNode* formatParenthesizedExpr(const Node* node);
  const FormatNode* formatParenthesizedExprElements(const Node* node);
  const FormatNode* formatTraceThrowReadExpr(const Node* node);
  // The soft line next to an opening or closing bracket, the soft space elsewhere.
  SeparatorFn parenthesisSeparator(std::u16string_view open, std::u16string_view close);
  // The same for parameter and type-parameter lists, with the trailing comma of a broken list.
  SeparatorFn listBracketSeparator(std::u16string_view open, std::u16string_view close, int32_t groupId);

  std::u16string_view source_;
  GrammarVersion grammarVersion_;
  FormatArena& arena_;
  // Synthetic pair nodes of map calls.
  NodeArena pairNodes_;
  const FormatNode* twoNewlines_;
  int32_t nextId_ = 0;
  // A modifier list whose comments were already written in front of its member.
  const Node* hoistedModifierList_ = nullptr;
  // A modifier list whose comments an object member list wrote in front of the separator before
  // its member; neither the member nor the list writes them again.
  const Node* memberListHoistedModifierList_ = nullptr;
  // The import list last laid out, and the source line on which the import written last (sorted,
  // with its trailing comments) ends.
  const Node* importList_ = nullptr;
  int32_t importListWrittenEndLine_ = 0;
  bool singleLine_ = false;
  // The module's root, and, found on first need, the line comments that only further comments
  // separate from a token that continues the expression on the same line.
  const Node* root_ = nullptr;
  bool continuationCommentsFound_ = false;
  std::unordered_set<const Node*> continuationComments_;
  // The last of the block comments behind an opening bracket on its line, where the first element
  // follows them on that line: the break after the bracket goes after them (see `markBracketComments`).
  std::unordered_set<const Node*> bracketComments_;
  bool continuesAfterComments(const Node* lineComment);
};

}  // namespace vyl::formatter
