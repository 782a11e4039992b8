// Layout of the module level, imports, headers, declarations, parameter lists and types.
#include <unicode/uchar.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "formatter/builder.h"
#include "parser/source_text.h"

namespace vyl::formatter {

using NT = NodeType;

namespace {

// A run of decimal digits parsed as a signed 64-bit value; a run too long for it counts as 0.
struct LongAndInt {
  int64_t l;
  size_t i;
};

bool isDigitUnit(char16_t c) { return u_isdigit(c); }

LongAndInt getNumber(std::u16string_view s, size_t start) {
  size_t end = start;
  while (end < s.size() && isDigitUnit(s[end])) ++end;
  int64_t value = 0;
  bool overflow = false;
  for (size_t k = start; k < end; ++k) {
    int digit = u_charDigitValue(s[k]);
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, digit, &value)) {
      overflow = true;
      break;
    }
  }
  return LongAndInt{overflow ? 0 : value, end};
}

char16_t lowerUnit(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  return static_cast<char16_t>(u_tolower(c));
}

// Natural order ignoring case: digit runs compare by value, other units by their lower case.
int naturalCompare(std::u16string_view a, std::u16string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    char16_t ca = lowerUnit(a[i]);
    char16_t cb = lowerUnit(b[j]);
    if (isDigitUnit(ca) && isDigitUnit(cb)) {
      LongAndInt na = getNumber(a, i);
      LongAndInt nb = getNumber(b, j);
      if (na.l != nb.l) return na.l < nb.l ? -1 : 1;
      i = na.i;
      j = nb.i;
    } else if (ca != cb) {
      return static_cast<int>(ca) - static_cast<int>(cb);
    } else {
      ++i;
      ++j;
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

struct ImportWithComments {
  std::vector<const Node*> leadingAffixes;
  const Node* importNode;
  std::vector<const Node*> trailingAffixes;
};

int modifierPrecedence(std::u16string_view text) {
  if (text == u"abstract" || text == u"open") return 0;
  if (text == u"external") return 1;
  if (text == u"local" || text == u"hidden") return 2;
  if (text == u"fixed" || text == u"const") return 3;
  throw std::logic_error("Unknown modifier `" + parser::toUtf8(text) + "`");
}

}  // namespace

const FormatNode* Builder::formatModuleSeparator(const Node* prev, const Node* next) {
  if (prev->type() == NT::MODULE_DECLARATION || prev->type() == NT::IMPORT_LIST) return twoNewlines_;
  if (next->span().lineBegin - prev->span().lineEnd >= 2) return twoNewlines_;
  return forcedBreak();
}

const FormatNode* Builder::formatImportList(const Node* node) {
  std::vector<ImportWithComments> imports;
  const Node* current = nullptr;
  GNodes leading;
  GNodes trailing;
  GNodes pending;
  auto close = [&] {
    imports.push_back(ImportWithComments{std::move(leading), current, std::move(trailing)});
    leading.clear();
    trailing.clear();
    current = nullptr;
  };
  for (const Node* child : node->children()) {
    if (child->kind() == NodeKind::AFFIX) {
      // Nothing trails an import after its line comment: the comment would swallow it.
      if (current && child->span().lineBegin == current->span().lineEnd &&
          (trailing.empty() || trailing.back()->type() != NT::LINE_COMMENT)) {
        trailing.push_back(child);
        continue;
      }
      if (current) close();
      pending.push_back(child);
    } else {
      if (current) close();
      leading = std::move(pending);
      pending.clear();
      current = child;
    }
  }
  if (current) close();

  auto uriText = [this](const Node* import) {
    const Node* chars = import->findChildByType(NT::STRING_CHARS);
    if (!chars) throw std::logic_error("ImportComparator: not an import");
    return text(chars);
  };
  auto formatGroupList = [&](std::vector<const ImportWithComments*> list, FNodes& out) {
    std::vector<const ImportWithComments*> groups[3];
    for (const ImportWithComments* imp : list) {
      std::u16string_view constant = uriText(imp->importNode);
      std::u16string_view url = constant.size() >= 2 ? constant.substr(1, constant.size() - 2) : u"";
      size_t w = 0;
      while (w < url.size() && url[w] < 128 &&
             (std::isalnum(static_cast<unsigned char>(url[w])) || url[w] == u'_')) {
        ++w;
      }
      int group = (w > 0 && w < url.size() && url[w] == u':') ? 0 : (url.starts_with(u"@") ? 1 : 2);
      groups[group].push_back(imp);
    }
    bool first = true;
    for (auto& group : groups) {
      if (group.empty()) continue;
      std::stable_sort(group.begin(), group.end(), [&](const auto* a, const auto* b) {
        return naturalCompare(uriText(a->importNode), uriText(b->importNode)) < 0;
      });
      if (!first) {
        out.push_back(forcedBreak());
        out.push_back(forcedBreak());
      }
      first = false;
      for (size_t k = 0; k < group.size(); ++k) {
        if (k > 0) out.push_back(forcedBreak());
        const ImportWithComments& imp = *group[k];
        // Semicolons are dropped; one alone in front of an import writes nothing, not even the
        // line break, so that the import does not stand apart from its group once and then
        // join it again when the output is formatted once more.
        if (lastWrittenNode(imp.leadingAffixes)) {
          append(out, formatGeneric(imp.leadingAffixes, softSpace()));
          out.push_back(forcedBreak());
        }
        out.push_back(format(imp.importNode));
        for (const Node* affix : imp.trailingAffixes) {
          if (isSemicolon(affix)) continue;
          out.push_back(arena_.space());
          out.push_back(format(affix));
        }
        importListWrittenEndLine_ = imp.trailingAffixes.empty() ? imp.importNode->span().lineEnd
                                                                : imp.trailingAffixes.back()->span().lineEnd;
      }
    }
  };
  std::vector<const ImportWithComments*> plain;
  std::vector<const ImportWithComments*> globs;
  for (const ImportWithComments& imp : imports) {
    bool glob = false;
    for (const Node* child : imp.importNode->children()) {
      if (child->type() == NT::TERMINAL) {
        glob = text(child) == u"import*";
        break;
      }
    }
    (glob ? globs : plain).push_back(&imp);
  }
  importList_ = node;
  FNodes out;
  if (!plain.empty()) formatGroupList(plain, out);
  if (!plain.empty() && !globs.empty()) out.push_back(twoNewlines_);
  if (!globs.empty()) formatGroupList(globs, out);
  return arena_.nodes(std::move(out));
}

const FormatNode* Builder::formatImport(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), constant(softSpace()),
                                               [this](const Node* child, const Node*) {
                                                 if (isTerminalSingle(child, u"import")) return format(child);
                                                 return arena_.indent({format(child)});
                                               }));
}

const FormatNode* Builder::formatModuleDefinition(const Node* node) {
  return arena_.nodes(formatGenericWithGen(
      node->children(), constant(arena_.space()), [this](const Node* child, const Node*) {
        if (child->type() == NT::QUALIFIED_IDENTIFIER) {
          return arena_.nodes(formatGeneric(child->children(), nullptr));
        }
        return format(child);
      }));
}

const FormatNode* Builder::formatAmendsExtendsClause(const Node* node) {
  NodeList all(node->children());
  NodeList head = all.subspan(0, all.size() - 1);
  const Node* uri = all.back();
  FNodes out = formatGeneric(head, softSpace());
  const Node* lastHead = lastWrittenNode(head);
  const FormatNode* sep = lastHead ? getBaseSeparator(lastHead, uri) : nullptr;
  out.push_back(sep ? sep : softSpace());
  out.push_back(arena_.indent({format(uri)}));
  return arena_.group(newId(), std::move(out));
}

const FormatNode* Builder::formatModifierList(const Node* node) {
  GNodes comments;
  GNodes modifiers;
  for (const Node* child : node->children()) {
    if (isSemicolon(child)) continue;  // dropped, and no comment to write in front
    (child->kind() == NodeKind::AFFIX ? comments : modifiers).push_back(child);
  }
  std::stable_sort(modifiers.begin(), modifiers.end(), [this](const Node* a, const Node* b) {
    return modifierPrecedence(text(a)) < modifierPrecedence(text(b));
  });
  FNodes out;
  if (!comments.empty() && node != hoistedModifierList_ && node != memberListHoistedModifierList_) {
    append(out, formatGeneric(comments, softSpace()));
    const FormatNode* sep = modifiers.empty() ? nullptr : getBaseSeparator(comments.back(), modifiers.front());
    out.push_back(sep ? sep : softSpace());
  }
  append(out, formatGeneric(modifiers, arena_.space()));
  return arena_.nodes(std::move(out));
}

// The comments of a modifier list are written in front of the modifiers. Inside the header's
// group a line comment's line break would count as a full line and break the group (its
// parameter list, its type) although the header itself fits; the next run, which finds the
// comment already in front, would then join it again. So a member writes those comments before
// its groups, and the modifier list leaves them out.
Builder::FNodes Builder::hoistModifierComments(const Node* header) {
  if (!header || header->children().empty()) return {};
  const Node* list = header->children().front();
  if (list->type() != NT::MODIFIER_LIST || list == memberListHoistedModifierList_) return {};
  GNodes comments;
  const Node* firstModifier = nullptr;
  for (const Node* child : list->children()) {
    if (isSemicolon(child)) continue;
    if (child->kind() == NodeKind::AFFIX) {
      comments.push_back(child);
    } else if (!firstModifier || modifierPrecedence(text(child)) < modifierPrecedence(text(firstModifier))) {
      firstModifier = child;
    }
  }
  if (comments.empty() || !firstModifier) return {};
  hoistedModifierList_ = list;
  FNodes out = formatGeneric(comments, softSpace());
  const FormatNode* sep = getBaseSeparator(comments.back(), firstModifier);
  out.push_back(sep ? sep : softSpace());
  return out;
}

Builder::GNodes Builder::leadingModifierBlockComments(const Node* member, const Node** list) const {
  const Node* node = member;
  while (node->type() != NT::MODIFIER_LIST && !node->children().empty() &&
         node->children().front()->kind() != NodeKind::AFFIX) {
    node = node->children().front();
  }
  if (node->type() != NT::MODIFIER_LIST) return {};
  GNodes comments;
  for (const Node* child : node->children()) {
    if (child->type() == NT::LINE_COMMENT) return {};
    if (child->type() == NT::BLOCK_COMMENT) comments.push_back(child);
  }
  *list = node;
  return comments;
}

const FormatNode* Builder::formatDocComment(const Node* node) {
  std::u16string_view t = text(node);
  std::u16string_view rest = t.size() >= 3 ? t.substr(3) : std::u16string_view();
  if (t == u"///" || t == u"/// " || isStrictBlank(rest)) return arena_.text(u"///");
  // A doc comment's text drops the marker and one space, tab or form feed after it. A line whose
  // marker is already followed by one of them keeps it as written: a space put in front of a tab
  // or form feed would become part of the text, so formatting would change the documentation.
  if (rest.starts_with(u" ") || rest.starts_with(u"\t") || rest.starts_with(u"\f")) return arena_.text(t);
  std::u16string rewritten = u"/// ";
  rewritten += rest;
  return arena_.ownedText(std::move(rewritten));
}

const FormatNode* Builder::formatAnnotation(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGeneric(node->children(), softSpace()));
}

const FormatNode* Builder::formatClass(const Node* node) {
  return arena_.nodes(formatGeneric(node->children(), softSpace()));
}

const FormatNode* Builder::formatClassHeader(const Node* node) {
  FNodes parts = formatGeneric(node->children(), softSpace());
  return groupOnSpace(parts);
}

const FormatNode* Builder::formatClassHeaderExtends(const Node* node) {
  int32_t id = newId();
  return arena_.indent({arena_.group(id, formatGeneric(node->children(), softSpace()))});
}

const FormatNode* Builder::formatClassBody(const Node* node) {
  if (writesOnlyBrackets(node)) return arena_.nodes(formatGeneric(node->children(), nullptr));
  int32_t id = newId();
  const Node* open = node->children().front();
  return arena_.group(id, formatGenericWithGen(node->children(), constant(forcedBreak()),
                                               [this, open](const Node* child, const Node*) {
                                                 if (child->type() == NT::CLASS_BODY_ELEMENTS) {
                                                   return formatClassBodyElements(child, open);
                                                 }
                                                 return format(child);
                                               }));
}

const FormatNode* Builder::formatClassBodyElements(const Node* node, const Node* open) {
  SeparatorFn separator = [this](const Node* prev, const Node* next) {
    int32_t d = next->span().lineBegin - prev->span().lineEnd;
    if (d >= 2 || d == 0) return twoNewlines_;
    return forcedBreak();
  };
  // Block comments behind the opening brace stay on its line, and the first member still starts
  // a line of its own below them, as it does without them.
  NodeList children(node->children());
  size_t first = open ? leadingBraceComments(open, children) : 0;
  if (first == 0) return arena_.indent(formatGenericWithGen(children, separator));
  FNodes out = formatGeneric(children.subspan(0, first), nullptr);
  out.push_back(forcedBreak());
  append(out, formatGenericWithGen(children.subspan(first), separator));
  return arena_.indent(std::move(out));
}

size_t Builder::leadingBraceComments(const Node* open, NodeList children) const {
  const Node* prev = open;
  bool any = false;
  for (size_t i = 0; i < children.size(); ++i) {
    const Node* child = children[i];
    if (isSemicolon(child)) continue;
    if (child->span().lineBegin != prev->span().lineEnd) return 0;
    if (child->kind() != NodeKind::AFFIX) return any ? i : 0;
    if (child->type() != NT::BLOCK_COMMENT) return 0;
    any = true;
    prev = child;
  }
  return 0;
}

const FormatNode* Builder::formatClassMethod(const Node* node) {
  NodeList children(node->children());
  size_t headerIndex = 0;
  while (headerIndex < children.size() && children[headerIndex]->type() != NT::CLASS_METHOD_HEADER) {
    ++headerIndex;
  }
  FNodes preamble;
  if (headerIndex > 0 && headerIndex < children.size()) {
    preamble = formatGeneric(children.subspan(0, headerIndex), nullptr);
    // A semicolon among the preamble is dropped; the separator is that of its last written node.
    const Node* lastPreamble = lastWrittenNode(children.subspan(0, headerIndex));
    const FormatNode* sep = lastPreamble ? getBaseSeparator(lastPreamble, children[headerIndex]) : nullptr;
    if (lastPreamble) preamble.push_back(sep ? sep : forcedBreak());
  } else {
    headerIndex = 0;
  }
  NodeList rest = children.subspan(headerIndex);
  if (!rest.empty() && rest.front()->type() == NT::CLASS_METHOD_HEADER) {
    append(preamble, hoistModifierComments(rest.front()));
  }
  size_t bodyIndex = rest.size();
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i]->type() == NT::CLASS_METHOD_BODY) {
      bodyIndex = i;
      break;
    }
  }
  NodeList headerPart = rest;
  NodeList bodyPart;
  if (bodyIndex < rest.size() && bodyIndex > 0) {
    headerPart = rest.subspan(0, bodyIndex - 1);
    bodyPart = rest.subspan(bodyIndex - 1);
  }
  int32_t g = nextId_;
  nextId_ += 2;
  FNodes h = formatGenericWithGen(headerPart, constant(softSpace()), [this, g](const Node* child, const Node*) {
    if (child->type() == NT::PARAMETER_LIST) return formatParameterList(child, g);
    return format(child);
  });
  auto withPreamble = [&](const FormatNode* method) {
    if (preamble.empty()) return method;
    FNodes all = preamble;
    all.push_back(method);
    return arena_.nodes(std::move(all));
  };
  if (bodyPart.empty()) return withPreamble(arena_.group(g, std::move(h)));
  const Node* body = bodyPart.back();
  // The body's expression and the comments in front of it; semicolons are dropped. An object-like
  // body stays on the line of "=" unless those comments end their line in front of it.
  GNodes written = writtenChildren(body);
  const Node* e = written.empty() ? nullptr : written.back();
  GNodes comments(written.begin(), written.empty() ? written.begin() : written.end() - 1);
  FNodes b;
  if (e && isObjectLike(e) && !breaksAcross(bodyPart.front(), comments, e)) {
    b = formatGeneric(bodyPart, arena_.space());
  } else {
    const FormatNode* s = softSpace();
    const Node* eq = bodyPart.front();
    b = formatGenericWithGen(bodyPart, constant(s), [this, eq, &written, s](const Node* child, const Node* next) {
      if (next) return format(child);
      // A block comment behind "=" stays there, and the body after it keeps the break in front of
      // it, in a group of its own as without the comment.
      if (const FormatNode* f = formatAfterTrailingComment(eq, written, s, true)) return f;
      return arena_.indent({format(child)});
    });
  }
  int32_t bodyId = newId();
  // A semicolon in front of "=" is dropped; the separator is that of the header's last written node.
  const Node* lastHeader = lastWrittenNode(headerPart);
  const FormatNode* sep = lastHeader ? getBaseSeparator(lastHeader, bodyPart.front()) : nullptr;
  return withPreamble(arena_.group(
      g + 1, {arena_.group(g, std::move(h)), sep ? sep : arena_.space(), arena_.group(bodyId, std::move(b))}));
}

const FormatNode* Builder::formatClassProperty(const Node* node) {
  const auto& c = node->children();
  auto isValue = [](const Node* n) {
    return n->kind() == NodeKind::EXPR || n->type() == NT::CLASS_PROPERTY_BODY ||
           n->type() == NT::OBJECT_PROPERTY_BODY;
  };
  const Node* value = nullptr;
  if (!c.empty() && isValue(c.back())) {
    value = c.back();
  } else {
    for (size_t i = c.size() >= 2 ? c.size() - 1 : 0; i-- > 0;) {
      if (isValue(c[i])) {
        value = c[i];
        break;
      }
    }
  }
  // The "=" in front of the value (an entry's header ends with it), and the comments between
  // them: those of the property itself (a `let` parameter, an entry) and those a body holds in
  // front of its expression.
  const Node* eq = nullptr;
  GNodes between;
  if (value) {
    for (const Node* child : c) {
      if (child == value) break;
      if (isSemicolon(child)) continue;
      if (child->kind() == NodeKind::AFFIX) {
        if (eq) between.push_back(child);
        continue;
      }
      const Node* last = lastWrittenLeaf(child);
      eq = last && isTerminalSingle(last, u"=") ? child : nullptr;
      between.clear();
    }
  }
  const Node* expr = value;
  bool objectLike = false;
  if (value) {
    if (value->kind() != NodeKind::EXPR) {
      GNodes written = writtenChildren(value);
      expr = written.empty() ? nullptr : written.back();
      if (!written.empty()) between.insert(between.end(), written.begin(), written.end() - 1);
    }
    objectLike = expr && isObjectLike(expr);
  }
  // An object-like value stays on the line of "=", but comments that end their line in front of
  // it put it on a line of its own: there it is indented like any other value.
  if (objectLike && eq && breaksAcross(eq, between, expr)) objectLike = false;
  const FormatNode* valueSpace = objectLike ? arena_.space() : softSpace();
  return arena_.nodes(groupNonPrefixes(node, [this, objectLike, isValue, value, eq, valueSpace](NodeList rest) {
    // A block comment behind "=" stays there, and the value after it keeps the break in front of
    // it: the comment's own space would keep a value too long for the line on it.
    FNodes parts = formatGenericBreakingAfterComments(
        rest, constant(valueSpace),
        [objectLike, value, eq, valueSpace](const Node* before, const Node* next) -> const FormatNode* {
          return !objectLike && before == eq && next == value ? valueSpace : nullptr;
        },
        [this, objectLike, isValue, eq, valueSpace](const Node* child, const Node*) {
          if (!isValue(child) || objectLike) return format(child);
          if (eq && child->kind() != NodeKind::EXPR) {
            if (const FormatNode* f = formatAfterTrailingComment(eq, writtenChildren(child), valueSpace)) return f;
          }
          return arena_.indent({format(child)});
        });
    return groupOnSpace(parts);
  }));
}

bool Builder::breaksAcross(const Node* first, const GNodes& between, const Node* last) {
  if (between.empty() || !last) return false;
  // A line comment always ends its line, also where a lone carriage return ends it, which the
  // spans' line numbers do not count.
  const Node* prev = first;
  for (const Node* n : between) {
    if (n->span().lineBegin > prev->span().lineEnd || n->type() == NT::LINE_COMMENT) return true;
    prev = n;
  }
  return last->span().lineBegin > prev->span().lineEnd;
}

const FormatNode* Builder::formatClassPropertyHeader(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGeneric(node->children(), softSpace()));
}

const FormatNode* Builder::formatParameter(const Node* node) {
  if (node->children().size() == 1) return format(node->children().front());
  int32_t id = newId();
  return arena_.group(id, formatGeneric(node->children(), softSpace()));
}

Builder::SeparatorFn Builder::listBracketSeparator(std::u16string_view open, std::u16string_view close,
                                                  int32_t groupId) {
  return [this, open, close, groupId](const Node* prev, const Node* next) {
    bool atClose = isTerminalSingle(next, close);
    if (!isTerminalSingle(prev, open) && !atClose) return softSpace();
    if (!atClose) return softLine();
    if (grammarVersion_ == GrammarVersion::V1 || singleLine_) return softLine();
    // Under V2 a list broken over lines ends with a comma after its last element.
    return arena_.ifWrap(groupId, arena_.nodes({arena_.text(u","), arena_.line()}), arena_.line());
  };
}

const FormatNode* Builder::formatParameterList(const Node* node, std::optional<int32_t> id) {
  if (writesOnlyBrackets(node)) return arena_.text(u"()");
  markBracketComments(node, u"(");
  int32_t gid = id ? *id : newId();
  FNodes list = formatGenericWithGen(node->children(), listBracketSeparator(u"(", u")", gid));
  if (id) return arena_.nodes(std::move(list));
  return arena_.group(gid, std::move(list));
}

const FormatNode* Builder::formatParameterListElements(const Node* node) {
  // A block comment behind a comma keeps the break after that comma.
  const FormatNode* s = softSpace();
  return arena_.indent(formatGenericBreakingAfterComments(node->children(), constant(s), breakAfterComma(s)));
}

const FormatNode* Builder::formatTypeParameterList(const Node* node) {
  if (writesOnlyBrackets(node)) return arena_.text(u"<>");
  markBracketComments(node, u"<");
  int32_t t = newId();
  return arena_.group(t, formatGenericWithGen(node->children(), listBracketSeparator(u"<", u">", t)));
}

const FormatNode* Builder::formatTypealias(const Node* node) {
  FNodes out = groupNonPrefixes(node, [this](NodeList rest) {
    FNodes comments;
    for (const Node* child : rest) {
      if (child->type() == NT::TYPEALIAS_HEADER) {
        comments = hoistModifierComments(child);
        break;
      }
    }
    int32_t id = newId();
    comments.push_back(arena_.group(id, formatGeneric(rest, softSpace())));
    return arena_.nodes(std::move(comments));
  });
  return arena_.nodes(std::move(out));
}

const FormatNode* Builder::formatTypealiasHeader(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGeneric(node->children(), arena_.space()));
}

const FormatNode* Builder::formatTypealiasBody(const Node* node) {
  return arena_.indent(formatGeneric(node->children(), softSpace()));
}

const FormatNode* Builder::formatTypeAnnotation(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGeneric(node->children(), arena_.space()));
}

const FormatNode* Builder::formatDeclaredType(const Node* node) {
  return arena_.nodes(formatGeneric(node->children(), softSpace()));
}

const FormatNode* Builder::formatUnionType(const Node* node) {
  auto separator = [this](const Node* prev, const Node* next) -> const FormatNode* {
    if (isTerminalSingle(next, u"|")) return softSpace();
    if (isTerminalSingle(prev, u"|")) return arena_.space();
    return nullptr;
  };
  FNodes f = formatGenericBreakingAfterComments(node->children(), separator, [this](const Node*, const Node* next) {
    return isTerminalSingle(next, u"|") ? softSpace() : nullptr;
  });
  int32_t u = newId();
  return arena_.group(u, indentAfterFirstNewline(f, false));
}

Builder::SeparatorFn Builder::parenthesisSeparator(std::u16string_view open, std::u16string_view close) {
  return [this, open, close](const Node* prev, const Node* next) {
    if (isTerminalSingle(prev, open) || isTerminalSingle(next, close)) return softLine();
    return softSpace();
  };
}

const FormatNode* Builder::formatFunctionType(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), parenthesisSeparator(u"(", u")"),
                                               [this](const Node* child, const Node* next) {
                                                 if (!next) return arena_.indent({format(child)});
                                                 return format(child);
                                               }));
}

const FormatNode* Builder::formatParenthesizedType(const Node* node) {
  if (writesOnlyBrackets(node)) return arena_.text(u"()");
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), parenthesisSeparator(u"(", u")")));
}

const FormatNode* Builder::formatParenthesizedTypeElements(const Node* node) {
  int32_t e = newId();
  const FormatNode* s = softSpace();
  FNodes types = formatGenericBreakingAfterComments(node->children(), constant(s), breakAfterComma(s));
  return arena_.indent({arena_.group(e, std::move(types))});
}

const FormatNode* Builder::formatConstrainedType(const Node* node) {
  int32_t id = newId();
  return arena_.group(id, formatGenericWithGen(node->children(), [this](const Node*, const Node* next) {
    if (next->type() == NT::CONSTRAINED_TYPE_CONSTRAINT) return static_cast<const FormatNode*>(nullptr);
    return softSpace();
  }));
}

}  // namespace vyl::formatter
