// The lossless parser's expressions: precedence climbing, atoms, calls and function literals.
#include "formatter/generic_parser_impl.h"
#include "parser/util/error_messages.h"

namespace vyl::formatter {

using parser::Operator;
using parser::Token;

// Builds expression nodes by precedence climbing: one operand is read, then each operator that
// binds tightly enough folds it into a larger node. Operands can contain whole expressions, so
// parseExpr and parseExprAtom call each other; depth_ counts that nesting and exprEndsInType_
// carries one fact from an inner call back to the outer one. The atom is chosen by currentKind_,
// so a caller has to collect comments with ff before asking for an expression. After an operand
// the code peeks with lookahead() instead, which leaves trailing comments uncollected when the
// expression turns out to have ended.
Node* GenericParserImpl::parseExpr(Expectation expectation, int32_t minPrecedence) {
  Node* left = parseExprAtom(expectation);
  // Counts the enter() calls of this loop that are still open, so that depth_ can be set back on
  // return to what it was on entry.
  int links = 0;
  // Whether the left operand ends in a type (`x is T`, `x as T`, a member of such a cast, or an
  // operator whose right operand ends so). The evaluator's parser attaches `[` and `!!` only to a
  // primary expression and its postfix chain, so after a type they end the expression: in an
  // object body the `[` begins the next entry.
  bool endsInType = false;
  bool primaryChain = true;
  while (true) {
    std::optional<Operator> op = parser::operatorOfToken(lookahead());
    if (!op) break;
    int32_t prec = parser::operatorPrec(*op);
    // A looser operator is left unread for a caller further out, whose own minimum may admit it.
    if (prec < minPrecedence) break;
    if ((*op == Operator::SUBSCRIPT || *op == Operator::NON_NULL) && endsInType) break;
    // A `-` or `[` on a new line, or after a semicolon, starts something new: in an object body,
    // `a` followed by `-b` on the next line is two elements, not a subtraction.
    if ((*op == Operator::MINUS || *op == Operator::SUBSCRIPT) && !lookaheadAttached()) break;
    // Each link nests the tree one level deeper for the layout that walks it. The postfix forms
    // right after the primary expression are counted as the evaluator's parser counts that
    // primary's own chain: one level for the primary and one per form, given back when the chain
    // ends.
    bool postfix = *op == Operator::DOT || *op == Operator::QDOT || *op == Operator::SUBSCRIPT ||
                   *op == Operator::NON_NULL;
    // For `a.b.c + d` the first dot enters twice (primary and link) and the second once, making
    // links 3. The `+` gives those 3 back and then enters once for itself, so the finished chain
    // no longer weighs on what follows.
    if (primaryChain && !postfix) {
      primaryChain = false;
      depth_ -= links;
      links = 0;
    } else if (primaryChain && links == 0) {
      enter();
      ++links;
    }
    enter();
    ++links;
    Nodes list{left};
    ff(list);
    // After ff the cursor stands on the operator that lookahead() saw. The kind has to be saved
    // here because next() moves on, and both the ff test and the switch below need it.
    Token opToken = currentKind_;
    list.push_back(leaf(NodeType::OPERATOR, next()));
    // `!!` ends its node: comments after it belong to what follows, as after any other end of an
    // expression, or a comment on a later line would be drawn into the expression and written
    // inside it.
    if (opToken != Token::NON_NULL) ff(list);
    // A left-associative operator asks for a strictly tighter right operand: in `a - b - c` the
    // inner call stops at the second `-`, and this loop builds `(a - b) - c`. A right-associative
    // one passes its own precedence, so the right operand takes the repeated operator and the
    // grouping goes the other way.
    int32_t nextMin = parser::operatorIsLeftAssoc(*op) ? prec + 1 : prec;
    NodeType type = NodeType::BINARY_OP_EXPR;
    switch (opToken) {
      case Token::IS: case Token::AS:
        list.push_back(parseType(nullptr));
        endsInType = true;
        break;
      case Token::LBRACK:
        // The brackets delimit the index, so precedence starts over at 1 and does not inherit the
        // minimum of the surrounding expression.
        list.push_back(parseExpr(u"]", 1));
        ff(list);
        expect(Token::RBRACK, list, "unexpectedToken", {u"]"});
        type = NodeType::SUBSCRIPT_EXPR;
        break;
      case Token::DOT: case Token::QDOT:
        list.push_back(parseUnqualifiedAccessExpr());
        type = NodeType::QUALIFIED_ACCESS_EXPR;
        break;
      case Token::NON_NULL:
        type = NodeType::NON_NULL_EXPR;
        break;
      default:
        list.push_back(parseExpr(expectation, nextMin));
        // Read this straight after the inner call, since the next parseExpr to return overwrites
        // the field.
        endsInType = exprEndsInType_;
        break;
    }
    left = make(type, std::move(list));
  }
  depth_ -= links;
  // Written last because nested calls have stored their own answers in the same field meanwhile.
  exprEndsInType_ = endsInType;
  return left;
}

// Shared by the keywords that wrap one parenthesized expression. The current token is taken as the
// keyword without a check, so call it only when the cursor is on one; the children stay flat in
// source order.
Node* GenericParserImpl::parseKeywordParenExpr(NodeType type) {
  Nodes list{makeTerminal(next())};
  ff(list);
  expect(Token::LPAREN, list, "unexpectedToken", {u"("});
  ff(list);
  list.push_back(parseExpr(u")", 1));
  ff(list);
  expect(Token::RPAREN, list, "unexpectedToken", {u")"});
  return make(type, std::move(list));
}

// Reads one operand starting at the current token, then lets parseExprRest add any amending bodies
// before the level is given back. No operator after the operand is consumed here, apart from those
// inside constructs that hold a full expression themselves, such as the else branch.
Node* GenericParserImpl::parseExprAtom(Expectation expectation) {
  // The levels are counted as the evaluator's parser counts them (one per primary expression,
  // object body and type, one per link of a chain), so both accept the same nesting.
  enter();
  Node* expr = nullptr;
  switch (currentKind_) {
    case Token::TRUE: case Token::FALSE:
      expr = leaf(NodeType::BOOL_LITERAL_EXPR, next());
      break;
    case Token::INT: case Token::HEX: case Token::BIN: case Token::OCT:
      expr = leaf(NodeType::INT_LITERAL_EXPR, next());
      break;
    case Token::FLOAT:
      expr = leaf(NodeType::FLOAT_LITERAL_EXPR, next());
      break;
    case Token::THIS: expr = leaf(NodeType::THIS_EXPR, next()); break;
    case Token::OUTER: expr = leaf(NodeType::OUTER_EXPR, next()); break;
    case Token::MODULE: expr = leaf(NodeType::MODULE_EXPR, next()); break;
    case Token::NULL_: expr = leaf(NodeType::NULL_EXPR, next()); break;
    case Token::IF: {
      Nodes header{makeTerminal(next())};
      ff(header);
      Nodes condition;
      expect(Token::LPAREN, condition, "unexpectedToken", {u"("});
      // Comments inside the parentheses go into the inner condition node, while those between `if`
      // and `(` have already gone into the header, so each stays at the level where it was
      // written.
      Nodes inner;
      ff(inner);
      inner.push_back(parseExpr(u")", 1));
      ff(inner);
      condition.push_back(make(NodeType::IF_CONDITION_EXPR, std::move(inner)));
      expect(Token::RPAREN, condition, "unexpectedToken", {u")"});
      header.push_back(make(NodeType::IF_CONDITION, std::move(condition)));
      Nodes nodes{make(NodeType::IF_HEADER, std::move(header))};
      Nodes then;
      ff(then);
      then.push_back(parseExpr(u"else", 1));
      ff(then);
      nodes.push_back(make(NodeType::IF_THEN_EXPR, std::move(then)));
      expect(Token::ELSE, nodes, "unexpectedToken", {u"else"});
      Nodes otherwise;
      ff(otherwise);
      // The else branch restarts at precedence 1 and so runs as far right as it can: `if (a) b
      // else c + 1` adds 1 to `c`, not to the whole conditional. Comments after it are not
      // collected, as they may belong to whatever follows.
      otherwise.push_back(parseExpr(expectation, 1));
      nodes.push_back(make(NodeType::IF_ELSE_EXPR, std::move(otherwise)));
      expr = make(NodeType::IF_EXPR, std::move(nodes));
      break;
    }
    case Token::LET: {
      Nodes nodes{makeTerminal(next())};
      ff(nodes);
      Nodes definition;
      expect(Token::LPAREN, definition, "unexpectedToken", {u"("});
      Nodes parameter;
      ff(parameter);
      parameter.push_back(parseParameter());
      ff(parameter);
      expect(Token::ASSIGN, parameter, "unexpectedToken", {u"="});
      ff(parameter);
      parameter.push_back(parseExpr(u")", 1));
      definition.push_back(make(NodeType::LET_PARAMETER, std::move(parameter)));
      ff(definition);
      expect(Token::RPAREN, definition, "unexpectedToken", {u")"});
      nodes.push_back(make(NodeType::LET_PARAMETER_DEFINITION, std::move(definition)));
      ff(nodes);
      // The body of a let also starts at precedence 1, so `let (x = 1) x + 2` has `x + 2` as its
      // body.
      nodes.push_back(parseExpr(nullptr, 1));
      expr = make(NodeType::LET_EXPR, std::move(nodes));
      break;
    }
    case Token::IMPORT: case Token::IMPORT_STAR: {
      Nodes list{makeTerminal(next())};
      ff(list);
      expect(Token::LPAREN, list, "unexpectedToken", {u"("});
      ff(list);
      // The argument is a string constant, not a general expression as in the read and throw
      // forms.
      list.push_back(parseStringConstant());
      ff(list);
      expect(Token::RPAREN, list, "unexpectedToken", {u")"});
      expr = make(NodeType::IMPORT_EXPR, std::move(list));
      break;
    }
    // The three read keywords share one node type; the keyword terminal kept as the first child is
    // what tells them apart.
    case Token::READ: case Token::READ_STAR: case Token::READ_QUESTION:
      expr = parseKeywordParenExpr(NodeType::READ_EXPR);
      break;
    case Token::THROW: expr = parseKeywordParenExpr(NodeType::THROW_EXPR); break;
    case Token::TRACE: expr = parseKeywordParenExpr(NodeType::TRACE_EXPR); break;
    case Token::NEW: {
      Nodes header{makeTerminal(next())};
      ff(header);
      Nodes nodes;
      // With no type the header holds just `new` and any comments up to the brace. With a type,
      // the comments between it and the brace are collected outside the header.
      if (currentKind_ == Token::LBRACE) {
        nodes.push_back(make(NodeType::NEW_HEADER, std::move(header)));
      } else {
        header.push_back(parseType(u"{"));
        nodes.push_back(make(NodeType::NEW_HEADER, std::move(header)));
        ff(nodes);
      }
      nodes.push_back(parseObjectBody());
      expr = make(NodeType::NEW_EXPR, std::move(nodes));
      break;
    }
    case Token::SUPER: {
      Nodes list{makeTerminal(next())};
      ff(list);
      if (currentKind_ == Token::DOT) {
        list.push_back(makeTerminal(next()));
        ff(list);
        list.push_back(parseIdentifier());
        // The argument list has to be attached: after `super.f`, a `(` on the next line is left
        // for the surrounding rule.
        if (lookahead() == Token::LPAREN && lookaheadAttached()) {
          ff(list);
          list.push_back(parseArgumentList());
        }
        expr = make(NodeType::SUPER_ACCESS_EXPR, std::move(list));
      } else {
        expect(Token::LBRACK, list, "unexpectedToken", {u"["});
        ff(list);
        list.push_back(parseExpr(nullptr, 1));
        ff(list);
        expect(Token::RBRACK, list, "unexpectedToken", {u"]"});
        expr = make(NodeType::SUPER_SUBSCRIPT_EXPR, std::move(list));
      }
      break;
    }
    case Token::NOT: case Token::MINUS: {
      bool isNot = currentKind_ == Token::NOT;
      Nodes list{makeTerminal(next())};
      ff(list);
      // The minimum keeps looser operators out of the operand. An operator of precedence 11 is
      // drawn into the operand of `!` (minimum 11) but ends the operand of `-` (minimum 12).
      list.push_back(parseExpr(expectation, isNot ? 11 : 12));
      expr = make(isNot ? NodeType::LOGICAL_NOT_EXPR : NodeType::UNARY_MINUS_EXPR, std::move(list));
      break;
    }
    case Token::LPAREN:
      // Both forms open with `(`, so the predicate decides before anything is consumed, and either
      // rule then reads the parenthesis itself.
      expr = isFunctionLiteral() ? parseFunctionLiteral() : parseParenthesizedExpr();
      break;
    case Token::IDENTIFIER:
      expr = parseUnqualifiedAccessExpr();
      break;
    case Token::STRING_START:
      expr = parseSingleLineStringLiteralExpr();
      break;
    case Token::STRING_MULTI_START:
      expr = parseMultiLineStringLiteralExpr();
      break;
    case Token::EOF_:
      // The error is placed at the end of the last real token, where the text broke off.
      throw GenericParserError(parser::util::ErrorMessages::create("unexpectedEndOfFile"),
                               endOfPrevSpan());
    default:
      if (expectation) throw parserError("unexpectedToken", {foundText(), expectation});
      throw parserError("unexpectedTokenForExpression", {foundText()});
  }
  expr = parseExprRest(expr);
  leave();
  return expr;
}

// Wraps the operand once per following body, so `(a) {…} {…}` becomes an amends node inside an
// amends node. The second round passes the type check because the first one produced AMENDS_EXPR.
// A brace after another kind of operand, as in `foo {…}`, is an error and not the end of the
// expression, even when it stands on a later line.
Node* GenericParserImpl::parseExprRest(Node* expr) {
  int links = 0;
  while (lookahead() == Token::LBRACE) {
    // Each amended body nests the tree one level deeper for the layout that walks it.
    enter();
    ++links;
    Nodes list{expr};
    ff(list);
    NodeType type = expr->type();
    if (type != NodeType::PARENTHESIZED_EXPR && type != NodeType::AMENDS_EXPR &&
        type != NodeType::NEW_EXPR) {
      throw parserError("unexpectedCurlyProbablyAmendsExpression", {expr->text(source_)});
    }
    list.push_back(parseObjectBody());
    expr = make(NodeType::AMENDS_EXPR, std::move(list));
  }
  depth_ -= links;
  return expr;
}

Node* GenericParserImpl::parseArgumentList() {
  Nodes list;
  expect(Token::LPAREN, list, "unexpectedToken", {u"("});
  // Empty parentheses get no elements node, and comments between them become direct children of
  // the list.
  if (lookahead() == Token::RPAREN) {
    ff(list);
    list.push_back(makeTerminal(next()));
    return make(NodeType::ARGUMENT_LIST, std::move(list));
  }
  Nodes elements;
  ff(elements);
  parseListOf(Token::RPAREN, elements, [this] { return parseExpr(u")", 1); });
  ff(elements);
  list.push_back(make(NodeType::ARGUMENT_LIST_ELEMENTS, std::move(elements)));
  // The message names both the comma and the parenthesis because either could have continued the
  // list after an argument.
  expect(Token::RPAREN, list, "unexpectedToken2", {u",", u")"});
  return make(NodeType::ARGUMENT_LIST, std::move(list));
}

// Expects the caller to have ruled out a parenthesized expression. Parameters, arrow and body
// become separate children, and a parameter list of `()` has no elements node.
Node* GenericParserImpl::parseFunctionLiteral() {
  Nodes params;
  expect(Token::LPAREN, params, "unexpectedToken", {u"("});
  if (lookahead() == Token::RPAREN) {
    ff(params);
    params.push_back(makeTerminal(next()));
  } else {
    Nodes elements;
    ff(elements);
    parseListOf(Token::RPAREN, elements, [this] { return parseParameter(); });
    params.push_back(make(NodeType::PARAMETER_LIST_ELEMENTS, std::move(elements)));
    expect(Token::RPAREN, params, "unexpectedToken2", {u",", u")"});
  }
  Nodes nodes{make(NodeType::PARAMETER_LIST, std::move(params))};
  ff(nodes);
  expect(Token::ARROW, nodes, "unexpectedToken", {u"->"});
  Nodes body;
  ff(body);
  // The body takes the loosest operators too: `(x) -> x + 1` returns `x + 1`.
  body.push_back(parseExpr(nullptr, 1));
  nodes.push_back(make(NodeType::FUNCTION_LITERAL_BODY, std::move(body)));
  return make(NodeType::FUNCTION_LITERAL_EXPR, std::move(nodes));
}

}  // namespace vyl::formatter
