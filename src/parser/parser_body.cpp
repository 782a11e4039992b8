// The object-body grammar: body parameters, member dispatch, elements, properties, methods,
// entries, member predicates, spreads and the `for` and `when` generators.
#include "parser/parser_impl.h"

namespace vyl::parser {

using namespace syntax;

// Reads the members between braces and builds the ObjectBody tree for them. parseObjectBody
// settles whether the body opens with parameters, then calls parseObjectMember until the closing
// brace; that picks a member rule from the lookahead, and generators come back here for their
// nested bodies. The rules share one scratch stack: each notes a mark, pushes its children in a
// fixed slot order, with null for an absent part, and takeList turns everything above the mark
// into the node's children. Here the first parameterCount children are parameters and the rest are
// members.
ObjectBody* ParserImpl::parseObjectBody() {
  DepthGuard guard(*this);
  FullToken open = expect(Token::LBRACE, "unexpectedToken", {u"{"});
  size_t m = mark();
  if (lookahead_ == Token::RBRACE) {
    FullToken close = next();
    return make<ObjectBody>(takeList(m), 0, open.span.endWith(close.span));
  }
  int32_t parameterCount = 0;
  if (lookahead_ == Token::UNDERSCORE) {
    parseListOfParameter(Token::ARROW);
    expect(Token::ARROW, "unexpectedToken2", {u",", u"->"});
    parameterCount = static_cast<int32_t>(stack_.size() - m);
  } else if (lookahead_ == Token::IDENTIFIER) {
    // A name may open a parameter list or the first member, and only the token after it tells
    // which, so the name is consumed before deciding.
    Identifier* name = parseIdentifier();
    switch (lookahead_) {
      case Token::ARROW:
        next();
        push(make<Parameter::TypedIdentifier>(name, nullptr, name->span()));
        parameterCount = 1;
        break;
      case Token::COMMA:
        // Pushes the name back so that parseListOfParameter reads it as the first parameter. For
        // `{ a, b -> ... }` it then pushes two parameters, and parameterCount becomes 2.
        backtrack();
        parseListOfParameter(Token::ARROW);
        expect(Token::ARROW, "unexpectedToken2", {u",", u"->"});
        parameterCount = static_cast<int32_t>(stack_.size() - m);
        break;
      case Token::COLON: {
        // The annotation spans several tokens, and backtrack() undoes just one, so from here on
        // the name and type already parsed are reused rather than read again.
        FullToken colon = next();
        Type* type = parseType();
        auto* annotation = make<TypeAnnotation>(type, colon.span.endWith(type->span()));
        if (lookahead_ == Token::COMMA) {
          next();
          push(make<Parameter::TypedIdentifier>(name, annotation, name->span().endWith(type->span())));
          parseListOfParameter(Token::ARROW);
          expect(Token::ARROW, "unexpectedToken2", {u",", u"->"});
          parameterCount = static_cast<int32_t>(stack_.size() - m);
        } else if (lookahead_ == Token::ARROW) {
          next();
          push(make<Parameter::TypedIdentifier>(name, annotation, name->span().endWith(type->span())));
          parameterCount = 1;
        } else {
          // No parameters after all: a typed property is the body's first member.
          expect(Token::ASSIGN, "unexpectedToken", {u"="});
          Expr* value = parseExpr();
          // A second mark above `m` gathers the name, annotation and value into one property node,
          // so that the body's own list gains a single slot. The slot order matches
          // parseObjectProperty.
          size_t pm = mark();
          push(name);
          push(annotation);
          push(value);
          push(make<ObjectMember::ObjectProperty>(takeList(pm), 0, name->span().endWith(value->span())));
        }
        break;
      }
      default:
        // No parameters: the name becomes the lookahead again and the member loop reads it as the
        // start of the first member.
        backtrack();
        break;
    }
  }
  while (lookahead_ != Token::RBRACE) {
    // Without this check, text that ends inside the body would be reported as a missing expression
    // rather than a missing brace.
    if (lookahead_ == Token::EOF_) {
      throw ParserError(util::ErrorMessages::create("missingDelimiter", {u"}"}), afterPrev());
    }
    push(parseObjectMember());
  }
  FullToken close = next();
  return make<ObjectBody>(takeList(m), parameterCount, open.span.endWith(close.span));
}

// Returns one member without pushing it; the caller does that. Rules that take a mark expect
// everything above it to belong to their member.
Node* ParserImpl::parseObjectMember() {
  switch (lookahead_) {
    case Token::SPREAD:
    case Token::QSPREAD:
      return parseObjectSpread();
    case Token::FOR:
      return parseForGenerator();
    case Token::WHEN:
      return parseWhenGenerator();
    case Token::FUNCTION:
      return parseObjectMethod(mark(), 0);
    case Token::LBRACK:
      return parseObjectEntry();
    case Token::LPRED:
      return parseMemberPredicate();
    // These keywords cannot start a member, so the body is taken to lack its closing brace, and
    // the error points just after the last token read.
    case Token::CLASS:
    case Token::TYPE_ALIAS:
      throw ParserError(util::ErrorMessages::create("missingDelimiter", {u"}"}), afterPrev());
    case Token::IDENTIFIER: {
      next();
      // Saved before backtrack(), which sets lookahead_ back to the name. `x = 1`, `x: T = 1` and
      // `x { }` are properties, while `x.y` or `x(1)` is an element.
      Token after = lookahead_;
      backtrack();
      if (after == Token::ASSIGN || after == Token::COLON || after == Token::LBRACE) {
        return parseObjectProperty(mark(), 0, true);
      }
      return parseObjectElement();
    }
    default: {
      size_t m = mark();
      parseModifierList();
      auto modifierCount = static_cast<int32_t>(stack_.size() - m);
      // With no modifier pushed the stack is still at `m`, and whatever comes next has to be an
      // expression.
      if (modifierCount == 0) return parseObjectElement();
      if (lookahead_ == Token::FUNCTION) return parseObjectMethod(m, modifierCount);
      return parseObjectProperty(m, modifierCount, false);
    }
  }
}

ObjectMember::ObjectElement* ParserImpl::parseObjectElement() {
  Expr* expr = parseExpr(u"}");
  return make<ObjectMember::ObjectElement>(expr, expr->span());
}

// The modifiers (if any) are already pushed since `m`.
ObjectMember::ObjectProperty* ParserImpl::parseObjectProperty(size_t m, int32_t modifierCount,
                                                              bool readModifiers) {
  // Taken before parseModifierList runs, because that moves the lookahead on. The span thus starts
  // at the first modifier, or at the name if there is none.
  Span start = modifierCount > 0 ? stack_[m]->span() : spanLookahead_;
  if (readModifiers) {
    parseModifierList();
    modifierCount = static_cast<int32_t>(stack_.size() - m);
  }
  Identifier* name = parseIdentifier();
  push(name);
  TypeAnnotation* annotation = lookahead_ == Token::COLON ? parseTypeAnnotation() : nullptr;
  push(annotation);
  Span end;
  // An annotation makes `=` compulsory; the form with bodies is accepted just for a name without a
  // type.
  if (annotation != nullptr || lookahead_ == Token::ASSIGN) {
    expect(Token::ASSIGN, "unexpectedToken", {u"="});
    Expr* value = parseExpr(u"}");
    push(value);
    end = value->span();
  } else {
    // The null holds the value's slot, so the bodies begin at the same position after the
    // modifiers in either form. The end is then read from the last body, on top of the stack.
    push(nullptr);
    parseBodyList();
    end = stack_.back()->span();
  }
  return make<ObjectMember::ObjectProperty>(takeList(m), modifierCount, start.endWith(end));
}

// After the modifiers come six fixed slots: keyword, name, type parameters, parameter list, return
// annotation and body. Type parameters and return annotation are null when absent, so later slots
// never shift.
ObjectMember::ObjectMethod* ParserImpl::parseObjectMethod(size_t m, int32_t modifierCount) {
  Span start = modifierCount > 0 ? stack_[m]->span() : spanLookahead_;
  FullToken kw = expect(Token::FUNCTION, "unexpectedToken", {u"function"});
  push(make<Keyword>(kw.span));
  push(parseIdentifier());
  push(lookahead_ == Token::LT ? parseTypeParameterList() : nullptr);
  push(parseParameterList());
  push(lookahead_ == Token::COLON ? parseTypeAnnotation() : nullptr);
  expect(Token::ASSIGN, "unexpectedToken", {u"="});
  Expr* body = parseExpr(u"}");
  push(body);
  return make<ObjectMember::ObjectMethod>(takeList(m), modifierCount, start.endWith(body->span()));
}

// Pushes what follows the closing bracket of an entry or predicate and returns where it ends. `=
// v` leaves one value slot; otherwise a null value slot is followed by the bodies.
Span ParserImpl::parseEntryRest() {
  if (lookahead_ == Token::ASSIGN) {
    next();
    Expr* value = parseExpr(u"}");
    push(value);
    return value->span();
  }
  push(nullptr);
  parseBodyList();
  return stack_.back()->span();
}

ObjectMember::ObjectEntry* ParserImpl::parseObjectEntry() {
  FullToken open = expect(Token::LBRACK, "unexpectedToken", {u"["});
  size_t m = mark();
  push(parseExpr(u"]"));
  expect(Token::RBRACK, "unexpectedToken", {u"]"});
  Span end = parseEntryRest();
  return make<ObjectMember::ObjectEntry>(takeList(m), open.span.endWith(end));
}

ObjectMember::MemberPredicate* ParserImpl::parseMemberPredicate() {
  FullToken open = next();
  size_t m = mark();
  push(parseExpr(u"]]"));
  // The closing `]]` arrives as two separate tokens, so each is taken on its own and their
  // adjacency is checked afterwards.
  FullToken first = expect(Token::RBRACK, "unexpectedToken", {u"]]"});
  if (lookahead_ != Token::RBRACK) {
    throw ParserError(util::ErrorMessages::create("unexpectedToken", {lookaheadText(), u"]]"}),
                      first.span);
  }
  FullToken second = next();
  // stopIndex() is exclusive, so touching brackets have equal indexes. In `[[x] ]` the first
  // bracket covers 3 to 4 and the second starts at 5; the message then quotes the three characters
  // from index 3, `] ]`.
  if (second.span.charIndex != first.span.stopIndex()) {  // "] ]" is not the closing "]]"
    std::u16string_view between =
        source_.substr(first.span.charIndex, second.span.stopIndex() - first.span.charIndex);
    throw ParserError(util::ErrorMessages::create("unexpectedToken", {between, u"]]"}), first.span);
  }
  Span end = parseEntryRest();
  return make<ObjectMember::MemberPredicate>(takeList(m), open.span.endWith(end));
}

ObjectMember::ObjectSpread* ParserImpl::parseObjectSpread() {
  FullToken spread = next();
  Expr* expr = parseExpr(u"}");
  return make<ObjectMember::ObjectSpread>(expr, spread.token == Token::QSPREAD,
                                          spread.span.endWith(expr->span()));
}

ObjectMember::ForGenerator* ParserImpl::parseForGenerator() {
  FullToken kw = next();
  expect(Token::LPAREN, "unexpectedToken", {u"("});
  Parameter* p1 = parseParameter();
  // Stays null when the generator names a single parameter.
  Parameter* p2 = nullptr;
  if (lookahead_ == Token::COMMA) {
    next();
    p2 = parseParameter();
  }
  expect(Token::IN, "unexpectedToken", {u"in"});
  Expr* iterable = parseExpr(u")");
  expect(Token::RPAREN, "unexpectedToken", {u")"});
  ObjectBody* body = parseObjectBody();
  return make<ObjectMember::ForGenerator>(p1, p2, iterable, body, kw.span.endWith(body->span()));
}

ObjectMember::WhenGenerator* ParserImpl::parseWhenGenerator() {
  FullToken kw = next();
  expect(Token::LPAREN, "unexpectedToken", {u"("});
  Expr* condition = parseExpr(u")");
  expect(Token::RPAREN, "unexpectedToken", {u")"});
  ObjectBody* thenClause = parseObjectBody();
  ObjectBody* elseClause = nullptr;
  if (lookahead_ == Token::ELSE) {
    next();
    elseClause = parseObjectBody();
  }
  // The span has to reach the end of the `else` body when there is one, or it would not cover all
  // of the node's children.
  Span end = elseClause != nullptr ? elseClause->span() : thenClause->span();
  return make<ObjectMember::WhenGenerator>(condition, thenClause, elseClause, kw.span.endWith(end));
}

}  // namespace vyl::parser
