// The builder's frame: dispatch by node type, child layout, separators and shared predicates.
#include "formatter/builder.h"

#include <stdexcept>
#include <string>

namespace vyl::formatter {

using NT = NodeType;

Builder::Builder(std::u16string_view source, GrammarVersion grammarVersion, FormatArena& arena)
    : source_(source), grammarVersion_(grammarVersion), arena_(arena),
      twoNewlines_(arena.nodes({arena.forceLine(), arena.forceLine()})) {}

const FormatNode* Builder::format(const Node* node) {
  if (!root_) root_ = node;
  switch (node->type()) {
    case NT::TERMINAL: case NT::SHEBANG: case NT::LINE_COMMENT: case NT::BLOCK_COMMENT:
    case NT::MODIFIER: case NT::IDENTIFIER: case NT::STRING_CHARS: case NT::OPERATOR:
    case NT::STRING_ESCAPE: case NT::THIS_EXPR: case NT::OUTER_EXPR: case NT::MODULE_EXPR:
    case NT::NULL_EXPR: case NT::BOOL_LITERAL_EXPR: case NT::INT_LITERAL_EXPR:
    case NT::FLOAT_LITERAL_EXPR: case NT::UNKNOWN_TYPE: case NT::NOTHING_TYPE: case NT::MODULE_TYPE:
      return arena_.text(text(node));
    case NT::LOGICAL_NOT_EXPR: case NT::NULLABLE_TYPE: {
      // `! !x` and `T? ?` keep their space: written together the two marks would read back as the
      // one token `!!` or `??`. A semicolon between them is dropped, so it does not keep them apart.
      std::vector<const Node*> c = writtenChildren(node);
      if (c.size() == 2) {
        const Node* last = lastWrittenLeaf(c[0]);
        const Node* first = firstWrittenNode(c[1]);
        std::u16string_view a = last ? text(last) : std::u16string_view();
        std::u16string_view b = first ? text(first) : std::u16string_view();
        if (!a.empty() && !b.empty() && a.back() == b.front() && (a.back() == u'!' || a.back() == u'?')) {
          return arena_.nodes({format(c[0]), arena_.space(), format(c[1])});
        }
      }
      return arena_.nodes(formatGeneric(node->children(), nullptr));
    }
    case NT::DOC_COMMENT: case NT::OBJECT_SPREAD: case NT::IMPORT_EXPR: case NT::UNARY_MINUS_EXPR:
    case NT::SUPER_ACCESS_EXPR: case NT::NON_NULL_EXPR:
    case NT::CLASS_PROPERTY_BODY: case NT::OBJECT_PROPERTY_BODY:
    case NT::SUPER_SUBSCRIPT_EXPR: case NT::SUBSCRIPT_EXPR:
      return arena_.nodes(formatGeneric(node->children(), nullptr));
    case NT::IF_CONDITION_EXPR: case NT::IF_THEN_EXPR:
      return arena_.indent(formatGeneric(node->children(), nullptr));
    case NT::CLASS_METHOD_BODY: {
      int32_t id = newId();
      return arena_.group(id, formatGeneric(node->children(), nullptr));
    }
    case NT::CLASS_METHOD_HEADER:
      return arena_.nodes(formatGeneric(node->children(), arena_.space()));
    case NT::MODULE_DECLARATION:
      return arena_.nodes(formatGeneric(node->children(), twoNewlines_));
    case NT::IMPORT_ALIAS: case NT::TYPE_PARAMETER: {
      int32_t id = newId();
      return arena_.group(id, formatGeneric(node->children(), softSpace()));
    }
    case NT::OBJECT_ELEMENT: case NT::STRING_CONSTANT_TYPE:
      return format(node->children().front());
    case NT::STRING_NEWLINE:
      return mustForceLine();
    case NT::STRING_CONTINUATION: {
      mustForceLine();
      // The escape without its line break, which may be a carriage return and a line feed: the
      // written line break is a line feed, as everywhere else.
      std::u16string_view t = text(node);
      t.remove_suffix(1);
      if (!t.empty() && t.back() == u'\r') t.remove_suffix(1);
      return arena_.nodes({arena_.text(t), arena_.forceLine()});
    }
    case NT::SINGLE_LINE_STRING_LITERAL_EXPR: {
      int32_t id = newId();
      return arena_.group(id, formatStringParts(node->children()));
    }
    case NT::MODULE:
      return arena_.nodes(formatGenericWithGen(
          node->children(), [this](const Node* p, const Node* n) { return formatModuleSeparator(p, n); }));
    case NT::CLASS_BODY_ELEMENTS: return formatClassBodyElements(node);
    case NT::TYPEALIAS: return formatTypealias(node);
    case NT::IMPORT: return formatImport(node);
    case NT::IMPORT_LIST: return formatImportList(node);
    case NT::DOC_COMMENT_LINE: return formatDocComment(node);
    case NT::MODIFIER_LIST: return formatModifierList(node);
    case NT::AMENDS_CLAUSE: case NT::EXTENDS_CLAUSE: return formatAmendsExtendsClause(node);
    case NT::MODULE_DEFINITION: return formatModuleDefinition(node);
    case NT::ANNOTATION: return formatAnnotation(node);
    case NT::MULTI_LINE_STRING_LITERAL_EXPR: return formatMultilineString(node);
    case NT::CLASS: return formatClass(node);
    case NT::CLASS_HEADER: return formatClassHeader(node);
    case NT::CLASS_HEADER_EXTENDS: return formatClassHeaderExtends(node);
    case NT::CLASS_BODY: return formatClassBody(node);
    case NT::CLASS_METHOD: case NT::OBJECT_METHOD: return formatClassMethod(node);
    case NT::CLASS_PROPERTY: case NT::OBJECT_PROPERTY: case NT::OBJECT_ENTRY:
      return formatClassProperty(node);
    case NT::CLASS_PROPERTY_HEADER: case NT::OBJECT_PROPERTY_HEADER:
    case NT::CLASS_PROPERTY_HEADER_BEGIN: case NT::OBJECT_PROPERTY_HEADER_BEGIN:
      return formatClassPropertyHeader(node);
    case NT::TYPEALIAS_HEADER: return formatTypealiasHeader(node);
    case NT::TYPEALIAS_BODY: return formatTypealiasBody(node);
    case NT::PARAMETER: return formatParameter(node);
    case NT::PARAMETER_LIST: case NT::FUNCTION_TYPE_PARAMETERS: case NT::CONSTRAINED_TYPE_CONSTRAINT:
      return formatParameterList(node, std::nullopt);
    case NT::PARAMETER_LIST_ELEMENTS: case NT::TYPE_PARAMETER_LIST_ELEMENTS:
    case NT::TYPE_ARGUMENT_LIST_ELEMENTS: case NT::CONSTRAINED_TYPE_ELEMENTS:
      return formatParameterListElements(node);
    case NT::TYPE_PARAMETER_LIST: case NT::TYPE_ARGUMENT_LIST: return formatTypeParameterList(node);
    case NT::TYPE_ANNOTATION: return formatTypeAnnotation(node);
    case NT::DECLARED_TYPE: return formatDeclaredType(node);
    case NT::UNION_TYPE: return formatUnionType(node);
    case NT::FUNCTION_TYPE: return formatFunctionType(node);
    case NT::PARENTHESIZED_TYPE: return formatParenthesizedType(node);
    case NT::PARENTHESIZED_TYPE_ELEMENTS: return formatParenthesizedTypeElements(node);
    case NT::CONSTRAINED_TYPE: return formatConstrainedType(node);
    case NT::OBJECT_BODY: return formatObjectBody(node);
    case NT::OBJECT_PARAMETER_LIST: return formatObjectParameterList(node);
    case NT::OBJECT_ENTRY_HEADER: return formatObjectEntryHeader(node);
    case NT::MEMBER_PREDICATE: return formatMemberPredicate(node);
    case NT::WHEN_GENERATOR: return formatWhenGenerator(node);
    case NT::WHEN_GENERATOR_HEADER: return formatWhenGeneratorHeader(node);
    case NT::FOR_GENERATOR: return formatForGenerator(node);
    case NT::FOR_GENERATOR_HEADER: return formatForGeneratorHeader(node);
    case NT::FOR_GENERATOR_HEADER_DEFINITION: return formatForGeneratorHeaderDefinition(node);
    case NT::FOR_GENERATOR_HEADER_DEFINITION_HEADER:
      return formatForGeneratorHeaderDefinitionHeader(node);
    case NT::ARGUMENT_LIST: return formatArgumentList(node, false);
    case NT::ARGUMENT_LIST_ELEMENTS: return formatArgumentListElements(node, false, false);
    case NT::QUALIFIED_ACCESS_EXPR: return formatQualifiedAccessExpression(node);
    case NT::UNQUALIFIED_ACCESS_EXPR: return formatUnqualifiedAccessExpression(node);
    case NT::QUALIFIED_IDENTIFIER: return formatQualifiedIdentifier(node);
    case NT::NEW_EXPR: case NT::AMENDS_EXPR: case NT::NEW_HEADER: return formatNewExpr(node);
    case NT::BINARY_OP_EXPR: return formatBinaryOpExpr(node);
    case NT::IF_EXPR: return formatIf(node);
    case NT::IF_HEADER: return formatIfHeader(node);
    case NT::IF_CONDITION: return formatIfCondition(node);
    case NT::IF_ELSE_EXPR: return formatIfElse(node);
    case NT::LET_EXPR: return formatLetExpr(node);
    case NT::LET_PARAMETER_DEFINITION: return formatLetParameterDefinition(node);
    case NT::LET_PARAMETER: return arena_.indent({formatClassProperty(node)});
    case NT::FUNCTION_LITERAL_EXPR: return formatFunctionLiteralExpr(node);
    case NT::FUNCTION_LITERAL_BODY: return formatFunctionLiteralBody(node);
    case NT::PARENTHESIZED_EXPR: return formatParenthesizedExpr(node);
    case NT::PARENTHESIZED_EXPR_ELEMENTS: return formatParenthesizedExprElements(node);
    case NT::THROW_EXPR: case NT::TRACE_EXPR: case NT::READ_EXPR:
      return formatTraceThrowReadExpr(node);
    case NT::SEMICOLON: case NT::OBJECT_MEMBER_LIST:
      break;
  }
  throw std::logic_error("Unknown node type: " + std::string(nodeTypeName(node->type())));
}

Builder::FNodes Builder::formatGenericWithGen(NodeList children, const SeparatorFn& separator,
                                              const GeneratorFn& generator) {
  FNodes out;
  out.reserve(children.size() * 2);
  // Semicolons are dropped; each node is formatted once its next neighbour is known.
  const Node* pending = nullptr;
  size_t kept = 0;
  for (const Node* child : children) {
    if (isSemicolon(child)) continue;
    if (pending) {
      out.push_back(generator ? generator(pending, child) : format(pending));
      if (const FormatNode* sep = getSeparator(pending, child, separator)) out.push_back(sep);
    }
    pending = child;
    ++kept;
  }
  if (pending) {
    // A lone node is formatted as itself; the generator is for nodes among siblings.
    out.push_back(generator && kept > 1 ? generator(pending, nullptr) : format(pending));
  }
  return out;
}

// A block comment that trails a node on its line gets a plain space before what follows it on
// that line; where the construct breaks between that node and what follows (before a "|" of a
// union or a "." of a chain, after a binary minus), the space would take the break away, and a
// broken construct would leave its next part behind on the comment's line. `breakBefore` gives
// the break to keep there for the node before the comment and the one after it, or nothing.
Builder::FNodes Builder::formatGenericBreakingAfterComments(NodeList children, const SeparatorFn& separator,
                                                            const BreakBeforeFn& breakBefore,
                                                            const GeneratorFn& generator) {
  FNodes out;
  out.reserve(children.size() * 2);
  const Node* before = nullptr;
  const Node* pending = nullptr;
  size_t kept = 0;
  for (const Node* child : children) {
    if (isSemicolon(child)) continue;
    ++kept;
    if (pending) {
      out.push_back(generator ? generator(pending, child) : format(pending));
      const FormatNode* sep = before && trailsOnItsLine(before, pending, child) ? breakBefore(before, child) : nullptr;
      if (!sep) sep = getSeparator(pending, child, separator);
      if (sep) out.push_back(sep);
    }
    before = pending;
    pending = child;
  }
  if (pending) out.push_back(generator && kept > 1 ? generator(pending, nullptr) : format(pending));
  return out;
}

bool Builder::trailsOnItsLine(const Node* before, const Node* comment, const Node* next) {
  return comment->type() == NT::BLOCK_COMMENT && comment->span().lineBegin == before->span().lineEnd &&
         next->span().lineBegin == comment->span().lineEnd;
}

Builder::BreakBeforeFn Builder::breakAfterComma(const FormatNode* s) const {
  return [this, s](const Node* before, const Node*) -> const FormatNode* {
    return isTerminal(before, {u","}) ? s : nullptr;
  };
}

const FormatNode* Builder::formatAfterTrailingComment(const Node* prev, const GNodes& written, const FormatNode* s,
                                                      bool ownGroup) {
  if (written.size() < 2 || !trailsOnItsLine(prev, written[0], written[1]) || written[1]->kind() == NodeKind::AFFIX) {
    return nullptr;
  }
  FNodes n{format(written[0]), s};
  FNodes rest = formatGeneric(NodeList(written).subspan(1), nullptr);
  if (ownGroup) {
    int32_t id = newId();
    n.push_back(arena_.group(id, std::move(rest)));
  } else {
    append(n, std::move(rest));
  }
  return arena_.indent(std::move(n));
}

const Node* Builder::nodeBeforeSkippingSemicolons(NodeList nodes, const Node* target) const {
  const Node* found = nullptr;
  for (const Node* n : nodes) {
    if (n == target) break;
    if (!isSemicolon(n)) found = n;
  }
  return found;
}

Builder::FNodes Builder::formatGeneric(NodeList children, const FormatNode* separator) {
  return formatGenericWithGen(children, constant(separator));
}

const FormatNode* Builder::getSeparator(const Node* prev, const Node* next,
                                        const SeparatorFn& separator) {
  if (next->kind() != NodeKind::AFFIX && bracketComments_.count(prev)) return softSpace();
  if (const FormatNode* base = getBaseSeparator(prev, next)) return base;
  return separator ? separator(prev, next) : nullptr;
}

void Builder::markBracketComments(const Node* node, std::u16string_view open) {
  NodeList children(node->children());
  size_t i = 0;
  while (i < children.size() && !isTerminalSingle(children[i], open)) ++i;
  if (i == children.size()) return;
  const Node* bracket = children[i];
  // The written nodes after the bracket in source order, up to the first element: its later
  // siblings, where one that opens with comments, at any depth (an element list, a condition, a
  // generator's names), stands for the children that hold them.
  GNodes after;
  auto collect = [this, &after](NodeList nodes) {
    for (const Node* n : nodes) {
      if (isSemicolon(n)) continue;
      after.push_back(n);
      if (n->kind() != NodeKind::AFFIX) return true;
    }
    return false;
  };
  for (++i; i < children.size(); ++i) {
    const Node* n = children[i];
    if (isSemicolon(n)) continue;
    const Node* holder = nullptr;  // the node whose children begin with the comments
    for (const Node* m = n; m->kind() != NodeKind::AFFIX && !m->children().empty();) {
      const Node* first = firstWrittenOf(m->children());
      if (!first) break;
      if (first->kind() == NodeKind::AFFIX) {
        holder = m;
        break;
      }
      m = first;
    }
    if (holder) {
      collect(holder->children());
      break;
    }
    if (collect(NodeList(&children[i], 1))) break;
  }
  if (size_t first = leadingBraceComments(bracket, after)) bracketComments_.insert(after[first - 1]);
}

bool Builder::continuesAfterComments(const Node* lineComment) {
  if (!continuationCommentsFound_) {
    continuationCommentsFound_ = true;
    std::vector<const Node*> stack;
    if (root_) stack.push_back(root_);
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      size_t runStart = 0;
      NodeList children = node->children();
      for (size_t i = 0; i < children.size(); ++i) {
        const Node* child = children[i];
        if (child->kind() == NodeKind::AFFIX) continue;
        if (child->type() == NT::ARGUMENT_LIST || child->type() == NT::CONSTRAINED_TYPE_CONSTRAINT ||
            (child->type() == NT::OPERATOR && (text(child) == u"[" || text(child) == u"-"))) {
          for (size_t k = runStart; k < i; ++k) {
            if (children[k]->type() == NT::LINE_COMMENT) continuationComments_.insert(children[k]);
          }
        }
        runStart = i + 1;
        stack.push_back(child);
      }
    }
  }
  return continuationComments_.contains(lineComment);
}

const FormatNode* Builder::getBaseSeparator(const Node* prev, const Node* next) {
  bool blank = next->span().lineBegin - prev->span().lineEnd >= 2;
  NT p = prev->type();
  // A modifier list writes its comments in front of its modifiers, so it never ends in one.
  // Imports are sorted, so whether the list ends in a line comment depends on the order they
  // were written in; a member after them has its blank line either way.
  if (p == NT::IMPORT_LIST && next->kind() != NodeKind::AFFIX) return twoNewlines_;
  // A line comment that a lone carriage return ends lets an expression go on after it on what the
  // line feeds count as the same line: a call's or a constraint's `(`, a subscript's `[` or a
  // subtraction's `-` there continues it. A line feed written after the comment would end the
  // expression in front of that token and change what the module means, so the carriage return
  // is written as it stood.
  // The same holds for comments between the line comment and such a token: the carriage return
  // in front of them stays as well. Comments between members keep the line feed, which a dropped
  // semicolon may have to stand for.
  if (p == NT::LINE_COMMENT && next->span().lineBegin == prev->span().lineEnd &&
      (next->type() == NT::ARGUMENT_LIST || next->type() == NT::CONSTRAINED_TYPE_CONSTRAINT ||
       (next->type() == NT::OPERATOR && (text(next) == u"[" || text(next) == u"-")) ||
       ((next->type() == NT::LINE_COMMENT || next->type() == NT::BLOCK_COMMENT) &&
        continuesAfterComments(prev)))) {
    return arena_.text(u"\r");
  }
  if (endsInLineComment(prev) && p != NT::MODIFIER_LIST) return blank ? twoNewlines_ : mustForceLine();
  // A comment on the line where a block comment behind the last import of the source ends is not
  // part of the imports; written after the import that sorts last, it would join another import's
  // line, where the next run would take it for that import's comment. It keeps a line of its own.
  if (p == NT::IMPORT_LIST && prev == importList_ && next->kind() == NodeKind::AFFIX &&
      next->span().lineBegin != importListWrittenEndLine_) {
    return blank ? twoNewlines_ : mustForceLine();
  }
  // A doc comment and a shebang end their line as a line comment does: a comment that a lone
  // carriage return puts after them, on what the line feeds count as the same line, would become
  // part of their text if written after a space.
  if ((p == NT::DOC_COMMENT || p == NT::DOC_COMMENT_LINE || p == NT::SHEBANG) &&
      next->span().lineBegin == prev->span().lineEnd) {
    return mustForceLine();
  }
  if (hasTrailingAffix(prev, next)) return arena_.space();
  // A comment that opens a bracketed list on a later line is written, when the list stays on one
  // line, after a space as one on the bracket's line is; the next run then finds it there and
  // keeps the same text. Broken, the list puts it on a line of its own as before.
  if (next->kind() != NodeKind::AFFIX && isTerminal(prev, {u"(", u"[", u"[[", u"<"}) && firstWrittenNode(next) &&
      firstWrittenNode(next)->kind() == NodeKind::AFFIX) {
    return softSpace();
  }
  if (p == NT::DOC_COMMENT) return mustForceLine();
  if (p == NT::ANNOTATION) return arena_.forceLine();
  if (p == NT::SHEBANG || p == NT::LINE_COMMENT || p == NT::SEMICOLON || p == NT::DOC_COMMENT_LINE ||
      next->kind() == NodeKind::AFFIX) {
    return blank ? twoNewlines_ : mustForceLine();
  }
  if (p == NT::BLOCK_COMMENT) {
    if (next->span().lineBegin == prev->span().lineEnd || singleLine_) return arena_.space();
    return arena_.forceLine();
  }
  NT n = next->type();
  if (n == NT::TYPE_ANNOTATION || n == NT::PARAMETER_LIST || n == NT::TYPE_PARAMETER_LIST ||
      n == NT::TYPE_ARGUMENT_LIST) {
    return arena_.empty();
  }
  if (isTerminal(prev, {u"[", u"!", u"@", u"[["})) return arena_.empty();
  if (isTerminal(next, {u"]", u"?", u","})) return arena_.empty();
  if (isTerminal(prev, {u"class", u"function", u"new"})) return arena_.space();
  if (isTerminal(next, {u"=", u"{", u"->", u"class", u"function"}) || n == NT::OBJECT_BODY) {
    return arena_.space();
  }
  if (p == NT::MODIFIER_LIST) return arena_.space();
  if (n == NT::DOC_COMMENT) return twoNewlines_;
  return nullptr;
}

const FormatNode* Builder::mustForceLine() const {
  if (singleLine_) throw std::logic_error("Tried to render Vyl code as single line");
  return arena_.forceLine();
}

bool Builder::isTerminal(const Node* node, std::initializer_list<std::u16string_view> texts) const {
  if (node->type() != NT::TERMINAL) return false;
  std::u16string_view t = text(node);
  for (std::u16string_view candidate : texts) {
    if (t == candidate) return true;
  }
  return false;
}

bool Builder::isTerminalSingle(const Node* node, std::u16string_view t) const {
  return node->type() == NT::TERMINAL && text(node) == t;
}

bool Builder::isSemicolon(const Node* node) const {
  return node->kind() == NodeKind::AFFIX && text(node) == u";";
}

bool Builder::isStrictBlank(std::u16string_view t) {
  for (char16_t c : t) {
    if (c != u' ' && c != u'\t') return false;
  }
  return true;
}

// Trailing semicolons are dropped from the output, so what a node ends with is its last written
// leaf: a line comment followed by a semicolon still ends the line.
bool Builder::endsInLineComment(const Node* node) {
  while (node) {
    if (node->type() == NT::LINE_COMMENT) return true;
    if (node->children().empty()) return false;
    node = lastWrittenNode(node->children());
  }
  return false;
}

const Node* Builder::lastWrittenLeaf(const Node* node) {
  while (node && !node->children().empty()) node = lastWrittenNode(node->children());
  return node;
}

bool Builder::endsWithClosingCurlyBrace(const Node* node) const {
  node = lastWrittenLeaf(node);
  return node && isTerminalSingle(node, u"}");
}

bool Builder::hasTrailingAffix(const Node* prev, const Node* next) {
  if (next->kind() == NodeKind::AFFIX) return next->span().lineBegin == prev->span().lineEnd;
  const Node* first = firstWrittenNode(next);
  return first && first->kind() == NodeKind::AFFIX && first->span().lineBegin == prev->span().lineEnd;
}

// The last of nodes that is not a semicolon, which the output drops; null when there is none.
const Node* Builder::lastWrittenNode(NodeList nodes) {
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if ((*it)->type() != NT::SEMICOLON) return *it;
  }
  return nullptr;
}

const Node* Builder::firstWrittenOf(NodeList nodes) {
  for (const Node* node : nodes) {
    if (node->type() != NT::SEMICOLON) return node;
  }
  return nullptr;
}

std::vector<const Node*> Builder::writtenChildren(const Node* node) {
  std::vector<const Node*> out;
  for (const Node* child : node->children()) {
    if (child->type() != NT::SEMICOLON) out.push_back(child);
  }
  return out;
}

bool Builder::writesOnlyBrackets(const Node* body) {
  size_t written = 0;
  for (const Node* child : body->children()) {
    if (child->type() == NT::SEMICOLON || (!child->children().empty() && !firstWrittenNode(child))) continue;
    ++written;
  }
  return written == 2;
}

// Semicolons inside a node are dropped from the output, so the leaf written first is the first
// one reached through children that are not semicolons; a semicolon must not earn a space.
const Node* Builder::firstWrittenNode(const Node* node) {
  for (const Node* n = node;;) {
    if (n->children().empty()) return n;
    const Node* first = nullptr;
    for (const Node* child : n->children()) {
      if (child->type() != NT::SEMICOLON) {
        first = child;
        break;
      }
    }
    if (!first) return nullptr;
    n = first;
  }
}

const Node* Builder::firstProperChild(const Node* node) {
  for (const Node* child : node->children()) {
    if (child->kind() != NodeKind::AFFIX && child->type() != NT::TERMINAL) return child;
  }
  return nullptr;
}

int Builder::countProperNodes(NodeList list) {
  int n = 0;
  for (const Node* child : list) {
    if (child->kind() != NodeKind::AFFIX && child->type() != NT::TERMINAL) ++n;
  }
  return n;
}

const Node* Builder::lastProperNode(NodeList list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if ((*it)->kind() != NodeKind::AFFIX && (*it)->type() != NT::TERMINAL) return *it;
  }
  return nullptr;
}

bool Builder::isObjectLike(const Node* node) {
  NT t = node->type();
  return t == NT::NEW_EXPR || t == NT::FUNCTION_LITERAL_EXPR || t == NT::AMENDS_EXPR;
}

Builder::FNodes Builder::indentAfterFirstNewline(const FNodes& nodes, bool wrapInGroup) {
  size_t i = 0;
  for (; i < nodes.size(); ++i) {
    FormatKind k = nodes[i]->kind;
    if (k == FormatKind::SpaceOrLine || k == FormatKind::ForceLine || k == FormatKind::Line) break;
  }
  if (i == nodes.size() || i == 0) return nodes;
  FNodes out(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(i));
  const FormatNode* rest = arena_.indent(FNodes(nodes.begin() + static_cast<std::ptrdiff_t>(i), nodes.end()));
  out.push_back(wrapInGroup ? arena_.group(newId(), {rest}) : rest);
  return out;
}

bool Builder::shouldMultilineNodes(const Node* node,
                                   const std::function<bool(const Node*)>& predicate) const {
  const auto& c = node->children();
  for (size_t i = 0; i + 1 < c.size(); ++i) {
    if ((predicate(c[i]) || predicate(c[i + 1])) && c[i + 1]->span().lineBegin > c[i]->span().lineEnd) {
      return true;
    }
  }
  return false;
}

bool Builder::isMultilineList(NodeList nodes) {
  return !nodes.empty() && nodes.front()->span().lineBegin < nodes.back()->span().lineEnd;
}

Builder::FNodes Builder::groupNonPrefixes(const Node* node,
                                          const std::function<const FormatNode*(NodeList)>& groupFn) {
  const auto& c = node->children();
  auto isPrefix = [](const Node* n) {
    return n->kind() == NodeKind::AFFIX || n->type() == NT::DOC_COMMENT || n->type() == NT::ANNOTATION;
  };
  if (c.empty() || !isPrefix(c.front())) return {groupFn(c)};
  size_t i = 1;
  while (i < c.size() && isPrefix(c[i])) ++i;
  if (i == c.size()) return {groupFn(c)};
  NodeList all(c);
  // Semicolons among the prefixes are dropped from the output, so they decide no separator:
  // the one written after the prefixes is that of the last prefix that is written.
  const Node* lastPrefix = lastWrittenNode(all.subspan(0, i));
  if (!lastPrefix) return {groupFn(all.subspan(i))};
  FNodes out = formatGeneric(all.subspan(0, i), softSpace());
  const FormatNode* sep = getBaseSeparator(lastPrefix, c[i]);
  out.push_back(sep ? sep : softSpace());
  out.push_back(groupFn(all.subspan(i)));
  return out;
}

const FormatNode* Builder::groupOnSpace(std::span<const FormatNode* const> nodes) {
  if (nodes.empty()) return arena_.group(newId(), {});
  FNodes out{nodes.front()};
  for (size_t i = 1; i < nodes.size(); ++i) {
    FormatKind k = nodes[i]->kind;
    if (k == FormatKind::Space || k == FormatKind::SpaceOrLine) {
      out.push_back(groupOnSpace(nodes.subspan(i)));
      break;
    }
    out.push_back(nodes[i]);
  }
  return arena_.group(newId(), std::move(out));
}

void Builder::gatherFacts(const Node* node, GNodes& parts, int& lambdaCalls, int& calls,
                          int& prefixEnd) {
  for (const Node* child : node->children()) {
    if (child->type() == NT::QUALIFIED_ACCESS_EXPR) {
      gatherFacts(child, parts, lambdaCalls, calls, prefixEnd);
      continue;
    }
    parts.push_back(child);
    if (isMethodCall(child)) {
      ++calls;
      if (hasFunctionLiteral(child, 2)) ++lambdaCalls;
    } else if (calls == 0) {
      prefixEnd = static_cast<int>(parts.size()) - 1;
    }
  }
}

}  // namespace vyl::formatter
