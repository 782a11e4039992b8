// The expression grammar: precedence climbing, primaries, postfix continuations, function
// literals, argument and parameter lists.
#include "parser/parser_impl.h"

namespace vyl::parser {

using namespace syntax;

// Parses expressions by precedence climbing. parseExpr reads an operand through parseExprAtom,
// then folds operators around it for as long as getOperator yields one that binds tightly enough.
// parseExprAtom picks a primary from the lookahead and hands the result to parseExprRest, which
// wraps it in postfix forms such as calls on members, subscripts and amending bodies. Lists are
// gathered on the shared scratch stack between a mark and takeList. The Expectation passed down
// changes only the wording of an error, not what is accepted.
std::optional<Operator> ParserImpl::getOperator() const {
  // `!!` and `[` bind as postfix forms, which the postfix rules parse themselves.
  std::optional<Operator> op = operatorOfToken(lookahead_);
  if (op == Operator::NON_NULL || op == Operator::SUBSCRIPT) return std::nullopt;
  return op;
}

// Returns the longest expression whose operators have at least precedence minPrec; a weaker
// operator stays unread for the caller's loop. Each fold makes the old `left` a child of a new
// node, so a long chain deepens the tree without recursion, which is why chain.step() runs once
// per fold.
Expr* ParserImpl::parseExpr(Expectation expectation, int minPrec) {
  Expr* left = parseExprAtom(expectation);
  ChainDepth chain(*this);
  while (true) {
    std::optional<Operator> op = getOperator();
    if (!op || operatorPrec(*op) < minPrec) return left;
    // The minus is not consumed here, so an object body can read it as the start of its next
    // element.
    if (*op == Operator::MINUS && !attached()) return left;  // "-" on a new line starts anew
    chain.step();
    next();
    switch (*op) {
      case Operator::IS:
      case Operator::AS: {
        // The right side is a type, not an expression, so it is read by the type grammar and no
        // precedence is passed on.
        Type* type = parseType();
        Span span = left->span().endWith(type->span());
        if (*op == Operator::IS) {
          left = make<Expr::TypeCheckExpr>(left, type, span);
        } else {
          left = make<Expr::TypeCastExpr>(left, type, span);
        }
        break;
      }
      case Operator::DOT:
      case Operator::QDOT: {
        // parseExprRest has already taken any dot directly behind an atom, so this case is met
        // only after a fold, for example behind the type of an `as`.
        Identifier* name = parseIdentifier();
        ArgumentList* args =
            lookahead_ == Token::LPAREN && attached() ? parseArgumentList() : nullptr;
        Span end = args != nullptr ? args->span() : name->span();
        left = make<Expr::QualifiedAccessExpr>(left, name, *op == Operator::QDOT, args,
                                               left->span().endWith(end));
        break;
      }
      default: {
        // For a left-associative operator of precedence p, `a - b - c` reads its right side with p
        // + 1, which stops at the second minus and gives `(a - b) - c`. A right-associative one
        // passes p itself, so the right side takes the rest of the chain.
        int nextMin = operatorIsLeftAssoc(*op) ? operatorPrec(*op) + 1 : operatorPrec(*op);
        Expr* right = parseExpr(expectation, nextMin);
        left = make<Expr::BinaryOperatorExpr>(left, right, *op, left->span().endWith(right->span()));
        break;
      }
    }
  }
}

// Each primary has its own function, kept out of line, so that the frame on the recursive path
// (parseExpr -> parseExprAtom -> a primary -> parseExpr) holds only that primary's locals.
#define VYL_NOINLINE __attribute__((noinline))

// Nested expressions pass through here, so the depth guard sits here. Each primary must leave the
// lookahead on the first token after itself, because parseExprRest decides from that token alone.
Expr* ParserImpl::parseExprAtom(Expectation expectation) {
  DepthGuard guard(*this);
  Expr* expr;
  switch (lookahead_) {
    case Token::INT:
    case Token::HEX:
    case Token::BIN:
    case Token::OCT:
    case Token::FLOAT:
    case Token::TRUE:
    case Token::FALSE:
    case Token::NULL_:
    case Token::THIS:
    case Token::OUTER:
    case Token::MODULE:
      expr = parseLiteral();
      break;
    case Token::STRING_START: expr = parseSingleLineStringLiteralExpr(); break;
    case Token::STRING_MULTI_START: expr = parseMultiLineStringLiteralExpr(); break;
    case Token::IDENTIFIER: expr = parseUnqualifiedAccess(); break;
    case Token::SUPER: expr = parseSuper(); break;
    case Token::IMPORT:
    case Token::IMPORT_STAR:
      expr = parseImportExpr();
      break;
    case Token::READ:
    case Token::READ_STAR:
    case Token::READ_QUESTION:
    case Token::THROW:
    case Token::TRACE:
      expr = parseKeywordCall();
      break;
    case Token::IF: expr = parseIf(expectation); break;
    case Token::LET: expr = parseLet(); break;
    case Token::NEW: expr = parseNew(); break;
    case Token::NOT:
    case Token::MINUS:
      expr = parseUnary(expectation);
      break;
    case Token::LPAREN: expr = parseParenthesized(expectation); break;
    case Token::EOF_:
      // Placed after the last real token, since there is no text at the end of input to point at.
      throw ParserError(util::ErrorMessages::create("unexpectedEndOfFile"), afterPrev());
    default:
      // Throws on both of its paths, so `expr` is always set when control reaches parseExprRest.
      noExpression(expectation);
  }
  return parseExprRest(expr);
}

// A null expectation means the caller named no particular token, and the message then just says
// that an expression cannot start here.
void ParserImpl::noExpression(Expectation expectation) const {
  if (expectation != nullptr) throw parserError("unexpectedToken", {lookaheadText(), expectation});
  throw parserError("unexpectedTokenForExpression", {lookaheadText()});
}

VYL_NOINLINE Expr* ParserImpl::parseLiteral() {
  FullToken t = next();
  switch (t.token) {
    case Token::FLOAT: return make<Expr::FloatLiteralExpr>(t.text(lexer_), t.span);
    case Token::TRUE: return make<Expr::BoolLiteralExpr>(true, t.span);
    case Token::FALSE: return make<Expr::BoolLiteralExpr>(false, t.span);
    case Token::NULL_: return make<Expr::NullLiteralExpr>(t.span);
    case Token::THIS: return make<Expr::ThisExpr>(t.span);
    case Token::OUTER: return make<Expr::OuterExpr>(t.span);
    case Token::MODULE: return make<Expr::ModuleExpr>(t.span);
    // Takes INT, HEX, BIN and OCT. The digits are passed on as written, prefix included, and no
    // value is computed or range-checked here.
    default: return make<Expr::IntLiteralExpr>(t.text(lexer_), t.span);
  }
}

VYL_NOINLINE Expr* ParserImpl::parseUnqualifiedAccess() {
  Identifier* name = parseIdentifier();
  // A null list marks a plain name, whereas `f()` gets an ArgumentList with no children; the two
  // must stay distinct. A parenthesis that is not attached is left unread, as it may begin the
  // next member.
  ArgumentList* args = lookahead_ == Token::LPAREN && attached() ? parseArgumentList() : nullptr;
  Span end = args != nullptr ? args->span() : name->span();
  return make<Expr::UnqualifiedAccessExpr>(name, args, name->span().endWith(end));
}

// `super` is no expression by itself: it needs `.name` or `[key]`. Because the bracket is
// compulsory once there is no dot, it is not tested with attached() as an ordinary subscript is.
VYL_NOINLINE Expr* ParserImpl::parseSuper() {
  FullToken kw = next();
  if (lookahead_ == Token::DOT) {
    next();
    Identifier* name = parseIdentifier();
    ArgumentList* args = lookahead_ == Token::LPAREN && attached() ? parseArgumentList() : nullptr;
    Span end = args != nullptr ? args->span() : name->span();
    return make<Expr::SuperAccessExpr>(name, args, kw.span.endWith(end));
  }
  expect(Token::LBRACK, "unexpectedToken", {u"["});
  Expr* key = parseExpr(u"]");
  FullToken close = expect(Token::RBRACK, "unexpectedToken", {u"]"});
  return make<Expr::SuperSubscriptExpr>(key, kw.span.endWith(close.span));
}

VYL_NOINLINE Expr* ParserImpl::parseImportExpr() {
  FullToken kw = next();
  expect(Token::LPAREN, "unexpectedToken", {u"("});
  // The operand must be a string constant; unlike `read`, an import does not accept a computed
  // expression.
  StringConstant* uri = parseStringConstant();
  FullToken close = expect(Token::RPAREN, "unexpectedToken", {u")"});
  return make<Expr::ImportExpr>(uri, kw.token == Token::IMPORT_STAR, kw.span.endWith(close.span));
}

// `read`, `read*`, `read?`, `throw` and `trace`: the keyword, then one expression in parentheses.
VYL_NOINLINE Expr* ParserImpl::parseKeywordCall() {
  FullToken kw = next();
  expect(Token::LPAREN, "unexpectedToken", {u"("});
  Expr* value = parseExpr(u")");
  FullToken close = expect(Token::RPAREN, "unexpectedToken", {u")"});
  Span span = kw.span.endWith(close.span);
  switch (kw.token) {
    case Token::THROW: return make<Expr::ThrowExpr>(value, span);
    case Token::TRACE: return make<Expr::TraceExpr>(value, span);
    case Token::READ: return make<Expr::ReadExpr>(value, Expr::ReadType::READ, span);
    case Token::READ_STAR: return make<Expr::ReadExpr>(value, Expr::ReadType::GLOB, span);
    // From parseExprAtom, READ_QUESTION is the one keyword left for this arm.
    default: return make<Expr::ReadExpr>(value, Expr::ReadType::NULL_, span);
  }
}

VYL_NOINLINE Expr* ParserImpl::parseIf(Expectation expectation) {
  FullToken kw = next();
  expect(Token::LPAREN, "unexpectedToken", {u"("});
  Expr* cond = parseExpr(u")");
  expect(Token::RPAREN, "unexpectedToken", {u")"});
  // `else` is compulsory, so this branch names it as the token expected next.
  Expr* then = parseExpr(u"else");
  expect(Token::ELSE, "unexpectedToken", {u"else"});
  // Read as a whole expression, so in `if (c) a else b + 1` the addition belongs to the else
  // branch.
  Expr* els = parseExpr(expectation);
  return make<Expr::IfExpr>(cond, then, els, kw.span.endWith(els->span()));
}

VYL_NOINLINE Expr* ParserImpl::parseLet() {
  FullToken kw = next();
  expect(Token::LPAREN, "unexpectedToken", {u"("});
  Parameter* parameter = parseParameter();
  expect(Token::ASSIGN, "unexpectedToken", {u"="});
  Expr* binding = parseExpr(u")");
  expect(Token::RPAREN, "unexpectedToken", {u")"});
  // Like an else branch, the body extends as far as an expression can, and the span ends with it.
  Expr* body = parseExpr();
  return make<Expr::LetExpr>(parameter, binding, body, kw.span.endWith(body->span()));
}

VYL_NOINLINE Expr* ParserImpl::parseNew() {
  FullToken kw = next();
  // The type stays null for `new { ... }`. Further bodies are not read here: parseExprRest wraps
  // them around the NewExpr as AmendsExpr nodes.
  Type* type = lookahead_ != Token::LBRACE ? parseType(u"{") : nullptr;
  ObjectBody* body = parseObjectBody();
  return make<Expr::NewExpr>(type, body, kw.span.endWith(body->span()));
}

VYL_NOINLINE Expr* ParserImpl::parseUnary(Expectation expectation) {
  FullToken op = next();
  // Calls parseExprAtom rather than parseExpr, so the operand includes postfix forms but no binary
  // operator: `-a.b` negates `a.b`, `-a + b` adds b to `-a`, and `!x is T` tests the type of `!x`.
  Expr* operand = parseExprAtom(expectation);
  Span span = op.span.endWith(operand->span());
  if (op.token == Token::NOT) return make<Expr::LogicalNotExpr>(operand, span);
  return make<Expr::UnaryMinusExpr>(operand, span);
}

// The token after `(` chooses the form. `)` or `_` can only open a function literal, a name needs
// one more token to decide, and anything else is a parenthesized expression. The opening span is
// passed along because that token is already consumed.
VYL_NOINLINE Expr* ParserImpl::parseParenthesized(Expectation expectation) {
  FullToken open = next();
  if (lookahead_ == Token::RPAREN) {
    FullToken close = next();
    auto* params = make<ParameterList>(std::span<Node*>(), open.span.endWith(close.span));
    expect(Token::ARROW, "unexpectedToken", {u"->"});
    Expr* body = parseExpr(expectation);
    return make<Expr::FunctionLiteralExpr>(params, body, open.span.endWith(body->span()));
  }
  if (lookahead_ == Token::UNDERSCORE) return parseFunctionLiteral(open.span);
  if (lookahead_ == Token::IDENTIFIER) return parseFunctionLiteralOrParenthesized(open.span);
  Expr* inner = parseExpr(u")");
  FullToken close = expect(Token::RPAREN, "unexpectedToken", {u")"});
  return make<Expr::ParenthesizedExpr>(inner, open.span.endWith(close.span));
}

// Wraps `expr` in one node per postfix form, innermost first, so `a.b[0]` is a subscript around a
// member access. It returns at the first token that does not continue the expression, leaving it
// unread.
Expr* ParserImpl::parseExprRest(Expr* expr) {
  ChainDepth chain(*this);
  while (true) {
    switch (lookahead_) {
      case Token::NON_NULL: {
        chain.step();
        FullToken t = next();
        expr = make<Expr::NonNullExpr>(expr, expr->span().endWith(t.span));
        break;
      }
      case Token::LBRACE: {
        // Just these three kinds can be amended. Since an AmendsExpr is among them, `(a) { } { }`
        // nests the first amendment inside the second; any other expression is quoted in the
        // error.
        NodeKind kind = expr->kind();
        if (kind != NodeKind::ParenthesizedExpr && kind != NodeKind::AmendsExpr &&
            kind != NodeKind::NewExpr) {
          std::u16string text = expr->text(source_);
          throw parserError("unexpectedCurlyProbablyAmendsExpression", {text});
        }
        chain.step();
        ObjectBody* body = parseObjectBody();
        expr = make<Expr::AmendsExpr>(expr, body, expr->span().endWith(body->span()));
        break;
      }
      case Token::DOT:
      case Token::QDOT: {
        chain.step();
        FullToken t = next();
        Identifier* name = parseIdentifier();
        ArgumentList* args =
            lookahead_ == Token::LPAREN && attached() ? parseArgumentList() : nullptr;
        Span end = args != nullptr ? args->span() : name->span();
        expr = make<Expr::QualifiedAccessExpr>(expr, name, t.token == Token::QDOT, args,
                                               expr->span().endWith(end));
        break;
      }
      case Token::LBRACK: {
        if (!attached()) return expr;  // on a new line "[" starts the next member
        chain.step();
        next();
        Expr* key = parseExpr(u"]");
        FullToken close = expect(Token::RBRACK, "unexpectedToken", {u"]"});
        expr = make<Expr::SubscriptExpr>(expr, key, expr->span().endWith(close.span));
        break;
      }
      default:
        return expr;
    }
  }
}

// Returns a list node even for `()`, so callers can tell an empty call from none. A lone comma, as
// in `(,)`, fails because parseExpr finds no expression there.
ArgumentList* ParserImpl::parseArgumentList() {
  FullToken open = expect(Token::LPAREN, "unexpectedToken", {u"("});
  size_t m = mark();
  FullToken close;
  if (lookahead_ == Token::RPAREN) {
    close = next();
  } else {
    push(parseExpr());
    while (lookahead_ == Token::COMMA) {
      next();
      // Allows a trailing comma: `(a, )` yields one argument.
      if (lookahead_ == Token::RPAREN) break;
      push(parseExpr());
    }
    close = expect(Token::RPAREN, "unexpectedToken2", {u",", u")"});
  }
  return make<ArgumentList>(takeList(m), open.span.endWith(close.span));
}

// Common tail of function literals whose parameters already lie on the stack from paramsMark up.
// They are taken off before the body is parsed, so the body starts with a stack that holds none of
// them.
Expr* ParserImpl::finishFunctionLiteral(Span openingSpan, size_t paramsMark,
                                        Expectation bodyExpectation) {
  FullToken close = expect(Token::RPAREN, "unexpectedToken2", {u",", u")"});
  auto* params = make<ParameterList>(takeList(paramsMark), openingSpan.endWith(close.span));
  expect(Token::ARROW, "unexpectedToken", {u"->"});
  Expr* body = parseExpr(bodyExpectation);
  return make<Expr::FunctionLiteralExpr>(params, body, openingSpan.endWith(body->span()));
}

Expr* ParserImpl::parseFunctionLiteral(Span openingSpan) {
  size_t m = mark();
  parseListOfParameter(Token::RPAREN);
  return finishFunctionLiteral(openingSpan, m, nullptr);
}

// Decides between `(x) -> e`, `(x, y) -> e`, `(x: T) -> e` and `(x + y)` by the token after the
// name. A comma or colon settles on a function literal; `)` needs a look at the next token too.
Expr* ParserImpl::parseFunctionLiteralOrParenthesized(Span openingSpan) {
  Identifier* name = parseIdentifier();
  switch (lookahead_) {
    case Token::RPAREN: {
      FullToken close = next();
      // Just the arrow separates `(x) -> e` from a parenthesized `(x)`. In the second case the
      // identifier already read becomes an access without arguments, so nothing has to be read
      // again.
      if (lookahead_ == Token::ARROW) {
        next();
        Expr* body = parseExpr();
        size_t m = mark();
        push(make<Parameter::TypedIdentifier>(name, nullptr, name->span()));
        auto* params = make<ParameterList>(takeList(m), openingSpan.endWith(close.span));
        return make<Expr::FunctionLiteralExpr>(params, body, openingSpan.endWith(body->span()));
      }
      auto* access = make<Expr::UnqualifiedAccessExpr>(name, nullptr, name->span());
      return make<Expr::ParenthesizedExpr>(access, openingSpan.endWith(close.span));
    }
    case Token::COMMA: {
      next();
      size_t m = mark();
      push(make<Parameter::TypedIdentifier>(name, nullptr, name->span()));
      // Continues after the first name and comma, which are consumed already; it pushes onto the
      // same list because `m` was taken before the first parameter.
      parseListOfParameter(Token::RPAREN);
      return finishFunctionLiteral(openingSpan, m, nullptr);
    }
    case Token::COLON: {
      TypeAnnotation* annotation = parseTypeAnnotation();
      size_t m = mark();
      push(make<Parameter::TypedIdentifier>(name, annotation, name->span().endWith(annotation->span())));
      if (lookahead_ == Token::COMMA) {
        next();
        parseListOfParameter(Token::RPAREN);
      }
      return finishFunctionLiteral(openingSpan, m, u")");
    }
    default: {
      // This must come before any further next(), since a single token can be pushed back. For `(a
      // + b)` it makes `a` the lookahead again.
      backtrack();  // the name starts a full expression after all
      Expr* inner = parseExpr(u")");
      FullToken close = expect(Token::RPAREN, "unexpectedToken", {u")"});
      return make<Expr::ParenthesizedExpr>(inner, openingSpan.endWith(close.span));
    }
  }
}

Parameter* ParserImpl::parseParameter() {
  if (lookahead_ == Token::UNDERSCORE) return make<Parameter::Underscore>(next().span);
  return parseTypedIdentifier();
}

Parameter::TypedIdentifier* ParserImpl::parseTypedIdentifier() {
  Identifier* name = parseIdentifier();
  TypeAnnotation* annotation = lookahead_ == Token::COLON ? parseTypeAnnotation() : nullptr;
  Span end = annotation != nullptr ? annotation->span() : name->span();
  return make<Parameter::TypedIdentifier>(name, annotation, name->span().endWith(end));
}

ParameterList* ParserImpl::parseParameterList() {
  FullToken open = expect(Token::LPAREN, "unexpectedToken", {u"("});
  size_t m = mark();
  FullToken close;
  if (lookahead_ == Token::RPAREN) {
    close = next();
  } else {
    parseListOfParameter(Token::RPAREN);
    close = expect(Token::RPAREN, "unexpectedToken2", {u",", u")"});
  }
  return make<ParameterList>(takeList(m), open.span.endWith(close.span));
}

// Pushes parameters until the terminator or a missing comma; the caller takes the mark beforehand
// and consumes the terminator afterwards. An empty list and a trailing comma are both accepted. On
// any other token it simply returns, and the caller's expect() reports the error.
void ParserImpl::parseListOfParameter(Token terminator) {
  if (lookahead_ == terminator) return;
  push(parseParameter());
  while (lookahead_ == Token::COMMA) {
    next();
    if (lookahead_ == terminator) return;
    push(parseParameter());
  }
}

}  // namespace vyl::parser
