// The lossless parser's string literals, string constants, types and type-parameter lists.
#include <unicode/uchar.h>

#include <algorithm>
#include <string>

#include "formatter/generic_parser_impl.h"
#include "parser/util/error_messages.h"

namespace vyl::formatter {

using parser::Token;

namespace {

// A line continuation is not among these: it is an error in single-line strings and constants and
// has its own node type in multi-line ones, so callers give it a separate branch.
bool isStringEscape(Token token) {
  switch (token) {
    case Token::STRING_ESCAPE_NEWLINE: case Token::STRING_ESCAPE_TAB:
    case Token::STRING_ESCAPE_RETURN: case Token::STRING_ESCAPE_QUOTE:
    case Token::STRING_ESCAPE_BACKSLASH: case Token::STRING_ESCAPE_UNICODE:
      return true;
    default:
      return false;
  }
}

bool isBlankText(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return u_isWhitespace(c); });
}

}  // namespace

// The closing delimiter is the opening token's text reversed, so an opening `#"` is reported as a
// missing `"#`. Callers use this only at EOF, so the error points at the end of input.
GenericParserError GenericParserImpl::missingStringDelimiter(const FullToken& open) const {
  std::u16string closing(tokenText(open));
  std::reverse(closing.begin(), closing.end());
  return GenericParserError(parser::util::ErrorMessages::create("missingDelimiter", {closing}),
                            currentSpan_);
}

// Appends straight to the string literal's list instead of making a node, so the expression, its
// affixes and both delimiters become siblings of the text pieces. INTERPOLATION_START must be the
// current token, as it is taken without a check.
void GenericParserImpl::parseInterpolation(Nodes& list) {
  list.push_back(makeTerminal(next()));
  ff(list);
  list.push_back(parseExpr(u")", 1));
  ff(list);
  expect(Token::RPAREN, list, "unexpectedToken", {u")"});
}

Node* GenericParserImpl::parseSingleLineStringLiteralExpr() { return parseStringLiteral(false); }

Node* GenericParserImpl::parseMultiLineStringLiteralExpr() { return parseStringLiteral(true); }

// The current token must be the opening delimiter that fits `multiline`; it is taken unchecked.
// The result is a flat list of opening terminal, content pieces in source order and closing
// terminal, and both validators rely on that layout.
Node* GenericParserImpl::parseStringLiteral(bool multiline) {
  FullToken open = next();
  Nodes list{makeTerminal(open)};
  if (multiline && currentKind_ != Token::STRING_NEWLINE) {
    if (currentKind_ == Token::EOF_) throw missingStringDelimiter(open);
    throw parserError("stringContentMustBeginOnNewLine");
  }
  // Each branch takes a token or throws. EOF needs the throw, because next() never moves past it
  // and the loop would not end.
  while (currentKind_ != Token::STRING_END) {
    if (currentKind_ == Token::STRING_PART) {
      FullToken part = next();
      // Empty parts leave no node in literals.
      if (part.span.length > 0) list.push_back(leaf(NodeType::STRING_CHARS, part));
    } else if (isStringEscape(currentKind_)) {
      list.push_back(leaf(NodeType::STRING_ESCAPE, next()));
    } else if (currentKind_ == Token::INTERPOLATION_START) {
      parseInterpolation(list);
    } else if (multiline && currentKind_ == Token::STRING_NEWLINE) {
      list.push_back(leaf(NodeType::STRING_NEWLINE, next()));
    } else if (currentKind_ == Token::STRING_ESCAPE_CONTINUATION) {
      if (!multiline) throw parserError("invalidLineContinuationEscapeSequence");
      list.push_back(leaf(NodeType::STRING_CONTINUATION, next()));
    } else if (currentKind_ == Token::EOF_) {
      throw missingStringDelimiter(open);
    } else {
      throw parserError("unexpectedTokenForExpression", {foundText()});
    }
  }
  list.push_back(makeTerminal(next()));
  if (multiline) {
    validateStringEndDelimiter(list);
    validateStringIndentation(list);
  }
  return make(multiline ? NodeType::MULTI_LINE_STRING_LITERAL_EXPR : NodeType::SINGLE_LINE_STRING_LITERAL_EXPR,
              std::move(list));
}

// With two spaces before the closing delimiter, the children end in STRING_NEWLINE, blank
// STRING_CHARS and the closing terminal, which passes; with `abc` there instead, it throws at
// `abc`. Counting back three stays in bounds: child 1 is a STRING_NEWLINE, so any other last piece
// has index 2 or more.
void GenericParserImpl::validateStringEndDelimiter(const Nodes& children) const {
  const Node* last = children[children.size() - 2];
  if (last->type() == NodeType::STRING_NEWLINE) return;
  // Blank text counts as the closing line's indentation only where it begins that line: after an
  // interpolation or a line continuation the delimiter shares a line with the content.
  if (isBlankText(last->text(source_)) && children[children.size() - 3]->type() == NodeType::STRING_NEWLINE) {
    return;
  }
  throw GenericParserError(
      parser::util::ErrorMessages::create("closingStringDelimiterMustBeginOnNewLine"), last->span());
}

// Must run after validateStringEndDelimiter: the piece before the closing terminal is then either
// a line break, so no indentation is demanded, or the blank text that every line must begin with.
// With four spaces there, a line starting with six passes and one starting with two throws.
void GenericParserImpl::validateStringIndentation(const Nodes& children) const {
  size_t size = children.size();
  const Node* last = children[size - 2];
  if (last->type() == NodeType::STRING_NEWLINE) return;
  std::u16string_view indent = last->text(source_);
  if (size - 2 < 2) return;
  // A continuation also puts the next piece at the start of a line, so that piece is held to the
  // same indentation.
  auto startsLine = [](const Node* n) {
    return n->type() == NodeType::STRING_NEWLINE || n->type() == NodeType::STRING_CONTINUATION;
  };
  bool lineStart = startsLine(children[1]);
  // Starts after the first line break and stops before the indentation piece itself. A
  // STRING_NEWLINE child is exempt, so an empty line needs no indentation.
  for (size_t i = 2; i <= size - 3; ++i) {
    const Node* child = children[i];
    if (child->type() != NodeType::STRING_NEWLINE && lineStart &&
        !child->text(source_).starts_with(indent)) {
      throw GenericParserError(
          parser::util::ErrorMessages::create("stringIndentationMustMatchLastLine"), child->span());
    }
    lineStart = startsLine(child);
  }
}

// Builds a STRING_CHARS node that has children, quotes included, whereas parseStringLiteral uses
// that type for leaves. A zero-length part gets its terminal here too.
Node* GenericParserImpl::parseStringConstant() {
  FullToken open = expect(Token::STRING_START, "unexpectedToken", {u"\""});
  Nodes list{makeTerminal(open)};
  while (currentKind_ != Token::STRING_END) {
    if (currentKind_ == Token::STRING_PART || isStringEscape(currentKind_)) {
      list.push_back(makeTerminal(next()));
    } else if (currentKind_ == Token::INTERPOLATION_START) {
      throw parserError("interpolationInConstant");
    } else if (currentKind_ == Token::STRING_ESCAPE_CONTINUATION) {
      throw parserError("invalidLineContinuationEscapeSequence");
    } else if (currentKind_ == Token::EOF_) {
      throw missingStringDelimiter(open);
    } else {
      throw parserError("unexpectedTokenForExpression", {foundText()});
    }
  }
  list.push_back(makeTerminal(next()));
  return make(NodeType::STRING_CHARS, std::move(list));
}

// Parses one type or a union. lookahead() sees past affixes without taking them, so when no `|`
// follows, trailing comments stay for the caller and the single atom is returned with no wrapper
// node. `expectation` only shapes the error message and may be null.
Node* GenericParserImpl::parseType(Expectation expectation) {
  Nodes list;
  const FullToken* star = nullptr;
  FullToken starToken{};
  if (currentKind_ == Token::STAR) {
    starToken = next();
    star = &starToken;
    list.push_back(makeTerminal(starToken));
    ff(list);
  }
  Node* first = parseTypeAtom(expectation);
  list.push_back(first);
  if (lookahead() != Token::UNION) {
    if (star) {
      // The error covers the star through the end of the type: a star at 10 and a type at 11 with
      // length 3 give start 10 and length 4.
      const FullSpan& s = star->span;
      const FullSpan& e = first->span();
      throw GenericParserError(
          parser::util::ErrorMessages::create("notAUnion"),
          FullSpan{s.charIndex, e.charIndex + e.length - s.charIndex, s.lineBegin, s.colBegin,
                   e.lineEnd, e.colEnd});
    }
    return first;
  }
  bool marked = star != nullptr;
  // The members form one flat list, so a long union is not deep nesting.
  while (lookahead() == Token::UNION) {
    ff(list);
    list.push_back(makeTerminal(next()));
    ff(list);
    if (currentKind_ == Token::STAR) {
      if (marked) throw parserError("multipleUnionDefaults");
      list.push_back(makeTerminal(next()));
      ff(list);
      marked = true;
    }
    list.push_back(parseTypeAtom(expectation));
  }
  return make(NodeType::UNION_TYPE, std::move(list));
}

// Each path that returns must pair enter() with leave(), including the early return for function
// types. Otherwise depth_ would drift, shallow sources would reach the limit, and isParameter's
// answers, keyed by depth, would be looked up under the wrong key.
Node* GenericParserImpl::parseTypeAtom(Expectation expectation) {
  enter();
  Node* type = nullptr;
  switch (currentKind_) {
    case Token::UNKNOWN: type = leaf(NodeType::UNKNOWN_TYPE, next()); break;
    case Token::NOTHING: type = leaf(NodeType::NOTHING_TYPE, next()); break;
    case Token::MODULE: type = leaf(NodeType::MODULE_TYPE, next()); break;
    case Token::IDENTIFIER: {
      Nodes list{parseQualifiedIdentifier()};
      if (lookahead() == Token::LT) {
        ff(list);
        list.push_back(parseTypeArgumentList());
      }
      type = make(NodeType::DECLARED_TYPE, std::move(list));
      break;
    }
    case Token::STRING_START:
      type = make(NodeType::STRING_CONSTANT_TYPE, {parseStringConstant()});
      break;
    case Token::LPAREN: {
      Nodes list{makeTerminal(next())};
      int count = 0;
      if (lookahead() == Token::RPAREN) {
        ff(list);
        list.push_back(makeTerminal(next()));
      } else {
        Nodes elements;
        ff(elements);
        elements.push_back(parseType(u")"));
        ff(elements);
        count = 1;
        while (currentKind_ == Token::COMMA) {
          // The comma is held back until the token after it is known: `(A, B,)` yields the
          // elements A, comma, B, and the trailing comma gets no node in the tree.
          Node* comma = makeTerminal(next());
          if (lookahead() == Token::RPAREN) {
            ff(elements);
            break;
          }
          elements.push_back(comma);
          ff(elements);
          elements.push_back(parseType(u")"));
          ff(elements);
          ++count;
        }
        list.push_back(make(NodeType::PARENTHESIZED_TYPE_ELEMENTS, std::move(elements)));
        expect(Token::RPAREN, list, "unexpectedToken2", {u",", u")"});
      }
      if (count >= 3 || lookahead() == Token::ARROW) {
        Nodes fn{make(NodeType::FUNCTION_TYPE_PARAMETERS, std::move(list))};
        ff(fn);
        expect(Token::ARROW, fn, "unexpectedToken", {u"->"});
        ff(fn);
        // parseType takes the whole rest, so in `(A) -> B | C` the union is the return type. The
        // function type skips parseTypeEnd: in `(A) -> B?` the `?` has already gone to B.
        fn.push_back(parseType(expectation));
        leave();
        return make(NodeType::FUNCTION_TYPE, std::move(fn));
      }
      type = make(NodeType::PARENTHESIZED_TYPE, std::move(list));
      break;
    }
    default:
      if (expectation) throw parserError("unexpectedTokenForType2", {foundText(), expectation});
      throw parserError("unexpectedTokenForType", {foundText()});
  }
  type = parseTypeEnd(type);
  leave();
  return type;
}

// Wraps the type once per suffix, innermost first: `A?(c)?` becomes
// nullable(constrained(nullable(A))). The loop does not recurse, but the tree deepens with each
// pass, so each suffix counts as a nesting level until the chain ends and all are given back at
// once.
Node* GenericParserImpl::parseTypeEnd(Node* type) {
  int links = 0;
  while (true) {
    if (lookahead() == Token::QUESTION) {
      enter();
      ++links;
      Nodes list{type};
      ff(list);
      list.push_back(makeTerminal(next()));
      type = make(NodeType::NULLABLE_TYPE, std::move(list));
      continue;
    }
    // A `(` after a semicolon, or after a line break outside comments, does not belong to the
    // type. A `?` has no such limit.
    if (lookahead() == Token::LPAREN && lookaheadAttached()) {
      enter();
      ++links;
      Nodes list{type};
      ff(list);
      Nodes constraint{makeTerminal(next())};
      Nodes elements;
      ff(elements);
      parseListOf(Token::RPAREN, elements, [this] { return parseExpr(u")", 1); });
      constraint.push_back(make(NodeType::CONSTRAINED_TYPE_ELEMENTS, std::move(elements)));
      expect(Token::RPAREN, constraint, "unexpectedToken2", {u",", u")"});
      list.push_back(make(NodeType::CONSTRAINED_TYPE_CONSTRAINT, std::move(constraint)));
      type = make(NodeType::CONSTRAINED_TYPE, std::move(list));
      continue;
    }
    depth_ -= links;
    return type;
  }
}

Node* GenericParserImpl::parseTypeAnnotation() {
  Nodes list;
  expect(Token::COLON, list, "unexpectedToken", {u":"});
  ff(list);
  list.push_back(parseType(nullptr));
  return make(NodeType::TYPE_ANNOTATION, std::move(list));
}

// The brackets and the affixes after `<` sit in the outer node, the arguments in an inner one.
// expect() tests only the current token and skips no affixes, so parseListOf must stop exactly on
// `>`.
Node* GenericParserImpl::parseTypeArgumentList() {
  Nodes list;
  expect(Token::LT, list, "unexpectedToken", {u"<"});
  ff(list);
  Nodes elements;
  parseListOf(Token::GT, elements, [this] { return parseType(u">"); });
  list.push_back(make(NodeType::TYPE_ARGUMENT_LIST_ELEMENTS, std::move(elements)));
  expect(Token::GT, list, "unexpectedToken2", {u",", u">"});
  return make(NodeType::TYPE_ARGUMENT_LIST, std::move(list));
}

Node* GenericParserImpl::parseTypeParameterList() {
  Nodes list;
  expect(Token::LT, list, "unexpectedToken", {u"<"});
  ff(list);
  Nodes elements;
  parseListOf(Token::GT, elements, [this] { return parseTypeParameter(); });
  list.push_back(make(NodeType::TYPE_PARAMETER_LIST_ELEMENTS, std::move(elements)));
  expect(Token::GT, list, "unexpectedToken2", {u",", u">"});
  return make(NodeType::TYPE_PARAMETER_LIST, std::move(list));
}

// The variance keyword is optional; without it the node holds just the identifier.
Node* GenericParserImpl::parseTypeParameter() {
  Nodes list;
  if (currentKind_ == Token::IN || currentKind_ == Token::OUT) {
    list.push_back(makeTerminal(next()));
    // Comments and semicolons may stand between the variance and the name.
    ff(list);
  }
  list.push_back(parseIdentifier());
  return make(NodeType::TYPE_PARAMETER, std::move(list));
}

}  // namespace vyl::formatter
