// Layout of strings, object bodies and generators, calls and chains, and the other expressions.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "formatter/builder.h"
#include "parser/operator.h"

namespace vyl::formatter {

using NT = NodeType;

namespace {

// Whether the layout of the nodes writes a line break in any mode: a line comment ends its line,
// and a multi-line string writes its own lines.
bool holdsForcedLineBreak(std::span<const Node* const> nodes) {
  for (const Node* node : nodes) {
    if (node->type() == NT::LINE_COMMENT || node->type() == NT::MULTI_LINE_STRING_LITERAL_EXPR) return true;
    if (holdsForcedLineBreak(node->children())) return true;
  }
  return false;
}

}  // namespace

Builder::FNodes Builder::formatStringParts(NodeList parts) {
  FNodes out;
  const Node* prev = nullptr;
  bool interpolation = false;
  size_t i = 0;
  while (i < parts.size()) {
    if (!interpolation) {
      const Node* part = parts[i++];
      if (part->type() == NT::TERMINAL && text(part).ends_with(u"(")) interpolation = true;
      const FormatNode* f = format(part);
      if (f->kind == FormatKind::Nodes) {
        append(out, f->nodes);
      } else {
        out.push_back(f);
      }
      prev = part;
      continue;
    }
    size_t end = i;
    while (end < parts.size() && !isTerminalSingle(parts[end], u")")) ++end;
    NodeList collected = parts.subspan(i, end - i);
    bool saved = singleLine_;
    // An interpolation written on one line is kept on one line, unless it ends in a line comment
    // or a comment stands on another line than its opener or its ")": the line break that the
    // comment needs could not be written in single-line mode, and one kept after a comment must
    // keep the interpolation out of that mode on the next run too.
    const Node* last = lastWrittenNode(collected);
    // Semicolons are dropped, so the separators are those of the first and last nodes written.
    const Node* first = firstWrittenOf(collected);
    bool commentOnOtherLine =
        (first && first->kind() == NodeKind::AFFIX && first->span().lineBegin > prev->span().lineEnd) ||
        (last && end < parts.size() && last->kind() == NodeKind::AFFIX &&
         parts[end]->span().lineBegin > last->span().lineEnd);
    // A line comment or a multi-line string inside must write its line breaks, also when the
    // spans put the whole interpolation on one line: they count line feeds only, and a lone
    // carriage return ends such a comment or a line of such a string all the same.
    singleLine_ = !isMultilineList(collected) && !(last == nullptr || endsInLineComment(last)) &&
                  !commentOnOtherLine && !holdsForcedLineBreak(collected);
    if (first) {
      // The interpolation is one node of the string's list: a multi-line string moves the text
      // after each of its own line breaks, which a line break inside the code must not cause.
      FNodes code;
      if (const FormatNode* sep = getBaseSeparator(prev, first)) code.push_back(sep);
      append(code, formatGeneric(collected, nullptr));
      if (end < parts.size()) {
        if (const FormatNode* sep = getBaseSeparator(last, parts[end])) code.push_back(sep);
      }
      out.push_back(arena_.nodes(std::move(code)));
    }
    singleLine_ = saved;
    interpolation = false;
    i = end;
  }
  return out;
}

const FormatNode* Builder::formatMultilineString(const Node* node) {
  // The closing delimiter's column, from the blank text in front of it on its own line (the
  // parser has checked that nothing else stands there). The token columns would not do: they
  // restart only at line feeds, while a lone carriage return also ends a line of the string.
  NodeList children(node->children());
  const Node* indent = children[children.size() - 2];
  int32_t endQuoteCol = indent->type() == NT::STRING_CHARS ? indent->span().length + 1 : 1;
  return arena_.multilineStringGroup(endQuoteCol, formatStringParts(node->children()));
}

const FormatNode* Builder::formatObjectBody(const Node* node) {
  if (writesOnlyBrackets(node)) return arena_.text(u"{}");
  int32_t b = newId();
  // The parameter list writes the space after the brace itself, also when a comment on the
  // brace's line begins it, so the brace is followed directly by the list.
  NodeList children(node->children());
  FNodes out;
  size_t from = 0;
  for (size_t k = 1; k < children.size(); ++k) {
    if (isSemicolon(children[k])) continue;
    if (children[k]->type() == NT::OBJECT_PARAMETER_LIST) {
      out.push_back(format(children[0]));
      from = k;
    }
    break;
  }
  append(out, formatGenericWithGen(
             children.subspan(from),
             [this](const Node* prev, const Node* next) {
               if (next->type() == NT::OBJECT_PARAMETER_LIST) return arena_.empty();
               if (isTerminalSingle(prev, u"{") || isTerminalSingle(next, u"}")) {
                 if (next->span().lineBegin == prev->span().lineEnd) return softSpace();
                 return forcedSpaceBreak();
               }
               return softSpace();
             },
             [this, b, children](const Node* child, const Node*) {
               if (child->type() == NT::OBJECT_MEMBER_LIST) {
                 return formatObjectMemberList(child, b, nodeBeforeSkippingSemicolons(children, child));
               }
               return format(child);
             }));
  return arena_.group(b, std::move(out));
}

const FormatNode* Builder::formatObjectMemberList(const Node* node, int32_t bodyId, const Node* open) {
  auto sameLine = [this, bodyId]() -> const FormatNode* {
    if (singleLine_) return arena_.text(u"; ");
    return arena_.ifWrap(bodyId, arena_.line(), arena_.text(u"; "));
  };
  SeparatorFn memberSeparator = [this, sameLine](const Node* prev, const Node* next) {
    int32_t d = next->span().lineBegin - prev->span().lineEnd;
    if (d == 0) return sameLine();
    if (d == 1) return forcedBreak();
    return twoNewlines_;
  };
  // A member that follows the previous one with nothing but block comments between them, and no
  // line break outside those comments, needs a separator after the comments: the source's
  // semicolon is dropped, and a comment alone does not keep the next member apart
  // (`1 /* c */ -2` is one subtraction, `[k] = 1 /* c */ [j] = 2` a subscript).
  // Block comments behind the opening brace (or the parameters' arrow) stay on its line, and the
  // first member keeps the break in front of it that it has without them.
  size_t first = open ? leadingBraceComments(open, node->children()) : 0;
  const Node* firstMember = first > 0 ? node->children()[first] : nullptr;
  FNodes out;
  const Node* pending = nullptr;
  bool attached = false;  // only block comments, without a line break around them, since the last member
  for (const Node* child : node->children()) {
    if (isSemicolon(child)) continue;
    if (pending) {
      out.push_back(format(pending));
      if (pending->kind() != NodeKind::AFFIX) {
        attached = true;
      } else if (pending->type() != NT::BLOCK_COMMENT) {
        attached = false;
      }
      bool joined = child->span().lineBegin == pending->span().lineEnd;
      const FormatNode* sep = nullptr;
      bool separates = false;  // the separator is the one between members sharing a line
      if (child == firstMember) {
        sep = softSpace();
      } else if (attached && joined && pending->type() == NT::BLOCK_COMMENT && child->kind() != NodeKind::AFFIX) {
        sep = sameLine();
        separates = true;
      } else {
        sep = getBaseSeparator(pending, child);
        if (!sep) {
          sep = memberSeparator(pending, child);
          separates = joined;
        }
      }
      // The block comments after a modifier are written in front of the member's modifiers; on a
      // line shared with the previous member they would then follow the separator, where the next
      // run finds them behind that member and puts them before the separator. So they are
      // written there at once.
      const Node* list = nullptr;
      GNodes hoisted = separates && child->kind() != NodeKind::AFFIX ? leadingModifierBlockComments(child, &list)
                                                                        : GNodes();
      if (!hoisted.empty()) {
        out.push_back(arena_.space());
        append(out, formatGeneric(hoisted, arena_.space()));
        memberListHoistedModifierList_ = list;
      }
      if (sep) out.push_back(sep);
      attached = attached && joined;
    }
    pending = child;
  }
  if (pending) out.push_back(format(pending));
  return arena_.indent(std::move(out));
}

const FormatNode* Builder::formatObjectParameterList(const Node* node) {
  int32_t p = newId();
  const FormatNode* params = arena_.nodes(formatGeneric(node->children(), softSpace()));
  const FormatNode* flat = arena_.nodes({arena_.space(), params});
  if (singleLine_) return arena_.group(p, {flat});
  return arena_.group(p, {arena_.ifWrap(p, arena_.indent({arena_.indent({arena_.line(), params})}), flat)});
}

const FormatNode* Builder::formatObjectEntryHeader(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGeneric(node->children(), softSpace()));
}

const FormatNode* Builder::formatMemberPredicate(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), constant(softSpace()),
                                               [this](const Node* child, const Node* next) {
                                                 if (!next && child->type() != NT::OBJECT_BODY) {
                                                   return arena_.indent({format(child)});
                                                 }
                                                 return format(child);
                                               }));
}

const FormatNode* Builder::formatForGenerator(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), [this](const Node* prev, const Node* next) {
    if (prev->type() == NT::FOR_GENERATOR_HEADER || next->type() == NT::FOR_GENERATOR_HEADER) {
      return arena_.space();
    }
    return softSpace();
  }));
}

const FormatNode* Builder::formatForGeneratorHeader(const Node* node) {
  markBracketComments(node, u"(");
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), [this](const Node* prev, const Node* next) {
    if (isTerminalSingle(prev, u"(") || isTerminalSingle(next, u")")) return softLine();
    return static_cast<const FormatNode*>(nullptr);
  }));
}

const FormatNode* Builder::formatForGeneratorHeaderDefinition(const Node* node) {
  int32_t id = newId();
  FNodes parts = formatGenericWithGen(
      node->children(),
      [this](const Node*, const Node* next) { return isObjectLike(next) ? arena_.space() : softSpace(); },
      [this](const Node* child, const Node*) {
        if (child->kind() == NodeKind::EXPR && !isObjectLike(child)) return arena_.indent({format(child)});
        return format(child);
      });
  return arena_.indent({arena_.group(id, std::move(parts))});
}

const FormatNode* Builder::formatForGeneratorHeaderDefinitionHeader(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGeneric(node->children(), softSpace()));
}

const FormatNode* Builder::formatWhenGenerator(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), [this](const Node* prev, const Node* next) {
    if (prev->type() == NT::WHEN_GENERATOR_HEADER || isTerminal(prev, {u"when", u"else"}) ||
        isTerminalSingle(next, u"else")) {
      return arena_.space();
    }
    return softSpace();
  }));
}

const FormatNode* Builder::formatWhenGeneratorHeader(const Node* node) {
  markBracketComments(node, u"(");
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), parenthesisSeparator(u"(", u")"),
                                               [this](const Node* child, const Node*) {
                                                 if (child->kind() != NodeKind::AFFIX &&
                                                     child->type() != NT::TERMINAL) {
                                                   return arena_.indent({format(child)});
                                                 }
                                                 return format(child);
                                               }));
}

const FormatNode* Builder::formatArgumentList(const Node* node, bool isMap) {
  if (writesOnlyBrackets(node)) return arena_.text(u"()");
  markBracketComments(node, u"(");
  bool trailing = hasTrailingLambda(node);
  if (trailing && isMap) {
    // The pairs of a Map call break between them whatever its last argument is; with the bare
    // parentheses of a trailing argument, the next run would see those breaks after commas and
    // lay the call out as a plain list. So a call of two or more pairs keeps the list's breaks.
    const Node* elements = firstProperChild(node);
    if (elements && countProperNodes(elements->children()) >= 3) trailing = false;
  }
  int32_t g = newId();
  return arena_.group(
      g, formatGenericWithGen(
             node->children(),
             [this, trailing, g](const Node* prev, const Node* next) {
               bool close = isTerminalSingle(next, u")");
               if (isTerminalSingle(prev, u"(") || close) {
                 const FormatNode* x = trailing ? arena_.empty() : softLine();
                 if (close && !trailing && grammarVersion_ != GrammarVersion::V1 && !singleLine_) {
                   return arena_.ifWrap(g, arena_.nodes({arena_.text(u","), x}), x);
                 }
                 return x;
               }
               return softSpace();
             },
             [this, trailing, isMap](const Node* child, const Node*) {
               if (child->type() == NT::ARGUMENT_LIST_ELEMENTS) {
                 return formatArgumentListElements(child, trailing, isMap);
               }
               return format(child);
             }));
}

const FormatNode* Builder::formatArgumentListElements(const Node* node, bool trailingLambda, bool isMap) {
  bool multiline = shouldMultilineNodes(node, [this](const Node* n) { return isTerminal(n, {u","}); });
  const FormatNode* argumentBreak = multiline ? forcedSpaceBreak() : softSpace();
  SeparatorFn argumentSeparator = constant(argumentBreak);
  NodeList children(node->children());
  if (isMap) {
    GNodes pairs = pairArguments(children);
    auto pairLayout = [this](const Node* pair) {
      int32_t id = newId();
      return arena_.group(id, formatGeneric(pair->children(), softSpace()));
    };
    // A single pair gets the pair layout too, so that a one-entry map is laid out like longer ones;
    // a semicolon in front of it is dropped and makes no second element.
    GNodes written;
    for (const Node* pair : pairs) {
      if (pair->type() != NT::SEMICOLON) written.push_back(pair);
    }
    if (written.size() == 1 && written[0]->type() == NT::ARGUMENT_LIST_ELEMENTS) {
      return arena_.indent({pairLayout(written[0])});
    }
    // A block comment behind the comma between two pairs keeps the break after that comma.
    return arena_.indent(formatGenericBreakingAfterComments(
        pairs, argumentSeparator, breakAfterComma(argumentBreak), [this, pairLayout](const Node* child, const Node*) {
          if (child->type() == NT::ARGUMENT_LIST_ELEMENTS) return pairLayout(child);
          return format(child);
        }));
  }
  if (!trailingLambda) {
    return arena_.indent(formatGenericBreakingAfterComments(children, argumentSeparator, breakAfterComma(argumentBreak)));
  }
  size_t i = children.size();
  for (size_t k = children.size(); k-- > 0;) {
    if (isObjectLike(children[k])) {
      i = k;
      break;
    }
  }
  NodeList before = children.subspan(0, i);
  NodeList after = children.subspan(i);
  const FormatNode* end = endsWithClosingCurlyBrace(lastWrittenNode(after)) ? arena_.empty() : softLine();
  FNodes t = formatGenericWithGen(after, argumentSeparator);
  // Semicolons are dropped, so one in front of the trailing argument forces nothing.
  const Node* lastBefore = lastWrittenNode(before);
  if (!lastBefore) {
    int32_t a = newId();
    int32_t b = newId();
    return arena_.group(b, {arena_.group(a, std::move(t)), end});
  }
  const FormatNode* base = getBaseSeparator(lastBefore, after.front());
  const FormatNode* mid = base ? base : arena_.space();
  FNodes bNodes = formatGenericBreakingAfterComments(before, argumentSeparator, breakAfterComma(argumentBreak));
  // Broken one argument per line, the trailing argument starts its line also after a block
  // comment behind the last comma.
  const Node* commaBefore = nodeBeforeSkippingSemicolons(before, lastBefore);
  const FormatNode* brokenMid = base;
  if (commaBefore && isTerminal(commaBefore, {u","}) && trailsOnItsLine(commaBefore, lastBefore, after.front())) {
    brokenMid = argumentBreak;
  }
  int32_t a = newId();
  int32_t b = newId();
  int32_t c = newId();
  if (countProperNodes(before) < 2 || singleLine_) {
    return arena_.group(c, {arena_.group(a, std::move(bNodes)), mid, arena_.group(b, std::move(t)), end});
  }
  // Leading arguments that do not fit on the call's line would break after their commas, and the
  // next run, seeing those line breaks, lays the call out as a plain argument list. So when they
  // break, the whole list takes that layout at once: one argument per line, indented. The broken
  // form sits inside the leading arguments' group, whose width counts only its flat form; the
  // indentation opens at the start of a line, so that the columns stay exact.
  const FormatNode* leadingFlat = arena_.nodes(std::move(bNodes));
  const FormatNode* trailingArg = arena_.group(b, std::move(t));
  const FormatNode* broken = arena_.nodes(
      {softLine(), arena_.indent({leadingFlat, brokenMid ? brokenMid : softSpace(), trailingArg}),
       grammarVersion_ == GrammarVersion::V1 ? softLine() : arena_.nodes({arena_.text(u","), softLine()})});
  return arena_.group(c, {arena_.group(a, {arena_.ifWrap(a, broken, leadingFlat)}),
                          arena_.ifWrap(a, arena_.empty(), arena_.nodes({mid, trailingArg, end}))});
}

bool Builder::hasTrailingLambda(const Node* node) const {
  const Node* elements = firstProperChild(node);
  if (!elements || elements->children().empty()) return false;
  const auto& c = elements->children();
  const Node* lastWritten = lastWrittenNode(c);
  if (lastWritten && lastWritten->type() == NT::LINE_COMMENT) return false;
  // Arguments that begin with a comment are laid out as a list, which gives the comment its place.
  const Node* first = firstWrittenNode(elements);
  if (first && first->kind() == NodeKind::AFFIX) return false;
  int n = countProperNodes(c);
  bool last = true;
  for (size_t k = c.size(); k-- > 0;) {
    const Node* child = c[k];
    if (child->kind() == NodeKind::AFFIX || child->type() == NT::TERMINAL) continue;
    if (last) {
      if (!isObjectLike(child)) return false;
      const Node* before = k > 0 ? lastWrittenNode(NodeList(c).subspan(0, k)) : nullptr;
      if (before && before->type() == NT::LINE_COMMENT) return false;
      last = false;
    } else if (isObjectLike(child)) {
      return false;
    }
  }
  if (n < 3) return true;
  return !shouldMultilineNodes(elements, [this](const Node* x) { return isTerminal(x, {u","}); });
}

Builder::GNodes Builder::pairArguments(NodeList children) {
  GNodes result;
  GNodes current;
  int commas = 0;
  for (const Node* child : children) {
    if (isTerminalSingle(child, u",")) {
      if (commas == 1) {
        GNodes moved;
        while (!current.empty() && current.back()->kind() == NodeKind::AFFIX) {
          moved.push_back(current.back());
          current.pop_back();
        }
        if (!current.empty()) result.push_back(pairNodes_.make(NT::ARGUMENT_LIST_ELEMENTS, std::move(current)));
        result.insert(result.end(), moved.rbegin(), moved.rend());
        result.push_back(child);
        current = GNodes();
        commas = 0;
      } else {
        current.push_back(child);
        ++commas;
      }
    } else if (current.empty() && child->kind() == NodeKind::AFFIX) {
      result.push_back(child);
    } else {
      current.push_back(child);
    }
  }
  if (!current.empty()) result.push_back(pairNodes_.make(NT::ARGUMENT_LIST_ELEMENTS, std::move(current)));
  return result;
}

const FormatNode* Builder::formatUnqualifiedAccessExpression(const Node* node) {
  const auto& c = node->children();
  if (c.size() == 1) return format(c.front());
  SeparatorFn nothing = [](const Node*, const Node*) { return static_cast<const FormatNode*>(nullptr); };
  const Node* name = firstProperChild(node);
  if (name && text(name) == u"Map") {
    return arena_.nodes(formatGenericWithGen(c, nothing, [this](const Node* child, const Node*) {
      if (child->type() == NT::ARGUMENT_LIST) return formatArgumentList(child, true);
      return format(child);
    }));
  }
  return arena_.nodes(formatGenericWithGen(c, nothing));
}

bool Builder::isMethodCall(const Node* node) {
  return node && node->type() == NT::UNQUALIFIED_ACCESS_EXPR && node->findChildByType(NT::ARGUMENT_LIST);
}

bool Builder::hasFunctionLiteral(const Node* node, int depth) {
  if (node->type() == NT::FUNCTION_LITERAL_EXPR) return true;
  for (const Node* child : node->children()) {
    if (child->type() == NT::FUNCTION_LITERAL_EXPR) return true;
  }
  if (depth < 1) return false;
  for (const Node* child : node->children()) {
    if (hasFunctionLiteral(child, depth - 1)) return true;
  }
  return false;
}

const FormatNode* Builder::formatQualifiedAccessExpression(const Node* node) {
  GNodes parts;
  int lambdaCalls = 0;
  int calls = 0;
  int prefixEnd = 0;
  gatherFacts(node, parts, lambdaCalls, calls, prefixEnd);
  // The chain is split in front of the operator of its first call; comments and semicolons
  // between that operator and the call stay behind it, or the chain would break after the dot.
  while (prefixEnd > 0 && parts[static_cast<size_t>(prefixEnd)]->kind() == NodeKind::AFFIX) --prefixEnd;
  std::vector<const Node*> spacedOperators = operatorsThatJoinTheirReceiver(parts);
  auto spaced = [&spacedOperators](const Node* op) {
    return std::find(spacedOperators.begin(), spacedOperators.end(), op) != spacedOperators.end();
  };
  SeparatorFn prefixSeparator = [this, &spaced](const Node* prev, const Node* next) -> const FormatNode* {
    if (prev->type() == NT::OPERATOR) return nullptr;
    if (next->type() == NT::OPERATOR) return spaced(next) ? softSpace() : softLine();
    return softSpace();
  };
  SeparatorFn chainSeparator = [this, lambdaCalls, &spaced](const Node* prev, const Node* next) -> const FormatNode* {
    if (prev->type() == NT::OPERATOR) return nullptr;
    if (next->type() == NT::OPERATOR) {
      if (lambdaCalls >= 2) return forcedBreak();
      return spaced(next) ? softSpace() : softLine();
    }
    return softSpace();
  };
  // A block comment behind a member keeps the break before the dot that follows it.
  auto prefixBreak = [this](const Node*, const Node* next) -> const FormatNode* {
    return next->type() == NT::OPERATOR ? softSpace() : nullptr;
  };
  auto chainBreak = [this, lambdaCalls](const Node*, const Node* next) -> const FormatNode* {
    if (next->type() != NT::OPERATOR) return nullptr;
    return lambdaCalls >= 2 ? forcedBreak() : softSpace();
  };
  FNodes layout;
  if (calls == 1 && isMethodCall(lastProperNode(parts))) {
    const Node* call = parts.back();
    size_t k = 0;
    while (k < call->children().size() && call->children()[k]->type() != NT::ARGUMENT_LIST) ++k;
    GNodes head(parts.begin(), parts.end() - 1);
    head.insert(head.end(), call->children().begin(), call->children().begin() + static_cast<std::ptrdiff_t>(k));
    GNodes tail(call->children().begin() + static_cast<std::ptrdiff_t>(k), call->children().end());
    layout = indentAfterFirstNewline(formatGenericBreakingAfterComments(head, prefixSeparator, prefixBreak), true);
    if (const FormatNode* s = getBaseSeparator(head.back(), tail.front())) layout.push_back(s);
    append(layout, formatGenericWithGen(tail, chainSeparator));
  } else if (calls >= 1 && prefixEnd >= 1) {
    NodeList all(parts);
    NodeList prefix = all.subspan(0, prefixEnd);
    layout = indentAfterFirstNewline(formatGenericBreakingAfterComments(prefix, prefixSeparator, prefixBreak), true);
    // The prefix may end in a comment; a line comment there must end its line, or the rest of
    // the chain would be written into it.
    const Node* last = lastWrittenNode(prefix);
    const FormatNode* s = last ? getBaseSeparator(last, all[prefixEnd]) : nullptr;
    const Node* beforeLast = nodeBeforeSkippingSemicolons(prefix, last);
    if (last && beforeLast && trailsOnItsLine(beforeLast, last, all[prefixEnd])) s = softSpace();
    layout.push_back(s ? s : spaced(all[prefixEnd]) ? softSpace() : softLine());
    append(layout, formatGenericBreakingAfterComments(all.subspan(prefixEnd), chainSeparator, chainBreak));
  } else {
    layout = formatGenericBreakingAfterComments(parts, chainSeparator, chainBreak);
  }
  int32_t g = newId();
  return arena_.group(g, indentAfterFirstNewline(layout, parts.size() == node->children().size()));
}

// A `.` or `?.` written right after its receiver must not make other tokens of the two: a type
// ending in `?` (x is Int? .a, x is Int? ?.a) would read back as `?.` or `??`, and a decimal
// integer before a name that starts with `_` (1 ._a) as a number whose fraction starts with `_`.
std::vector<const Node*> Builder::operatorsThatJoinTheirReceiver(NodeList parts) const {
  std::vector<const Node*> out;
  const Node* receiver = nullptr;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Node* part = parts[i];
    if (part->kind() == NodeKind::AFFIX) {
      // A comment between them is written with its spaces; a semicolon is dropped.
      if (!isSemicolon(part)) receiver = nullptr;
      continue;
    }
    if (part->type() != NT::OPERATOR) {
      receiver = part;
      continue;
    }
    const Node* last = lastWrittenLeaf(receiver);
    receiver = nullptr;
    if (!last) continue;
    std::u16string_view before = text(last);
    std::u16string_view op = text(part);
    if (before.empty()) continue;
    if (before.back() == u'?') {
      out.push_back(part);
      continue;
    }
    if (op != u"." || last->type() != NT::INT_LITERAL_EXPR) continue;
    bool decimal = true;
    for (char16_t c : before) decimal = decimal && ((c >= u'0' && c <= u'9') || c == u'_');
    const Node* name = nullptr;
    for (size_t k = i + 1; k < parts.size() && !name; ++k) {
      if (parts[k]->kind() != NodeKind::AFFIX) name = firstWrittenNode(parts[k]);
    }
    if (decimal && name && !text(name).empty() && text(name).front() == u'_') out.push_back(part);
  }
  return out;
}

const FormatNode* Builder::formatQualifiedIdentifier(const Node* node) {
  // Semicolons are dropped: one after the first name must not earn that name a space.
  GNodes written = writtenChildren(node);
  NodeList c(written);
  if (c.size() == 1) return format(c.front());
  FNodes rest = formatGenericWithGen(c.subspan(1), [this](const Node* prev, const Node*) -> const FormatNode* {
    if (prev->type() == NT::TERMINAL) return nullptr;
    return softLine();
  });
  int32_t g = newId();
  // A comment right after the first name keeps its place as it does after any other code: on
  // that line after one space, or where the base rules put it.
  const FormatNode* first = getBaseSeparator(c[0], c[1]);
  return arena_.group(g, {format(c.front()), first ? first : softLine(), arena_.indent(std::move(rest))});
}

int32_t Builder::operatorPrecedence(const Node* node) const {
  for (const Node* child : node->children()) {
    if (child->type() == NT::OPERATOR) return parser::operatorPrec(parser::operatorByName(text(child)));
  }
  return -1;
}

Builder::GNodes Builder::flattenBinaryOperatorExprs(const Node* node, int32_t prec) const {
  if (operatorPrecedence(node) != prec) return {node};
  GNodes out;
  for (const Node* child : node->children()) {
    if (child->type() == NT::BINARY_OP_EXPR) {
      GNodes inner = flattenBinaryOperatorExprs(child, prec);
      out.insert(out.end(), inner.begin(), inner.end());
    } else {
      out.push_back(child);
    }
  }
  return out;
}

const FormatNode* Builder::formatBinaryOpExpr(const Node* node) {
  GNodes flat = flattenBinaryOperatorExprs(node, operatorPrecedence(node));
  bool multiline = shouldMultilineNodes(node, [](const Node* n) { return n->type() == NT::OPERATOR; });
  const FormatNode* b = multiline ? forcedSpaceBreak() : softSpace();
  auto separator = [this, b](const Node* prev, const Node* next) {
    if (prev->type() == NT::OPERATOR) return text(prev) == u"-" ? b : arena_.space();
    if (next->type() == NT::OPERATOR) return text(next) == u"-" ? arena_.space() : b;
    return b;
  };
  // Broken, every operator but minus starts its line and the operand after a minus starts its
  // line, also where a block comment behind the operand or the minus stands between: kept on the
  // comment's line, the next part would stay on a line that the next run finds next to a line
  // break, and that run would lay the chain out again.
  FNodes layout = formatGenericBreakingAfterComments(flat, separator, [this, b](const Node* before, const Node* next) {
    bool breaks = next->type() == NT::OPERATOR ? text(next) != u"-"
                                                : before->type() == NT::OPERATOR && text(before) == u"-";
    return breaks ? b : nullptr;
  });
  int32_t g = newId();
  return arena_.group(g, indentAfterFirstNewline(layout, flat.size() == node->children().size()));
}

const FormatNode* Builder::formatIf(const Node* node) {
  const FormatNode* s = node->span().lineEnd > node->span().lineBegin ? forcedSpaceBreak() : softSpace();
  int32_t id = newId();
  // A block comment behind the condition or `else` stays on that line, and the branch after it
  // keeps the break in front of it: the comment's own space would keep the branch on the line.
  const Node* prevChild = nullptr;
  auto branch = [this, s, &prevChild](const Node* child, const Node*) -> const FormatNode* {
    const Node* prev = prevChild;
    prevChild = child;
    if (prev && (child->type() == NT::IF_THEN_EXPR || child->type() == NT::IF_ELSE_EXPR)) {
      GNodes written = writtenChildren(child);
      // An else-if keeps its place behind `else`; an if that is the then-branch is a branch like any
      // other, which starts its own line after the comment when the outer if breaks.
      bool elseIf = child->type() == NT::IF_ELSE_EXPR && written.size() >= 2 && written[1]->type() == NT::IF_EXPR;
      if (const FormatNode* f = elseIf ? nullptr : formatAfterTrailingComment(prev, written, s)) return f;
    }
    return format(child);
  };
  return arena_.group(id, formatGenericWithGen(node->children(), [this, s](const Node*, const Node* next) {
    if (next->type() != NT::IF_ELSE_EXPR) return s;
    GNodes written = writtenChildren(next);
    return written.size() == 1 && written.front()->type() == NT::IF_EXPR ? arena_.space() : s;
  }, branch));
}

const FormatNode* Builder::formatIfElse(const Node* node) {
  // Semicolons are dropped: `else ; if` is an else-if like `else if`.
  GNodes c = writtenChildren(node);
  if (c.size() == 1) {
    if (c.front()->type() == NT::IF_EXPR) return arena_.nodes(formatIf(c.front())->nodes);
    return arena_.indent({format(c.front())});
  }
  return arena_.indent(formatGeneric(c, nullptr));
}

const FormatNode* Builder::formatIfHeader(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), [this](const Node*, const Node* next) {
    return next->type() == NT::IF_CONDITION ? arena_.space() : softSpace();
  }));
}

const FormatNode* Builder::formatIfCondition(const Node* node) {
  markBracketComments(node, u"(");
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), parenthesisSeparator(u"(", u")")));
}

const FormatNode* Builder::formatLetExpr(const Node* node) {
  const FormatNode* s = node->span().lineEnd > node->span().lineBegin ? forcedSpaceBreak() : softSpace();
  bool bodyIsLet = node->children().back()->type() == NT::LET_EXPR;
  int32_t id = newId();
  // A block comment behind the parameter keeps the break before the body.
  return arena_.group(id, formatGenericBreakingAfterComments(
                              node->children(),
                              [this, s](const Node*, const Node* next) {
                                return next->type() == NT::LET_PARAMETER_DEFINITION ? arena_.space() : s;
                              },
                              [s](const Node*, const Node* next) -> const FormatNode* {
                                return next->type() == NT::LET_PARAMETER_DEFINITION ? nullptr : s;
                              },
                              [this, bodyIsLet](const Node* child, const Node*) {
                                if (child->type() == NT::LET_EXPR) return arena_.nodes(formatLetExpr(child)->nodes);
                                if (bodyIsLet) return format(child);
                                if (child->kind() == NodeKind::EXPR || child->kind() == NodeKind::AFFIX) {
                                  return arena_.indent({format(child)});
                                }
                                return format(child);
                              }));
}

const FormatNode* Builder::formatLetParameterDefinition(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), parenthesisSeparator(u"(", u")")));
}

namespace {

const Node* firstExprChild(const Node* node) {
  if (!node) return nullptr;
  for (const Node* child : node->children()) {
    if (child->kind() == NodeKind::EXPR) return child;
  }
  return nullptr;
}

}  // namespace

const FormatNode* Builder::formatFunctionLiteralExpr(const Node* node) {
  NodeList c(node->children());
  size_t arrow = c.size();
  for (size_t k = 0; k < c.size(); ++k) {
    if (isTerminalSingle(c[k], u"->")) {
      arrow = k;
      break;
    }
  }
  NodeList params = c.subspan(0, arrow);
  NodeList rest = c.subspan(arrow);
  const Node* e = firstExprChild(node->findChildByType(NT::FUNCTION_LITERAL_BODY));
  const FormatNode* s = e && isObjectLike(e) ? arena_.space() : softSpace();
  const FormatNode* mid = nullptr;
  const Node* lastParam = lastWrittenNode(params);
  if (lastParam && !rest.empty()) mid = getBaseSeparator(lastParam, rest.front());
  if (!mid) mid = s;
  FNodes a = formatGeneric(params, s);
  FNodes r{mid};
  // A block comment behind "->" stays on its line, and the body after it keeps the break in front
  // of it: the comment's own space would keep the body on the line.
  append(r, formatGenericWithGen(rest, constant(s), [this, s, &rest](const Node* child, const Node*) -> const FormatNode* {
    const Node* body = child->type() == NT::FUNCTION_LITERAL_BODY ? firstExprChild(child) : nullptr;
    if (body && !isObjectLike(body)) {
      if (const FormatNode* f = formatAfterTrailingComment(rest.front(), writtenChildren(child), s)) return f;
    }
    return format(child);
  }));
  int32_t i = newId();
  int32_t o = newId();
  a.push_back(arena_.group(i, std::move(r)));
  return arena_.group(o, std::move(a));
}

const FormatNode* Builder::formatFunctionLiteralBody(const Node* node) {
  const Node* e = firstExprChild(node);
  FNodes n = formatGeneric(node->children(), nullptr);
  if (e && isObjectLike(e)) {
    int32_t id = newId();
    return arena_.group(id, std::move(n));
  }
  return arena_.indent(std::move(n));
}

const FormatNode* Builder::formatNewExpr(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGeneric(node->children(), softSpace()));
}

const FormatNode* Builder::formatParenthesizedExpr(const Node* node) {
  if (writesOnlyBrackets(node)) return arena_.text(u"()");
  markBracketComments(node, u"(");
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), parenthesisSeparator(u"(", u")"),
                                               [this](const Node* child, const Node*) {
                                                 if (child->kind() == NodeKind::EXPR) {
                                                   return arena_.indent({format(child)});
                                                 }
                                                 return format(child);
                                               }));
}

const FormatNode* Builder::formatParenthesizedExprElements(const Node* node) {
  int32_t g = newId();
  return arena_.indent({arena_.group(g, formatGeneric(node->children(), nullptr))});
}

const FormatNode* Builder::formatTraceThrowReadExpr(const Node* node) {
  markBracketComments(node, u"(");
  int32_t id = newId();
  // A block comment behind the expression keeps the break before ")".
  return arena_.group(id, formatGenericBreakingAfterComments(
                              node->children(),
                              [this](const Node* prev, const Node* next) -> const FormatNode* {
                                if (isTerminalSingle(prev, u"(") || isTerminalSingle(next, u")")) {
                                  return softLine();
                                }
                                return nullptr;
                              },
                              [this](const Node*, const Node* next) -> const FormatNode* {
                                return isTerminalSingle(next, u")") ? softLine() : nullptr;
                              },
                              [this](const Node* child, const Node*) {
                                if (child->kind() == NodeKind::EXPR) return arena_.indent({format(child)});
                                return format(child);
                              }));
}

}  // namespace vyl::formatter
