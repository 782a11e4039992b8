// The type grammar: unions with a default marker, nullable, constrained and function types,
// type atoms, annotations, type arguments and type parameters.
#include "parser/parser_impl.h"

namespace vyl::parser {

using namespace syntax;

// Recursive descent over the type grammar, one token of lookahead at a time. A union is read as a
// run of atoms, and each atom collects its own suffixes before control returns, so "?" and
// constraints bind tighter than the union operator. Lists are gathered on the shared stack_:
// mark() notes its height, children are pushed, and the entries above the mark must be taken off
// again before the method returns normally. Syntax errors leave by exception, and expectation only
// changes the wording of the error when no type can start.
Type* ParserImpl::parseType(Expectation expectation) {
  int32_t defaultIndex = -1;
  std::optional<Span> start;
  if (lookahead_ == Token::STAR) {
    start = next().span;
    defaultIndex = 0;
  }
  Type* first = parseTypeAtom(expectation);
  if (!start) start = first->span();
  if (lookahead_ != Token::UNION) {
    // A leading star was read but no union follows, so there is nothing to be the default of. The
    // error covers the star and the type.
    if (defaultIndex == 0) {
      throw ParserError(util::ErrorMessages::create("notAUnion"), start->endWith(first->span()));
    }
    return first;
  }
  size_t m = mark();
  push(first);
  // Index the next member will get. With three members and a star before the second, position is 1
  // when the star is seen, so defaultIndex becomes 1.
  int32_t position = 1;
  Type* last = first;
  // A union is one flat list of members, not a nesting: its width is not bounded by the
  // nesting limit (generated enumerations of string literals can be long).
  while (lookahead_ == Token::UNION) {
    next();
    if (lookahead_ == Token::STAR) {
      // Also catches a second star after a leading one, since that already set defaultIndex to 0.
      if (defaultIndex != -1) throw parserError("multipleUnionDefaults");
      next();
      defaultIndex = position;
    }
    last = parseTypeAtom(expectation);
    push(last);
    ++position;
  }
  return make<Type::UnionType>(takeList(m), defaultIndex, start->endWith(last->span()));
}

Type* ParserImpl::parseTypeAtom(Expectation expectation) {
  // Parenthesized types, type arguments and function results all come back through this method, so
  // one guard here covers every such level of nesting.
  DepthGuard guard(*this);
  Type* type;
  switch (lookahead_) {
    case Token::UNKNOWN: type = make<Type::UnknownType>(next().span); break;
    case Token::NOTHING: type = make<Type::NothingType>(next().span); break;
    case Token::MODULE: type = make<Type::ModuleType>(next().span); break;
    case Token::STRING_START: {
      StringConstant* str = parseStringConstant();
      type = make<Type::StringConstantType>(str, str->span());
      break;
    }
    case Token::IDENTIFIER: {
      Span start = spanLookahead_;
      QualifiedIdentifier* name = parseQualifiedIdentifier();
      TypeArgumentList* args = lookahead_ == Token::LT ? parseTypeArgumentList() : nullptr;
      Span end = args != nullptr ? args->span() : name->span();
      type = make<Type::DeclaredType>(name, args, start.endWith(end));
      break;
    }
    case Token::LPAREN: {
      FullToken open = next();
      size_t m = mark();
      FullToken close;
      if (lookahead_ == Token::RPAREN) {
        close = next();
      } else {
        push(parseType(u")"));
        while (lookahead_ == Token::COMMA) {
          next();
          // A trailing comma is accepted, so the list may close right after it.
          if (lookahead_ == Token::RPAREN) break;
          push(parseType(u")"));
        }
        close = expect(Token::RPAREN, "unexpectedToken2", {u",", u")"});
      }
      size_t count = stack_.size() - m;
      // Only now can the forms be told apart: "(A)" alone is a parenthesized type, while "()" and
      // "(A, B)" make sense only before an arrow. Two or more entries without one fail in expect.
      if (lookahead_ == Token::ARROW || count >= 2) {
        expect(Token::ARROW, "unexpectedToken", {u"->"});
        // A full parseType, so in a function type a union after the arrow belongs to the result.
        // The result is pushed last, behind the parameters.
        Type* result = parseType(expectation);
        push(result);
        // The result type was parsed in full, so "?" or "(" after it is its own.
        return make<Type::FunctionType>(takeList(m), open.span.endWith(result->span()));
      }
      if (count == 0) {
        // The closing parenthesis is already consumed, so the error is placed on its saved span
        // instead of the lookahead.
        throw ParserError(util::ErrorMessages::create("unexpectedTokenForType", {u")"}), close.span);
      }
      Type* inner = static_cast<Type*>(stack_.back());
      // No list is built here, so the single entry is dropped by hand to restore the stack to its
      // mark.
      stack_.resize(m);
      type = make<Type::ParenthesizedType>(inner, open.span.endWith(close.span));
      break;
    }
    default:
      if (expectation != nullptr) {
        throw parserError("unexpectedTokenForType2", {lookaheadText(), expectation});
      }
      throw parserError("unexpectedTokenForType", {lookaheadText()});
  }
  return parseTypeEnd(type);
}

Type* ParserImpl::parseTypeEnd(Type* type) {
  // Each suffix wraps the type in one more node without recursing, so the depth is counted per
  // loop pass.
  ChainDepth chain(*this);
  while (true) {
    if (lookahead_ == Token::QUESTION) {
      chain.step();
      FullToken q = next();
      type = make<Type::NullableType>(type, type->span().endWith(q.span));
    } else if (lookahead_ == Token::LPAREN && attached()) {
      chain.step();
      next();
      size_t m = mark();
      // The constrained type goes in as child 0, ahead of its constraints. For "A?(x)" that child
      // is the nullable type.
      push(type);
      push(parseExpr(u")"));
      while (lookahead_ == Token::COMMA) {
        next();
        if (lookahead_ == Token::RPAREN) break;
        push(parseExpr(u")"));
      }
      FullToken close = expect(Token::RPAREN, "unexpectedToken2", {u",", u")"});
      type = make<Type::ConstrainedType>(takeList(m), type->span().endWith(close.span));
    } else {
      return type;
    }
  }
}

TypeAnnotation* ParserImpl::parseTypeAnnotation() {
  FullToken colon = expect(Token::COLON, "unexpectedToken", {u":"});
  Type* type = parseType();
  return make<TypeAnnotation>(type, colon.span.endWith(type->span()));
}

TypeArgumentList* ParserImpl::parseTypeArgumentList() {
  FullToken open = expect(Token::LT, "unexpectedToken", {u"<"});
  size_t m = mark();
  // Parsed before any check for the closing bracket, so an empty "<>" is rejected by
  // parseTypeAtom.
  push(parseType());
  while (lookahead_ == Token::COMMA) {
    next();
    if (lookahead_ == Token::GT) break;
    push(parseType());
  }
  FullToken close = expect(Token::GT, "unexpectedToken2", {u",", u">"});
  return make<TypeArgumentList>(takeList(m), open.span.endWith(close.span));
}

TypeParameter* ParserImpl::parseTypeParameter() {
  Span start = spanLookahead_;
  // Stays empty when neither keyword is present. Otherwise the parameter's span begins at the
  // keyword.
  std::optional<TypeParameter::Variance> variance;
  if (lookahead_ == Token::IN) {
    next();
    variance = TypeParameter::Variance::IN;
  } else if (lookahead_ == Token::OUT) {
    next();
    variance = TypeParameter::Variance::OUT;
  }
  Identifier* name = parseIdentifier();
  return make<TypeParameter>(name, variance, start.endWith(name->span()));
}

TypeParameterList* ParserImpl::parseTypeParameterList() {
  FullToken open = expect(Token::LT, "unexpectedToken", {u"<"});
  size_t m = mark();
  push(parseTypeParameter());
  while (lookahead_ == Token::COMMA) {
    next();
    if (lookahead_ == Token::GT) break;
    push(parseTypeParameter());
  }
  FullToken close = expect(Token::GT, "unexpectedToken2", {u",", u">"});
  return make<TypeParameterList>(takeList(m), open.span.endWith(close.span));
}

}  // namespace vyl::parser
