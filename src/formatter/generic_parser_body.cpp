// The lossless parser's object bodies and members, parameters, parentheses and names.
#include "formatter/generic_parser_impl.h"
#include "parser/util/error_messages.h"

namespace vyl::formatter {

using parser::Token;

// Parses object bodies, choosing a member parser by the current token, along with the parameters,
// parentheses and names they use. Each method gathers children in source order and wraps them in a
// typed node, whose span depends on that order. Comments between tokens go to the list passed to
// ff(), so the place of that call decides which node owns them. For this reason optional parts are
// tested with lookahead() first, and ff() is called once the owner is known.
Node* GenericParserImpl::parseObjectBody() {
  // Paired with the leave() that stands before both returns; a new return path needs one too.
  enter();
  Nodes nodes;
  expect(Token::LBRACE, nodes, "unexpectedToken", {u"{"});
  // An empty body holds its braces and whatever comments lie between them, without a member list
  // node.
  if (lookahead() == Token::RBRACE) {
    ff(nodes);
    nodes.push_back(makeTerminal(next()));
    leave();
    return make(NodeType::OBJECT_BODY, std::move(nodes));
  }
  // Telling parameters from members takes a trial read past the comments. ff() without a list
  // keeps nothing, so the cursor must go back for the comments to be collected by the real pass.
  int32_t saved = cursor_;
  ff();
  bool hasParameters = isParameter();
  backtrackTo(saved);
  if (hasParameters) {
    Nodes params;
    ff(params);
    parseListOf(Token::ARROW, params, [this] { return parseParameter(); });
    expect(Token::ARROW, params, "unexpectedToken2", {u",", u"->"});
    nodes.push_back(make(NodeType::OBJECT_PARAMETER_LIST, std::move(params)));
  }
  // The comments after the parameters' `->` open the member list, as those after a `{` without
  // parameters do: a comment on a later line is then indented with the members instead of being
  // written at the brace's column.
  Nodes members;
  ff(members);
  while (currentKind_ != Token::RBRACE) {
    if (currentKind_ == Token::EOF_) {
      // Checked inside the loop because end of input never equals `}`; without it an unclosed body
      // would go on to parse a member from nothing.
      throw GenericParserError(parser::util::ErrorMessages::create("missingDelimiter", {u"}"}),
                               endOfPrevSpan());
    }
    members.push_back(parseObjectMember());
    ff(members);
  }
  // Semicolons alone are no member list: the body keeps them, and the layout drops them.
  bool onlySemicolons = true;
  // With no members, as in `{ x -> }`, the flag stays true and no list node is made, which matters
  // because a node without children throws. A single comment among the semicolons is enough to get
  // a member list.
  for (const Node* member : members) onlySemicolons = onlySemicolons && member->type() == NodeType::SEMICOLON;
  if (onlySemicolons) {
    for (const Node* member : members) nodes.push_back(member);
  } else {
    nodes.push_back(make(NodeType::OBJECT_MEMBER_LIST, std::move(members)));
  }
  nodes.push_back(makeTerminal(next()));
  leave();
  return make(NodeType::OBJECT_BODY, std::move(nodes));
}

Node* GenericParserImpl::parseObjectMember() {
  switch (currentKind_) {
    case Token::CLASS: case Token::TYPE_ALIAS:
      // A module-level declaration here means the body was never closed.
      throw GenericParserError(parser::util::ErrorMessages::create("missingDelimiter", {u"}"}),
                               endOfPrevSpan());
    case Token::FOR: return parseForGenerator();
    case Token::FUNCTION: return parseObjectMethod({});
    case Token::WHEN: return parseWhenGenerator();
    case Token::LBRACK: return parseObjectEntry();
    case Token::LPRED: return parseMemberPredicate();
    case Token::SPREAD: case Token::QSPREAD: return parseObjectSpread();
    case Token::IDENTIFIER: {
      // A name alone does not settle the case: `a {`, `a: T` and `a = 1` are properties, while
      // `a.b` and `a(1)` are elements. The cursor returns to the name because both parsers read it
      // themselves.
      int32_t saved = cursor_;
      next();
      ff();
      Token after = currentKind_;
      backtrackTo(saved);
      if (after == Token::LBRACE || after == Token::COLON || after == Token::ASSIGN) {
        return parseObjectProperty({});
      }
      return parseObjectElement();
    }
    default: {
      Nodes modifiers;
      collectModifiers(modifiers);
      // Without modifiers the token must start a plain expression. With them, the member is a
      // method if `function` follows and otherwise a property.
      if (modifiers.empty()) return parseObjectElement();
      Node* list = make(NodeType::MODIFIER_LIST, std::move(modifiers));
      if (currentKind_ == Token::FUNCTION) return parseObjectMethod({list});
      return parseObjectProperty({list});
    }
  }
}

Node* GenericParserImpl::parseObjectElement() {
  return make(NodeType::OBJECT_ELEMENT, {parseExpr(nullptr, 1)});
}

Node* GenericParserImpl::parseObjectEntry() {
  Nodes header;
  expect(Token::LBRACK, header, "unexpectedToken", {u"["});
  ff(header);
  header.push_back(parseExpr(nullptr, 1));
  ff(header);
  expect(Token::RBRACK, header, "unexpectedToken", {u"]"});
  Nodes entry;
  // `[k] = v` keeps the `=` inside the header, while `[k] { }` ends the header at the bracket.
  // Testing before ff() lets comments ahead of a body go to the entry instead of the header.
  if (lookahead() == Token::ASSIGN) {
    ff(header);
    header.push_back(makeTerminal(next()));
    entry.push_back(make(NodeType::OBJECT_ENTRY_HEADER, std::move(header)));
    ff(entry);
    entry.push_back(parseExpr(nullptr, 1));
    return make(NodeType::OBJECT_ENTRY, std::move(entry));
  }
  entry.push_back(make(NodeType::OBJECT_ENTRY_HEADER, std::move(header)));
  ff(entry);
  Nodes bodies = parseBodyList();
  entry.insert(entry.end(), bodies.begin(), bodies.end());
  return make(NodeType::OBJECT_ENTRY, std::move(entry));
}

Node* GenericParserImpl::parseObjectProperty(Nodes prefixes) {
  Nodes begin = std::move(prefixes);
  ff(begin);
  Nodes modifiers;
  collectModifiers(modifiers);
  // A modifier list passed in by the caller is already in this list, so this covers modifiers that
  // are still unread.
  if (!modifiers.empty()) begin.push_back(make(NodeType::MODIFIER_LIST, std::move(modifiers)));
  begin.push_back(parseIdentifier());
  Nodes head{make(NodeType::OBJECT_PROPERTY_HEADER_BEGIN, std::move(begin))};
  bool typed = false;
  if (lookahead() == Token::COLON) {
    ff(head);
    head.push_back(parseTypeAnnotation());
    typed = true;
  }
  Nodes property{make(NodeType::OBJECT_PROPERTY_HEADER, std::move(head))};
  // An untyped name without `=` must be followed by bodies, as in `a { }`. A typed one always
  // needs a value: `a: T { }` fails at the expected `=`.
  if (!typed && lookahead() != Token::ASSIGN) {
    ff(property);
    Nodes bodies = parseBodyList();
    property.insert(property.end(), bodies.begin(), bodies.end());
    return make(NodeType::OBJECT_PROPERTY, std::move(property));
  }
  ff(property);
  // This `=` is a direct child of the property, between header and body, unlike that of an entry.
  expect(Token::ASSIGN, property, "unexpectedToken", {u"="});
  Nodes value;
  ff(value);
  value.push_back(parseExpr(u"}", 1));
  property.push_back(make(NodeType::OBJECT_PROPERTY_BODY, std::move(value)));
  return make(NodeType::OBJECT_PROPERTY, std::move(property));
}

Node* GenericParserImpl::parseObjectMethod(const Nodes& prefixes) {
  // Splits what the caller already read: the modifier list goes into the method header, and the
  // other prefixes come first in the method itself.
  HeaderParts parts = getHeaderParts(prefixes);
  Nodes method = parts.preffixes;
  Nodes head;
  if (parts.modifierList) head.push_back(parts.modifierList);
  expect(Token::FUNCTION, head, "unexpectedToken", {u"function"});
  ff(head);
  head.push_back(parseIdentifier());
  // Header and body reuse the class method node types, so code that matches those types meets
  // object methods as well.
  method.push_back(make(NodeType::CLASS_METHOD_HEADER, std::move(head)));
  ff(method);
  // The current token can be tested directly because ff() has just run. Type parameters and the
  // return type are optional, the parameter list and `=` are not, as in `function f<T>(a): T = a`.
  if (currentKind_ == Token::LT) {
    method.push_back(parseTypeParameterList());
    ff(method);
  }
  method.push_back(parseParameterList());
  ff(method);
  if (currentKind_ == Token::COLON) {
    method.push_back(parseTypeAnnotation());
    ff(method);
  }
  expect(Token::ASSIGN, method, "unexpectedToken", {u"="});
  Nodes body;
  ff(body);
  body.push_back(parseExpr(nullptr, 1));
  method.push_back(make(NodeType::CLASS_METHOD_BODY, std::move(body)));
  return make(NodeType::OBJECT_METHOD, std::move(method));
}

Node* GenericParserImpl::parseObjectSpread() {
  // Takes the token unchecked, relying on parseObjectMember to come here on a spread token. Both
  // spread forms give the same node type and differ in this terminal's text.
  Nodes list{makeTerminal(next())};
  ff(list);
  list.push_back(parseExpr(nullptr, 1));
  return make(NodeType::OBJECT_SPREAD, std::move(list));
}

Node* GenericParserImpl::parseWhenGenerator() {
  Nodes when{makeTerminal(next())};
  ff(when);
  Nodes header;
  expect(Token::LPAREN, header, "unexpectedToken", {u"("});
  ff(header);
  header.push_back(parseExpr(nullptr, 1));
  ff(header);
  expect(Token::RPAREN, header, "unexpectedToken", {u")"});
  when.push_back(make(NodeType::WHEN_GENERATOR_HEADER, std::move(header)));
  ff(when);
  when.push_back(parseObjectBody());
  // Without an `else`, comments after the closing brace stay uncollected here and fall to the
  // enclosing member list.
  if (lookahead() == Token::ELSE) {
    ff(when);
    when.push_back(makeTerminal(next()));
    ff(when);
    when.push_back(parseObjectBody());
  }
  return make(NodeType::WHEN_GENERATOR, std::move(when));
}

Node* GenericParserImpl::parseParameter() {
  // An underscore takes no type annotation, but it still yields a PARAMETER node, so callers need
  // not tell the two forms apart.
  if (currentKind_ == Token::UNDERSCORE) return make(NodeType::PARAMETER, {makeTerminal(next())});
  return parseTypedIdentifier();
}

Node* GenericParserImpl::parseTypedIdentifier() {
  Nodes list{parseIdentifier()};
  if (lookahead() == Token::COLON) {
    ff(list);
    list.push_back(parseTypeAnnotation());
  }
  return make(NodeType::PARAMETER, std::move(list));
}

Node* GenericParserImpl::parseParameterList() {
  Nodes list;
  expect(Token::LPAREN, list, "unexpectedToken", {u"("});
  // Comments right after the parenthesis belong to the list itself, not to its elements.
  ff(list);
  // `()` returns early, since an elements node without children could not be made.
  if (currentKind_ == Token::RPAREN) {
    list.push_back(makeTerminal(next()));
    return make(NodeType::PARAMETER_LIST, std::move(list));
  }
  Nodes elements;
  parseListOf(Token::RPAREN, elements, [this] { return parseParameter(); });
  list.push_back(make(NodeType::PARAMETER_LIST_ELEMENTS, std::move(elements)));
  expect(Token::RPAREN, list, "unexpectedToken2", {u",", u")"});
  return make(NodeType::PARAMETER_LIST, std::move(list));
}

Node* GenericParserImpl::parseParenthesizedExpr() {
  Nodes list;
  expect(Token::LPAREN, list, "unexpectedToken", {u"("});
  if (lookahead() == Token::RPAREN) {
    ff(list);
    list.push_back(makeTerminal(next()));
    return make(NodeType::PARENTHESIZED_EXPR, std::move(list));
  }
  Nodes elements;
  // Comments on both sides of the expression go inside the elements node, in contrast to
  // parseParameterList, which leaves the leading ones outside.
  ff(elements);
  elements.push_back(parseExpr(u")", 1));
  ff(elements);
  list.push_back(make(NodeType::PARENTHESIZED_EXPR_ELEMENTS, std::move(elements)));
  expect(Token::RPAREN, list, "unexpectedToken", {u")"});
  return make(NodeType::PARENTHESIZED_EXPR, std::move(list));
}

Node* GenericParserImpl::parseQualifiedIdentifier() {
  Nodes list{parseIdentifier()};
  // The result is flat: `a.b.c` gives five children, three names and two dots, plus any comments
  // between them.
  while (lookahead() == Token::DOT) {
    ff(list);
    list.push_back(makeTerminal(next()));
    ff(list);
    list.push_back(parseIdentifier());
  }
  return make(NodeType::QUALIFIED_IDENTIFIER, std::move(list));
}

Node* GenericParserImpl::parseUnqualifiedAccessExpr() {
  Nodes list{parseIdentifier()};
  // A parenthesis that lookaheadAttached() rejects is not taken as an argument list; the access
  // then ends at the name, and the parenthesis is left for the caller.
  if (lookahead() == Token::LPAREN && lookaheadAttached()) {
    ff(list);
    list.push_back(parseArgumentList());
  }
  return make(NodeType::UNQUALIFIED_ACCESS_EXPR, std::move(list));
}

}  // namespace vyl::formatter
