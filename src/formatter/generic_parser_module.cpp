// The lossless parser's module level, declarations and shared list, name and header rules.
#include <string>

#include "formatter/generic_parser_impl.h"
#include "parser/util/error_messages.h"

namespace vyl::formatter {

using parser::Token;

namespace {

// Parses a module from top to bottom: an optional declaration, the imports, then classes, methods,
// type aliases and properties, along with generator, predicate and list rules used elsewhere in
// the parser. A member's doc comment, annotations and modifiers are read before its kind is known,
// gathered in a list and handed to the declaration rule, which splits them with getHeaderParts.
// Optional parts are tested with lookahead(), and comments are collected with ff once the part is
// known to follow; otherwise they remain for the enclosing node. Tests on currentKind_ need ff to
// have run first.
bool isSameLine(const FullSpan& a, const FullSpan& b) { return a.lineEnd == b.lineBegin; }

// "Keyword `x` is not allowed here" names the keyword as it is written ("typealias", "read*",
// "_"), as the evaluator's parser does.
std::u16string keywordName(Token token) {
  std::string_view text = parser::tokenText(token);
  // Each char becomes one UTF-16 unit, which is correct as long as token texts are ASCII.
  return std::u16string(text.begin(), text.end());
}

}  // namespace

Node* GenericParserImpl::parseModule() {
  if (currentKind_ == Token::EOF_) return arena_.leaf(NodeType::MODULE, FullSpan{0, 0, 1, 1, 1, 1});
  Nodes nodes;
  if (currentKind_ == Token::SHEBANG) nodes.push_back(makeAffix(next()));
  // Collecting comments here keeps them out of the header list. When no doc comment, annotation or
  // modifier follows, that list is then truly empty, and clearing or ignoring it later loses
  // nothing.
  ff(nodes);
  Nodes header;
  // The header is read before it is known whose it is: the module declaration's or the first
  // member's. `noted` remembers whether it held anything, and it is reset once the declaration has
  // used it.
  HeaderResult noted = parseMemberHeader(header);
  if (isModuleDecl()) {
    nodes.push_back(parseModuleDecl(header));
    header.clear();
    ff(nodes);
    noted = HeaderResult{};
  }
  Nodes imports;
  while (currentKind_ == Token::IMPORT || currentKind_ == Token::IMPORT_STAR) {
    // An import cannot carry a header, so `@A` in front of the first import fails here. It also
    // follows that a header still noted after this loop had no import behind it and belongs to the
    // first member.
    if (!noted.isEmpty()) throw parserError("wrongHeaders", {u"Imports"});
    Node* import = parseImportDecl();
    imports.push_back(import);
    // A line comment ends what stands on the import's line: only a lone carriage return can put
    // more after it on what the line feeds count as the same line, and that belongs below.
    while ((currentKind_ == Token::SEMICOLON || currentKind_ == Token::LINE_COMMENT ||
            currentKind_ == Token::BLOCK_COMMENT) &&
           isSameLine(import->span(), currentSpan_)) {
      bool lineComment = currentKind_ == Token::LINE_COMMENT;
      imports.push_back(makeAffix(next()));
      if (lineComment) break;
    }
    // Comments on later lines join the import list when another import follows. After the last
    // import they are collected into the module instead, next to the member they precede.
    if (!isImport()) break;
    ff(imports);
  }
  if (!imports.empty()) {
    nodes.push_back(make(NodeType::IMPORT_LIST, std::move(imports)));
    ff(nodes);
  }
  // The first member's header has already been consumed, so it is finished here; the loop below
  // reads a fresh header for each further member.
  if (!noted.isEmpty()) {
    nodes.push_back(parseModuleMember(header));
    ff(nodes);
  }
  while (currentKind_ != Token::EOF_) {
    header.clear();
    parseMemberHeader(header);
    nodes.push_back(parseModuleMember(header));
    // The loop tests currentKind_, so trailing comments have to be collected first, or a comment
    // at the end of the module would be taken for the start of a member.
    ff(nodes);
  }
  return make(NodeType::MODULE, std::move(nodes));
}

// Doc comments and annotations become children of the declaration itself, while modifiers go
// inside the definition next to the `module` keyword. Without that keyword modifiers have no
// place, so `open amends "x"` is rejected.
Node* GenericParserImpl::parseModuleDecl(Nodes& header) {
  HeaderParts parts = getHeaderParts(header);
  Nodes decl = parts.preffixes;
  if (currentKind_ == Token::MODULE) {
    Nodes definition;
    if (parts.modifierList) definition.push_back(parts.modifierList);
    definition.push_back(makeTerminal(next()));
    ff(definition);
    definition.push_back(parseQualifiedIdentifier());
    decl.push_back(make(NodeType::MODULE_DEFINITION, std::move(definition)));
  } else if (parts.modifierList) {
    throw parserError("wrongHeaders", {u"Amends or extends declaration"});
  }
  // The kind is saved because it also picks the node type below, when the cursor has already
  // passed the keyword and its string.
  Token la = lookahead();
  if (la == Token::AMENDS || la == Token::EXTENDS) {
    ff(decl);
    Nodes clause{makeTerminal(next())};
    ff(clause);
    clause.push_back(parseStringConstant());
    decl.push_back(make(la == Token::AMENDS ? NodeType::AMENDS_CLAUSE : NodeType::EXTENDS_CLAUSE,
                        std::move(clause)));
  }
  return make(NodeType::MODULE_DECLARATION, std::move(decl));
}

Node* GenericParserImpl::parseImportDecl() {
  Nodes list{makeTerminal(next())};
  ff(list);
  list.push_back(parseStringConstant());
  // Peeking leaves comments after an import without alias uncollected, which parseModule relies on
  // to attach those on the same line.
  if (lookahead() == Token::AS) {
    ff(list);
    Nodes alias{makeTerminal(next())};
    ff(alias);
    alias.push_back(parseIdentifier());
    list.push_back(make(NodeType::IMPORT_ALIAS, std::move(alias)));
  }
  return make(NodeType::IMPORT, std::move(list));
}

// Picks the rule by the token after the header, which the caller must already have read. Reaching
// the end of input here means that a header, such as a last doc comment, has nothing to describe.
Node* GenericParserImpl::parseModuleMember(Nodes& header) {
  switch (currentKind_) {
    case Token::CLASS: return parseClass(header);
    case Token::FUNCTION: return parseClassMethod(header);
    case Token::TYPE_ALIAS: return parseTypeAlias(header);
    case Token::IDENTIFIER: return parseClassProperty(header);
    case Token::EOF_: throw parserError("unexpectedEndOfFile");
    // Doc comments are accepted only at the start of a header, so one that follows an annotation
    // or a modifier ends up here.
    case Token::DOC_COMMENT: throw parserError("danglingDocComment");
    default:
      if (parser::isKeyword(currentKind_)) {
        std::u16string name = keywordName(currentKind_);
        throw parserError("keywordNotAllowedHere", {name});
      }
      throw parserError("invalidTopLevelToken");
  }
}

// Reads the header parts in a fixed order: doc comment, annotations, modifiers. The flags are
// reported apart from the list because the list may hold nothing but ordinary comments, which do
// not count as a header.
GenericParserImpl::HeaderResult GenericParserImpl::parseMemberHeader(Nodes& list) {
  HeaderResult result;
  ff(list);
  if (lookahead() == Token::DOC_COMMENT) {
    Nodes doc;
    ff(doc);
    doc.push_back(leaf(NodeType::DOC_COMMENT_LINE, next()));
    // Comments between two doc lines stay inside the doc node; those after the last line go to the
    // header list.
    while (lookahead() == Token::DOC_COMMENT) {
      ff(doc);
      doc.push_back(leaf(NodeType::DOC_COMMENT_LINE, next()));
    }
    list.push_back(make(NodeType::DOC_COMMENT, std::move(doc)));
    result.hasDocComment = true;
  }
  ff(list);
  while (currentKind_ == Token::AT) {
    list.push_back(parseAnnotation());
    result.hasAnnotations = true;
    ff(list);
  }
  Nodes modifiers;
  collectModifiers(modifiers);
  if (!modifiers.empty()) {
    list.push_back(make(NodeType::MODIFIER_LIST, std::move(modifiers)));
    result.hasModifiers = true;
  }
  return result;
}

// Collects affixes after each modifier, so the cursor ends on the token that begins the
// declaration. If the first token is no modifier the list is left untouched, and parseMemberHeader
// uses its emptiness to decide whether to make a node.
void GenericParserImpl::collectModifiers(Nodes& list) {
  while (parser::isModifier(currentKind_)) {
    list.push_back(leaf(NodeType::MODIFIER, next()));
    ff(list);
  }
}

// Type parameters, superclass and body are each optional. Because each is peeked for, a comment
// after a class without a body is left to the enclosing list.
Node* GenericParserImpl::parseClass(Nodes& header) {
  HeaderParts parts = getHeaderParts(header);
  Nodes nodes = parts.preffixes;
  Nodes head;
  if (parts.modifierList) head.push_back(parts.modifierList);
  head.push_back(makeTerminal(next()));
  ff(head);
  head.push_back(parseIdentifier());
  if (lookahead() == Token::LT) {
    ff(head);
    head.push_back(parseTypeParameterList());
  }
  if (lookahead() == Token::EXTENDS) {
    Nodes extends;
    ff(extends);
    extends.push_back(makeTerminal(next()));
    ff(extends);
    extends.push_back(parseType(nullptr));
    head.push_back(make(NodeType::CLASS_HEADER_EXTENDS, std::move(extends)));
  }
  nodes.push_back(make(NodeType::CLASS_HEADER, std::move(head)));
  if (lookahead() == Token::LBRACE) {
    ff(nodes);
    nodes.push_back(parseClassBody());
  }
  return make(NodeType::CLASS, std::move(nodes));
}

Node* GenericParserImpl::parseClassBody() {
  Nodes nodes{makeTerminal(next())};
  Nodes elements;
  ff(elements);
  // Comments alone also fill `elements`, so its size cannot tell whether there was a member. A
  // body holding just comments gets them as direct children, without an elements node.
  bool anyMember = false;
  while (currentKind_ != Token::RBRACE && currentKind_ != Token::EOF_) {
    Nodes prefix;
    parseMemberHeader(prefix);
    // Whatever is not a method is tried as a property, so a nested `class` is rejected by
    // parseIdentifier with the message that the keyword is not allowed here.
    elements.push_back(currentKind_ == Token::FUNCTION ? parseClassMethod(prefix)
                                                       : parseClassProperty(prefix));
    anyMember = true;
    ff(elements);
  }
  if (currentKind_ == Token::EOF_) throw GenericParserError(
      parser::util::ErrorMessages::create("missingDelimiter", {u"}"}), endOfPrevSpan());
  if (anyMember) {
    nodes.push_back(make(NodeType::CLASS_BODY_ELEMENTS, std::move(elements)));
  } else {
    nodes.insert(nodes.end(), elements.begin(), elements.end());
  }
  // The loop and the check above leave `}` as the sole possibility, so this consumes the brace and
  // cannot fail.
  expect(Token::RBRACE, nodes, "missingDelimiter", {u"}"});
  return make(NodeType::CLASS_BODY, std::move(nodes));
}

// The return type and the body are optional, so a bare signature is accepted. Comments after the
// name are collected unconditionally because a parameter list has to follow.
Node* GenericParserImpl::parseClassMethod(Nodes& header) {
  HeaderParts parts = getHeaderParts(header);
  Nodes nodes = parts.preffixes;
  Nodes head;
  if (parts.modifierList) head.push_back(parts.modifierList);
  expect(Token::FUNCTION, head, "unexpectedToken", {u"function"});
  ff(head);
  head.push_back(parseIdentifier());
  nodes.push_back(make(NodeType::CLASS_METHOD_HEADER, std::move(head)));
  ff(nodes);
  if (currentKind_ == Token::LT) {
    nodes.push_back(parseTypeParameterList());
    ff(nodes);
  }
  nodes.push_back(parseParameterList());
  if (lookahead() == Token::COLON) {
    ff(nodes);
    nodes.push_back(parseTypeAnnotation());
  }
  if (lookahead() == Token::ASSIGN) {
    ff(nodes);
    nodes.push_back(makeTerminal(next()));
    Nodes body;
    ff(body);
    body.push_back(parseExpr(nullptr, 1));
    nodes.push_back(make(NodeType::CLASS_METHOD_BODY, std::move(body)));
  }
  return make(NodeType::CLASS_METHOD, std::move(nodes));
}

// The name may be followed by a type, a value after `=`, or object bodies. A type combines with
// `=` but not with a body: `x: T = v` passes and `x: T {…}` is an error.
Node* GenericParserImpl::parseClassProperty(Nodes& header) {
  HeaderParts parts = getHeaderParts(header);
  Nodes nodes = parts.preffixes;
  Nodes begin;
  if (parts.modifierList) begin.push_back(parts.modifierList);
  begin.push_back(parseIdentifier());
  Nodes head{make(NodeType::CLASS_PROPERTY_HEADER_BEGIN, std::move(begin))};
  bool typed = false;
  if (lookahead() == Token::COLON) {
    ff(head);
    head.push_back(parseTypeAnnotation());
    typed = true;
  }
  nodes.push_back(make(NodeType::CLASS_PROPERTY_HEADER, std::move(head)));
  Token la = lookahead();
  if (la == Token::ASSIGN) {
    ff(nodes);
    nodes.push_back(makeTerminal(next()));
    Nodes body;
    ff(body);
    body.push_back(parseExpr(nullptr, 1));
    nodes.push_back(make(NodeType::CLASS_PROPERTY_BODY, std::move(body)));
  } else if (la == Token::LBRACE) {
    if (typed) throw parserError("typeAnnotationInAmends");
    // Repeated bodies become siblings under the property, unlike in parseExprRest, where each body
    // wraps the previous node.
    while (lookahead() == Token::LBRACE) {
      ff(nodes);
      nodes.push_back(parseObjectBody());
    }
  }
  return make(NodeType::CLASS_PROPERTY, std::move(nodes));
}

// Accepts one or two loop variables, as in `for (k, v in xs) {…}`; a second comma fails at the
// check for `in`. The variables and `in` form one node, which together with the iterated
// expression forms the definition inside the parentheses.
Node* GenericParserImpl::parseForGenerator() {
  Nodes nodes{makeTerminal(next())};
  ff(nodes);
  Nodes head;
  expect(Token::LPAREN, head, "unexpectedToken", {u"("});
  Nodes defHeader;
  ff(defHeader);
  defHeader.push_back(parseParameter());
  ff(defHeader);
  if (currentKind_ == Token::COMMA) {
    defHeader.push_back(makeTerminal(next()));
    ff(defHeader);
    defHeader.push_back(parseParameter());
    ff(defHeader);
  }
  expect(Token::IN, defHeader, "unexpectedToken", {u"in"});
  Nodes definition{make(NodeType::FOR_GENERATOR_HEADER_DEFINITION_HEADER, std::move(defHeader))};
  ff(definition);
  definition.push_back(parseExpr(nullptr, 1));
  ff(definition);
  head.push_back(make(NodeType::FOR_GENERATOR_HEADER_DEFINITION, std::move(definition)));
  expect(Token::RPAREN, head, "unexpectedToken", {u")"});
  nodes.push_back(make(NodeType::FOR_GENERATOR_HEADER, std::move(head)));
  ff(nodes);
  nodes.push_back(parseObjectBody());
  return make(NodeType::FOR_GENERATOR, std::move(nodes));
}

Node* GenericParserImpl::parseMemberPredicate() {
  Nodes nodes{makeTerminal(next())};
  ff(nodes);
  nodes.push_back(parseExpr(nullptr, 1));
  ff(nodes);
  FullToken first = expect(Token::RBRACK, "unexpectedToken", {u"]]"});
  nodes.push_back(makeTerminal(first));
  FullToken second = expect(Token::RBRACK, "unexpectedToken", {u"]]"});
  nodes.push_back(makeTerminal(second));
  // The closing `]]` arrives as two tokens, so adjacency is checked by offset: with the first at
  // 10 the second must be at 11. For `] ]` the second is at 12, and the message quotes 12 + 1 - 10
  // = 3 units, the space included.
  if (second.span.charIndex != first.span.charIndex + 1) {
    std::u16string_view found = source_.substr(
        first.span.charIndex, second.span.charIndex + second.span.length - first.span.charIndex);
    throw GenericParserError(parser::util::ErrorMessages::create("unexpectedToken", {found, u"]]"}),
                             first.span);
  }
  ff(nodes);
  // Without `=` at least one body is required, and parseBodyList reports its absence by naming
  // both `{` and `=`.
  if (currentKind_ != Token::ASSIGN) {
    Nodes bodies = parseBodyList();
    nodes.insert(nodes.end(), bodies.begin(), bodies.end());
    return make(NodeType::MEMBER_PREDICATE, std::move(nodes));
  }
  nodes.push_back(makeTerminal(next()));
  ff(nodes);
  nodes.push_back(parseExpr(u"}", 1));
  return make(NodeType::MEMBER_PREDICATE, std::move(nodes));
}

// Needs at least one element, so callers whose list may be empty test for the terminator first. It
// stops on the first token that is not a comma and does not check it; the caller's expect consumes
// the terminator or reports the error.
void GenericParserImpl::parseListOf(Token terminator, Nodes& list,
                                    const std::function<Node*()>& element) {
  list.push_back(element());
  ff(list);
  while (currentKind_ == Token::COMMA) {
    // The comma is held back until the next token is known: in `(a, b,)` the first comma enters
    // the list and the second does not.
    Node* comma = makeTerminal(next());
    if (lookahead() == terminator) {
      // The trailing comma is dropped; comments after it stay in this list so that a comment
      // between the comma and the closing token is kept rather than rejected.
      ff(list);
      return;
    }
    list.push_back(comma);
    ff(list);
    list.push_back(element());
    ff(list);
  }
}

// Looks at the current token as it is, so comments before the name have to be collected by the
// caller.
Node* GenericParserImpl::parseIdentifier() {
  if (currentKind_ == Token::IDENTIFIER) return leaf(NodeType::IDENTIFIER, next());
  if (parser::isKeyword(currentKind_)) {
    std::u16string name = keywordName(currentKind_);
    throw parserError("keywordNotAllowedHere", {name});
  }
  throw parserError("unexpectedToken", {foundText(), u"identifier"});
}

// Returns one or more bodies with the comments between them. Comments after the last body stay
// uncollected.
GenericParserImpl::Nodes GenericParserImpl::parseBodyList() {
  if (currentKind_ != Token::LBRACE) throw parserError("unexpectedToken2", {foundText(), u"{", u"="});
  Nodes result{parseObjectBody()};
  while (lookahead() == Token::LBRACE) {
    ff(result);
    result.push_back(parseObjectBody());
  }
  return result;
}

Node* GenericParserImpl::parseAnnotation() {
  Nodes list{makeTerminal(next())};
  // The evaluator's parser takes comments and semicolons between the "@" and the type too.
  ff(list);
  list.push_back(parseType(nullptr));
  if (lookahead() == Token::LBRACE) {
    ff(list);
    list.push_back(parseObjectBody());
  }
  return make(NodeType::ANNOTATION, std::move(list));
}

// Splits a header so that a declaration can keep doc comments and annotations outside its own
// header node and put the modifiers inside. It relies on parseMemberHeader adding the modifier
// list last: a doc comment, an annotation and a modifier list split into two prefixes and one
// modifier list.
GenericParserImpl::HeaderParts GenericParserImpl::getHeaderParts(const Nodes& list) {
  if (list.empty() || list.back()->type() != NodeType::MODIFIER_LIST) return HeaderParts{list, nullptr};
  return HeaderParts{Nodes(list.begin(), list.end() - 1), list.back()};
}

Node* GenericParserImpl::parseTypeAlias(Nodes& header) {
  HeaderParts parts = getHeaderParts(header);
  Nodes nodes = parts.preffixes;
  Nodes head;
  if (parts.modifierList) head.push_back(parts.modifierList);
  head.push_back(makeTerminal(next()));
  ff(head);
  head.push_back(parseIdentifier());
  // Unlike in parseClass, comments can be taken without peeking, because an alias cannot end at
  // its name: `=` has to follow.
  ff(head);
  if (currentKind_ == Token::LT) {
    head.push_back(parseTypeParameterList());
    ff(head);
  }
  expect(Token::ASSIGN, head, "unexpectedToken", {u"="});
  nodes.push_back(make(NodeType::TYPEALIAS_HEADER, std::move(head)));
  Nodes body;
  ff(body);
  body.push_back(parseType(nullptr));
  nodes.push_back(make(NodeType::TYPEALIAS_BODY, std::move(body)));
  return make(NodeType::TYPEALIAS, std::move(nodes));
}

}  // namespace vyl::formatter
