// Power-assertion diagrams: matching tracked nodes to the re-parsed expression, choosing what to
// show and where, and stacking the value texts into layers.
#include "core/runtime/power_assertions.h"

#include <cxxabi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <typeinfo>

#include "core/ast/expression/member/infer_parent_nodes.h"
#include "core/ast/expression/member/invoke_method_lexical_nodes.h"
#include "core/ast/expression_node_wrapper.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/stack_trace_text.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_value_renderer.h"
#include "core/util/ansi_string_builder.h"
#include "core/util/syntax_highlighter.h"
#include "parser/lexer.h"
#include "parser/parser.h"

namespace vyl::core::runtime {

namespace syntax = parser::syntax;
using parser::Token;
using util::AnsiStringBuilder;

namespace {

// The class name of an evaluator node, for the one node class that the type layer does not
// define yet (`GetParentForTypeNode`): naming it keeps the rule in force once it does.
std::string nodeClassName(const ast::VylNode& node) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(node).name(), nullptr, nullptr, &status),
                                              std::free);
  std::string full = status == 0 && name ? name.get() : typeid(node).name();
  size_t colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

bool isInvokeMethodDirect(const ast::VylNode& node) {
  return dynamic_cast<const ast::expression::member::InvokeMethodDirectNode*>(&node) != nullptr;
}

// The nodes that supply the implicit parent of an object literal: never worth a value.
bool isParentSupplier(const ast::VylNode& node) {
  namespace member = ast::expression::member;
  return dynamic_cast<const member::InferParentWithinMethodNode*>(&node) ||  // the object-method one too
         dynamic_cast<const member::InferParentWithinPropertyNode*>(&node) ||
         nodeClassName(node) == "GetParentForTypeNode";
}

const ast::VylNode* unwrap(const ast::VylNode* node) {
  if (auto* wrapper = dynamic_cast<const ast::ExpressionNodeWrapper*>(node)) return wrapper->getDelegateNode();
  return node;
}

// The syntax nodes of an expression by their span, each span to the first node of it in a
// depth-first walk (a node before its children, children in order), so that matching a tracked
// node is one lookup rather than a walk of the whole tree.
class ParserNodeIndex {
 public:
  explicit ParserNodeIndex(const syntax::Node* root) {
    std::vector<const syntax::Node*> pending{root};
    while (!pending.empty()) {
      const syntax::Node* node = pending.back();
      pending.pop_back();
      nodes_.emplace(key(node->span().charIndex, node->span().length), node);
      std::span<const syntax::Node* const> children = node->children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (*it) pending.push_back(*it);
      }
    }
  }

  // The syntax node of the tracked node's section, for an expression whose text starts at
  // `offset` of `source`.
  const syntax::Node* find(const ast::VylNode* node, int32_t offset, const Source* source) const {
    const SourceSection& section = node->getSourceSection();
    if (!section.isAvailable() || section.source() != source) return nullptr;
    auto it = nodes_.find(key(section.charIndex() - offset, section.charLength()));
    return it == nodes_.end() ? nullptr : it->second;
  }

 private:
  static uint64_t key(int64_t index, int64_t length) {
    return (static_cast<uint64_t>(index) << 32) ^ static_cast<uint32_t>(length);
  }
  std::unordered_map<uint64_t, const syntax::Node*> nodes_;
};

bool isLiteral(const syntax::Node* expr) {
  switch (expr->kind()) {
    case syntax::NodeKind::IntLiteralExpr:
    case syntax::NodeKind::FloatLiteralExpr:
    case syntax::NodeKind::BoolLiteralExpr:
    case syntax::NodeKind::NullLiteralExpr:
      return true;
    case syntax::NodeKind::SingleLineStringLiteralExpr:
    case syntax::NodeKind::MultiLineStringLiteralExpr:
      return expr->children().size() < 2;
    default:
      return false;
  }
}

bool isLiteral(const ast::VylNode* node, const syntax::Node* parserNode) {
  if (isLiteral(parserNode)) return true;
  const auto* access = parserNode->as<syntax::Expr::UnqualifiedAccessExpr>();
  if (dynamic_cast<const ast::ConstantValueNode*>(node)) {
    return !access || access->getArgumentList() != nullptr;  // a call folded to a constant
  }
  if (access && isInvokeMethodDirect(*node)) {
    std::u16string_view name = syntax::Identifier::removeBackticks(access->getIdentifier()->getValue());
    if (name.empty() || !u_isupper(name.front())) return false;
    if (const syntax::ArgumentList* args = access->getArgumentList()) {
      for (const syntax::Expr* arg : args->getArguments()) {
        if (!isLiteral(arg)) return false;
      }
    }
    return true;
  }
  return false;
}

bool isInForGeneratorOrLambdaOrPredicate(const syntax::Node* parserNode, const syntax::Node* root) {
  for (const syntax::Node* ancestor = parserNode->parent(); ancestor; ancestor = ancestor->parent()) {
    switch (ancestor->kind()) {
      case syntax::NodeKind::FunctionLiteralExpr:
        return ancestor != root;
      case syntax::NodeKind::MemberPredicate:
        return true;
      case syntax::NodeKind::ForGenerator: {
        parser::Span iterable = static_cast<const syntax::ObjectMember::ForGenerator*>(ancestor)->getExpr()->span();
        return !iterable.contains(parserNode->span());
      }
      default:
        break;
    }
  }
  return false;
}

bool shouldHide(const ast::VylNode* node, const syntax::Node* parserNode, const Value& value,
                const syntax::Node* root) {
  if (isLiteral(node, parserNode)) return true;
  syntax::NodeKind kind = parserNode->kind();
  if (kind == syntax::NodeKind::LetExpr || kind == syntax::NodeKind::StringInterpolation ||
      kind == syntax::NodeKind::StringChars)
    return true;
  if (isInForGeneratorOrLambdaOrPredicate(parserNode, root)) return true;
  if (value.dyn<VmFunction>()) return true;
  return isParentSupplier(*node);
}

bool isAnchorToken(Token t) {
  switch (t) {
    case Token::AS: case Token::IS: case Token::LBRACK: case Token::DOT: case Token::QDOT: case Token::COALESCE:
    case Token::GT: case Token::LT: case Token::EQUAL: case Token::NOT_EQUAL: case Token::LTE: case Token::GTE:
    case Token::AND: case Token::OR: case Token::PLUS: case Token::MINUS: case Token::POW: case Token::STAR:
    case Token::DIV: case Token::INT_DIV: case Token::MOD: case Token::PIPE:
      return true;
    default:
      return false;
  }
}

// The anchor character of a value: the operator of an operator expression, the first character
// of the member name of a member access, the bracket of a subscript, else the expression's start.
int32_t getCharIndex(const ast::VylNode* node, const syntax::Node* parserNode) {
  node = unwrap(node);
  const SourceSection& sec = node->getSourceSection();
  if (!sec.isAvailable()) return sec.charIndex();
  int32_t start = parserNode->span().charIndex;
  int32_t skip = 0;
  if (auto* binary = parserNode->as<syntax::Expr::BinaryOperatorExpr>()) {
    skip = binary->getLeft()->span().stopIndex() - start;
  } else if (auto* check = parserNode->as<syntax::Expr::TypeCheckExpr>()) {
    skip = check->getExpr()->span().stopIndex() - start;
  } else if (auto* subscript = parserNode->as<syntax::Expr::SubscriptExpr>()) {
    skip = subscript->getExpr()->span().stopIndex() - start;
  } else if (auto* access = parserNode->as<syntax::Expr::QualifiedAccessExpr>()) {
    skip = access->getExpr()->span().stopIndex() - start;
  } else if (parserNode->is<syntax::Expr::SuperAccessExpr>() || parserNode->is<syntax::Expr::SuperSubscriptExpr>()) {
    skip = 5;  // `super`
  }
  std::u16string_view text = sec.characters();
  if (skip <= 0 || static_cast<size_t>(skip) > text.size()) return sec.charIndex();
  try {
    parser::Lexer lexer(text.substr(static_cast<size_t>(skip)));
    for (Token t = lexer.next(); t != Token::EOF_; t = lexer.next()) {
      if (!isAnchorToken(t)) continue;
      int32_t at = t == Token::DOT || t == Token::QDOT ? lexer.cursor() : lexer.tokenStart();
      return sec.charIndex() + skip + at;
    }
  } catch (const parser::ParserError&) {
    // The text lexed as part of its module; should it not here, the start stands.
  }
  return sec.charIndex();
}

PowerAssertions::LayerEntry createSourceEntry(const ast::VylNode* node, const syntax::Node* parserNode,
                                              const Value& value) {
  int32_t index = getCharIndex(node, parserNode);
  Source* source = unwrap(node)->getSourceSection().source();
  return {source->lineNumber(index), source->columnNumber(index),
          VmValueRenderer::singleLine(PowerAssertions::kValueTextLengthLimit).renderForReport(value), false};
}

// Whether an entry fits to the left of a layer being filled; its leftmost item is its last.
bool canFit(const PowerAssertions::Layer& layer, const PowerAssertions::LayerEntry& e) {
  return layer.empty() || layer.back().startColumn > e.startColumn + e.length() + 1;
}

bool canFitMarker(const PowerAssertions::Layer& layer, const PowerAssertions::LayerEntry& e) {
  return layer.empty() || layer.back().startColumn > e.startColumn;
}

bool isBroadWhitespace(char16_t c) {
  if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return true;
  if (c == 0x00A0 || c == 0x2007 || c == 0x202F) return false;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

}  // namespace

int32_t PowerAssertions::LayerEntry::length() const {
  return isMarker ? 1 : ReportText::displayWidth(src);
}

void PowerAssertions::LayerEntry::appendTo(AnsiStringBuilder& out) const {
  if (isMarker) {
    out.append(AnsiStringBuilder::AnsiCode::FAINT, "│");
  } else {
    util::SyntaxHighlighter::writeTo(out, std::u16string_view(src));
  }
}

std::string PowerAssertions::LayerEntry::toString() const {
  std::string position = "startLine=" + std::to_string(startLine) + ", startColumn=" + std::to_string(startColumn);
  if (isMarker) return "MarkerEntry[" + position + "]";
  return "SourceEntry[" + position + ", src=" + utf16ToUtf8(src) + "]";
}

bool PowerAssertions::isEnabled() {
  VmContext* context = VmContext::current();
  return context && context->getPowerAssertionsEnabled();
}

std::vector<SourceSection> PowerAssertions::lines(const SourceSection& section) {
  if (!section.isAvailable() || section.startLine() == section.endLine()) return {section};
  std::vector<SourceSection> rows;
  Source* source = section.source();
  for (int32_t line = section.startLine(); line <= section.endLine(); ++line) {
    int32_t lineStart = source->lineStartOffset(line);
    std::u16string_view lineText = source->lineText(line);
    // Of a line that ends in a carriage return and line feed, both are the terminator: a row
    // that kept the return would send the terminal back to its start before the postfix.
    if (line < section.endLine() && !lineText.empty() && lineText.back() == u'\r') lineText.remove_suffix(1);
    int32_t lineEnd = lineStart + static_cast<int32_t>(lineText.size());
    int32_t start = std::max(lineStart, section.charIndex());
    int32_t end = std::min(lineEnd, section.charEndIndex());
    if (end > start) rows.emplace_back(source, start, end - start);
  }
  return rows;
}

std::vector<PowerAssertions::LayerEntry> PowerAssertions::getLayerEntries(const TrackedValues& trackedValues,
                                                                          const SourceSection& section) {
  std::u16string text(section.characters());  // the tree keeps views into it
  auto tree = parser::Parser::parseExpressionInput(text);
  const syntax::Node* root = &tree.root();
  ParserNodeIndex index(root);
  std::vector<LayerEntry> entries;
  std::set<std::tuple<int32_t, int32_t, std::u16string, bool>> added;  // one entry per line, column and text
  for (const TrackedValues::Entry& tracked : trackedValues.entries()) {
    const syntax::Node* parserNode = index.find(tracked.node, section.charIndex(), section.source());
    if (!parserNode) continue;
    if (tracked.values.size() != 1) continue;  // a node that ran more than once shows nothing
    const Value& value = tracked.values.front();
    if (shouldHide(tracked.node, parserNode, value, root)) continue;
    LayerEntry entry = createSourceEntry(tracked.node, parserNode, value);
    if (added.emplace(entry.startLine, entry.startColumn, entry.src, entry.isMarker).second) entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<PowerAssertions::Layer> PowerAssertions::buildLayers(const std::vector<LayerEntry>& entries,
                                                                 const SourceSection& row) {
  int32_t line = row.startLine();
  std::vector<LayerEntry> pending;
  for (const LayerEntry& e : entries)
    if (e.startLine == line) pending.push_back(e);
  std::stable_sort(pending.begin(), pending.end(),
                   [](const LayerEntry& a, const LayerEntry& b) { return a.startColumn > b.startColumn; });
  std::vector<Layer> layers;
  if (pending.empty()) return layers;

  // Each layer is filled from the right, every item going to the left of those before it; it is
  // collected right to left and turned round once full, so that placing an item costs nothing.
  Layer markers;
  for (const LayerEntry& e : pending) {
    if (markers.empty() || markers.back().startColumn != e.startColumn) markers.push_back(e.toMarker());
  }
  std::reverse(markers.begin(), markers.end());
  layers.push_back(std::move(markers));

  while (!pending.empty()) {
    Layer layer;  // right to left until turned round
    std::vector<LayerEntry> left;
    for (LayerEntry& e : pending) {
      if (canFit(layer, e)) {
        layer.push_back(std::move(e));
      } else {
        if (canFitMarker(layer, e)) layer.push_back(e.toMarker());
        left.push_back(std::move(e));
      }
    }
    std::reverse(layer.begin(), layer.end());
    pending = std::move(left);
    layers.push_back(std::move(layer));
  }
  return layers;
}

int32_t PowerAssertions::leadingWhitespace(std::u16string_view text) {
  size_t n = 0;
  while (n < text.size() && (text[n] == u' ' || text[n] == u'\t')) ++n;
  return static_cast<int32_t>(n);
}

std::u16string_view PowerAssertions::trimLeadingWhitespace(std::u16string_view text, int32_t n) {
  if (n < 1) return text;
  size_t i = 0;
  while (i < text.size() && i < static_cast<size_t>(n) && isBroadWhitespace(text[i])) ++i;
  return text.substr(i);
}

bool PowerAssertions::renderLine(AnsiStringBuilder& out, const std::string& indent, const SourceSection& row,
                                 const std::vector<LayerEntry>& entries, int32_t offset,
                                 const FirstLinePostfix* postfix) {
  // Values hang under the row as a terminal shows it: the columns of the entries on this row
  // become cells, in which a wide character of the source before them takes two.
  std::u16string_view printed = trimLeadingWhitespace(row.characters(), offset);
  auto firstColumn = static_cast<int32_t>(row.startColumn() + row.characters().size() - printed.size());
  // The width of every start of the row, once: widthBefore[u] is the width of its first u units
  // (a start between the two units of a pair counts the first unit alone).
  std::vector<int32_t> widthBefore(printed.size() + 1, 0);
  for (size_t k = 0, width = 0; k < printed.size();) {
    bool pair = printed[k] >= 0xD800 && printed[k] <= 0xDBFF && k + 1 < printed.size() && printed[k + 1] >= 0xDC00 &&
                printed[k + 1] <= 0xDFFF;
    size_t units = pair ? 2 : 1;
    if (pair) widthBefore[k + 1] = static_cast<int32_t>(width) + ReportText::displayWidth(printed.substr(k, 1));
    width += static_cast<size_t>(ReportText::displayWidth(printed.substr(k, units)));
    k += units;
    widthBefore[k] = static_cast<int32_t>(width);
  }
  std::vector<LayerEntry> shown;
  int32_t line = row.startLine();
  for (const LayerEntry& e : entries) {
    if (e.startLine != line) continue;
    LayerEntry cell = e;
    if (e.startColumn > firstColumn) {
      auto units = static_cast<size_t>(e.startColumn - firstColumn);
      int32_t beyond = units > printed.size() ? static_cast<int32_t>(units - printed.size()) : 0;
      cell.startColumn = firstColumn + widthBefore[std::min(units, printed.size())] + beyond;
    }
    shown.push_back(std::move(cell));
  }
  std::vector<Layer> layers = buildLayers(shown, row);
  out.append(indent);
  // Controls of the source echo as visible characters of the same width, as in the frames.
  out.append(ReportText::replaceControls(utf16ToUtf8(printed)));
  if (postfix && *postfix) (*postfix)(out);
  out.append('\n');
  if (layers.empty()) return false;
  // Where the row has a tab, the layer rows have one too, so the values after it stay under the
  // row whatever width the terminal gives a tab: the cells of the row, and which are tabs.
  std::vector<bool> tabAt;
  for (size_t k = 0; k < printed.size(); ++k) {
    size_t units = printed[k] >= 0xD800 && printed[k] <= 0xDBFF && k + 1 < printed.size() ? 2 : 1;
    int32_t cells = ReportText::displayWidth(printed.substr(k, units));
    for (int32_t c = 0; c < cells; ++c) tabAt.push_back(c == 0 && printed[k] == u'\t');
    k += units - 1;
  }
  auto isTab = [&](int32_t cell) { return cell >= 0 && static_cast<size_t>(cell) < tabAt.size() && tabAt[cell]; };
  for (size_t i = 0; i < layers.size(); ++i) {
    out.append(indent);
    int32_t cursor = 0;
    bool aligned = true;  // no text so far covers a tab of the row
    for (const LayerEntry& item : layers[i]) {
      int32_t target = item.startColumn - 1 - offset;
      std::string padding;
      for (int32_t c = cursor; c < target; ++c) padding += aligned && isTab(c) ? '\t' : ' ';
      out.append(padding);
      cursor = std::max(cursor, target);
      item.appendTo(out);
      for (int32_t c = cursor; c < cursor + item.length(); ++c) aligned = aligned && !isTab(c);
      cursor += item.length();
    }
    if (i + 1 < layers.size()) out.append('\n');
  }
  return true;
}

void PowerAssertions::render(AnsiStringBuilder& out, const std::string& indent, const SourceSection& sourceSection,
                             const TrackedValues& trackedValues, const FirstLinePostfix& firstLinePostfix) {
  out.appendSandboxed([&] {
    std::vector<SourceSection> rows = lines(sourceSection);
    std::vector<LayerEntry> entries = getLayerEntries(trackedValues, sourceSection);
    int32_t minIndent = 0;
    if (rows.size() > 1) {
      minIndent = std::numeric_limits<int32_t>::max();
      for (size_t i = 1; i < rows.size(); ++i) minIndent = std::min(minIndent, leadingWhitespace(rows[i].characters()));
    }
    // Each row is given the entries of its own line, in their order: a row that looked through
    // all entries would make an expression of many rows cost the square of its size.
    std::unordered_map<int32_t, std::vector<LayerEntry>> entriesByLine;
    for (LayerEntry& e : entries) entriesByLine[e.startLine].push_back(std::move(e));
    const std::vector<LayerEntry> none;
    bool previousHadLayers = false;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i > 0 && previousHadLayers) out.append("\n\n");
      int32_t offset = i == 0 ? rows[i].startColumn() - 1 : minIndent;
      auto it = entriesByLine.find(rows[i].startLine());
      const std::vector<LayerEntry>& rowEntries = it == entriesByLine.end() ? none : it->second;
      previousHadLayers = renderLine(out, indent, rows[i], rowEntries, offset, i == 0 ? &firstLinePostfix : nullptr);
    }
  });
}

}  // namespace vyl::core::runtime
