// The module grammar: shebang, header, imports, declarations, and REPL input.
#include "parser/parser_impl.h"
#include "parser/syntax/syntax_tree.h"

#include <stdexcept>

namespace vyl::parser {

using namespace syntax;

namespace {

// Has to cover each token that isModifier accepts, since parseModifier passes on whatever that
// test let through. A token outside the list ends in std::logic_error, which the ParserError
// handler in parseModule does not catch.
Modifier::ModifierValue modifierValue(Token token) {
  switch (token) {
    case Token::EXTERNAL: return Modifier::ModifierValue::EXTERNAL;
    case Token::ABSTRACT: return Modifier::ModifierValue::ABSTRACT;
    case Token::OPEN: return Modifier::ModifierValue::OPEN;
    case Token::LOCAL: return Modifier::ModifierValue::LOCAL;
    case Token::HIDDEN: return Modifier::ModifierValue::HIDDEN;
    case Token::FIXED: return Modifier::ModifierValue::FIXED;
    case Token::CONST: return Modifier::ModifierValue::CONST;
    default: throw std::logic_error("Unreachable code: not a modifier token");
  }
}

}  // namespace

// Children come in the order declaration, imports, members. Slot 0 belongs to the module
// declaration and holds null when there is none, so imports start at index 1. They are gathered in
// a local vector instead of stack_, so the finished ones are still at hand when a ParserError
// interrupts a later member.
Module* ParserImpl::parseModule() {
  if (lookahead_ == Token::EOF_) {
    push(nullptr);
    return make<Module>(takeList(0), Span(0, 0));
  }
  // Consumed before start is taken, so the module's span begins at the token after the shebang.
  if (lookahead_ == Token::SHEBANG) next();
  Span start = spanLookahead_;
  std::vector<Node*> nodes;
  std::optional<Span> last;
  try {
    MemberHeader header = parseMemberHeader();
    ModuleDecl* decl = parseModuleDecl(header);
    // The header is read before it is known what it belongs to. For a doc comment followed by a
    // class, parseModuleDecl returns null and the header waits for the first member below; an
    // import in between is an error, because imports take no header.
    bool headerWaiting = decl == nullptr && !header.isEmpty();
    if (decl != nullptr) last = decl->span();
    nodes.push_back(decl);
    while (lookahead_ == Token::IMPORT || lookahead_ == Token::IMPORT_STAR) {
      if (headerWaiting) throw parserError("wrongHeaders", {u"Imports"});
      ImportClause* import = parseImportDecl();
      nodes.push_back(import);
      last = import->span();
    }
    // If the source ends right after the waiting header, parseModuleMember sees EOF_ and throws
    // unexpectedEndOfFile.
    if (headerWaiting) last = parseModuleMember(header, nodes);
    while (lookahead_ != Token::EOF_) last = parseModuleMember(parseMemberHeader(), nodes);
    auto children = arena_->copyArray<Node*>(std::span<Node* const>(nodes));
    return make<Module>(children, start.endWith(spanLookahead_));
  } catch (ParserError& error) {
    auto children = arena_->copyArray<Node*>(std::span<Node* const>(nodes));
    // The partial module ends at the last finished child, or covers only the start token when
    // nothing was finished.
    Module* partial = make<Module>(children, last ? start.endWith(*last) : start);
    // The arena moves into the tree, which keeps the partial nodes alive beyond this parser. The
    // child array and the module must therefore be made first: arena_ is null afterwards, and this
    // parser can build no more nodes.
    error.setPartialModule(std::make_shared<const SyntaxTree<Module>>(releaseArena(), partial, source_));
    throw;
  }
}

// Returns null, with no token consumed and nothing pushed, when there is neither a module name nor
// a clause; the caller then still owns the header. The child slots are doc comment, annotations,
// modifiers, keyword, name, clause. With two annotations and one modifier, modifiersOffset is 3
// and keywordOffset is 4, whether or not a doc comment is present, because its slot is counted
// either way.
ModuleDecl* ParserImpl::parseModuleDecl(const MemberHeader& header) {
  std::optional<Span> first = header.span();
  Keyword* keyword = nullptr;
  QualifiedIdentifier* name = nullptr;
  Span end;
  if (lookahead_ == Token::MODULE) {
    FullToken kw = expect(Token::MODULE, "unexpectedToken", {u"module"});
    keyword = make<Keyword>(kw.span);
    if (!first) first = kw.span;
    name = parseQualifiedIdentifier();
    end = name->span();
  }
  ExtendsOrAmendsClause* clause = parseExtendsAmendsDecl();
  if (clause != nullptr) {
    end = clause->span();
    if (!first) first = clause->span();
  }
  if (name == nullptr && clause == nullptr) return nullptr;
  size_t m = mark();
  pushHeader(header);
  auto modifiersOffset = static_cast<int32_t>(1 + header.annotations.size());
  auto keywordOffset = static_cast<int32_t>(modifiersOffset + header.modifiers.size());
  push(keyword);
  push(name);
  push(clause);
  return make<ModuleDecl>(takeList(m), modifiersOffset, keywordOffset, first->endWith(end));
}

ExtendsOrAmendsClause* ParserImpl::parseExtendsAmendsDecl() {
  if (lookahead_ != Token::EXTENDS && lookahead_ != Token::AMENDS) return nullptr;
  FullToken kw = next();
  StringConstant* url = parseStringConstant();
  auto type = kw.token == Token::EXTENDS ? ExtendsOrAmendsClause::Type::EXTENDS
                                         : ExtendsOrAmendsClause::Type::AMENDS;
  return make<ExtendsOrAmendsClause>(url, type, kw.span.endWith(url->span()));
}

ImportClause* ParserImpl::parseImportDecl() {
  bool glob = false;
  FullToken kw;
  if (lookahead_ == Token::IMPORT_STAR) {
    kw = next();
    glob = true;
  } else {
    kw = expect(Token::IMPORT, "unexpectedToken2", {u"import", u"import*"});
  }
  StringConstant* uri = parseStringConstant();
  Identifier* alias = nullptr;
  if (lookahead_ == Token::AS) {
    next();
    alias = parseIdentifier();
  }
  Span end = alias != nullptr ? alias->span() : uri->span();
  return make<ImportClause>(uri, glob, alias, kw.span.endWith(end));
}

// Adds the member to nodes only once it is complete, so a failure leaves just finished members for
// the partial module. The returned span tells parseModule how far the good part reaches.
Span ParserImpl::parseModuleMember(const MemberHeader& header, std::vector<Node*>& nodes) {
  Node* member;
  switch (lookahead_) {
    case Token::CLASS: member = parseClass(header); break;
    case Token::FUNCTION: member = parseClassMethod(header); break;
    case Token::TYPE_ALIAS: member = parseTypeAlias(header); break;
    case Token::IDENTIFIER: member = parseClassProperty(header); break;
    case Token::EOF_: throw parserError("unexpectedEndOfFile");
    // parseMemberHeader takes one doc comment group, and only at the front. A second group after a
    // blank line, or a doc comment after an annotation or modifier, is still the lookahead here.
    case Token::DOC_COMMENT: throw parserError("danglingDocComment");
    default: {
      if (isKeyword(lookahead_)) {
        std::string_view text = tokenText(lookahead_);
        std::u16string text16(text.begin(), text.end());
        throw parserError("keywordNotAllowedHere", {text16});
      }
      throw parserError("invalidTopLevelToken");
    }
  }
  nodes.push_back(member);
  return member->span();
}

// Accepts the parts in one fixed order: doc comment, annotations, modifiers. A part out of order
// stays in the lookahead for the caller to refuse. Both lists are moved to the arena, so the
// header can be held while stack_ is used for other nodes.
ParserImpl::MemberHeader ParserImpl::parseMemberHeader() {
  MemberHeader header;
  if (lookahead_ == Token::DOC_COMMENT) header.docComment = parseDocComment();
  if (lookahead_ == Token::AT) {
    size_t m = mark();
    while (lookahead_ == Token::AT) push(parseAnnotation());
    auto list = takeList(m);
    header.annotations = list;
  }
  if (isModifier(lookahead_)) {
    size_t m = mark();
    parseModifierList();
    auto list = takeList(m);
    header.modifiers = list;
  }
  return header;
}

DocComment* ParserImpl::parseDocComment() {
  // The lines are gathered in the parser's own list, which keeps its capacity from one doc
  // comment to the next, and then copied into the tree.
  std::vector<Span>& lines = docCommentLines_;
  lines.clear();
  // The loops below test for line and block comments, so the stream is advanced with nextComment
  // instead of next.
  nextComment();
  lines.push_back(prev_.span);
  while (lookahead_ == Token::DOC_COMMENT || lookahead_ == Token::LINE_COMMENT ||
         lookahead_ == Token::BLOCK_COMMENT) {
    nextComment();
    // One line break means the comment is on the following line; two mean an empty line between. A
    // doc comment after such a gap is pushed back and becomes the lookahead again, while an
    // ordinary comment is simply dropped.
    if (prev_.newLinesBetween >= 2) {  // a blank line ends the group
      if (prev_.token == Token::DOC_COMMENT) backtrack();
      break;
    }
    // Ordinary comments between doc lines are skipped without splitting the group.
    if (prev_.token == Token::DOC_COMMENT) lines.push_back(prev_.span);
  }
  while (lookahead_ == Token::LINE_COMMENT || lookahead_ == Token::BLOCK_COMMENT) nextComment();
  auto spans = arena_->copyArray<Span>(std::span<const Span>(lines));
  return make<DocComment>(std::span<const Span>(spans.data(), spans.size()));
}

Annotation* ParserImpl::parseAnnotation() {
  FullToken at = next();
  Type* type = parseType();
  ObjectBody* body = lookahead_ == Token::LBRACE ? parseObjectBody() : nullptr;
  Span end = body != nullptr ? body->span() : type->span();
  return make<Annotation>(type, body, at.span.endWith(end));
}

Modifier* ParserImpl::parseModifier() {
  // Must be read before next(), which moves lookahead_ on.
  Modifier::ModifierValue value = modifierValue(lookahead_);
  FullToken token = next();
  return make<Modifier>(value, token.span);
}

void ParserImpl::parseModifierList() {
  while (isModifier(lookahead_)) push(parseModifier());
}

// Optional parts that are absent are pushed as null, so the slots after the keyword keep their
// places: name, type parameters, superclass, body. Each nested parse takes its own slots off
// stack_, which leaves only this class's children above the mark for takeList. The span ends at
// the last part present.
Class* ParserImpl::parseClass(const MemberHeader& header) {
  FullToken kw = next();
  Span start = header.span().value_or(kw.span);
  size_t m = mark();
  pushHeader(header);
  auto modifiersOffset = static_cast<int32_t>(1 + header.annotations.size());
  auto keywordOffset = static_cast<int32_t>(modifiersOffset + header.modifiers.size());
  push(make<Keyword>(kw.span));
  Identifier* name = parseIdentifier();
  push(name);
  Span end = name->span();
  TypeParameterList* typeParameters = nullptr;
  if (lookahead_ == Token::LT) {
    typeParameters = parseTypeParameterList();
    end = typeParameters->span();
  }
  push(typeParameters);
  Type* superClass = nullptr;
  if (lookahead_ == Token::EXTENDS) {
    next();
    superClass = parseType();
    end = superClass->span();
  }
  push(superClass);
  ClassBody* body = nullptr;
  if (lookahead_ == Token::LBRACE) {
    body = parseClassBody();
    end = body->span();
  }
  push(body);
  return make<Class>(takeList(m), modifiersOffset, keywordOffset, start.endWith(end));
}

ClassBody* ParserImpl::parseClassBody() {
  FullToken open = expect(Token::LBRACE, "missingDelimiter", {u"{"});
  size_t m = mark();
  while (lookahead_ != Token::RBRACE && lookahead_ != Token::EOF_) {
    MemberHeader header = parseMemberHeader();
    if (lookahead_ == Token::FUNCTION) {
      // Everything but a method is tried as a property, so a token that cannot start one is
      // reported by parseIdentifier.
      push(parseClassMethod(header));
    } else {
      push(parseClassProperty(header));
    }
  }
  if (lookahead_ == Token::EOF_) {
    // Reported just behind the last token, since the end of the file may be many lines further
    // down.
    throw ParserError(util::ErrorMessages::create("missingDelimiter", {u"}"}), afterPrev());
  }
  FullToken close = expect(Token::RBRACE, "missingDelimiter", {u"}"});
  return make<ClassBody>(takeList(m), open.span.endWith(close.span));
}

// Handles three forms: a value after "=", one or more amending bodies, or a type annotation alone.
// The slots after the modifiers are name, annotation, value, then the bodies; a property with two
// bodies gets name, null, null, body, body.
ClassProperty* ParserImpl::parseClassProperty(const MemberHeader& header) {
  size_t m = mark();
  pushHeader(header);
  auto modifiersOffset = static_cast<int32_t>(1 + header.annotations.size());
  auto nameOffset = static_cast<int32_t>(modifiersOffset + header.modifiers.size());
  Identifier* name = parseIdentifier();
  Span start = header.span().value_or(name->span());
  push(name);
  TypeAnnotation* annotation = nullptr;
  if (lookahead_ == Token::COLON) annotation = parseTypeAnnotation();
  push(annotation);
  Span end;
  if (lookahead_ == Token::ASSIGN) {
    next();
    Expr* value = parseExpr();
    push(value);
    end = value->span();
  } else if (lookahead_ == Token::LBRACE) {
    if (annotation != nullptr) throw parserError("typeAnnotationInAmends");
    push(nullptr);
    while (lookahead_ == Token::LBRACE) {
      ObjectBody* body = parseObjectBody();
      push(body);
      end = body->span();
    }
  } else {
    // A bare name gives neither a type, a value nor a body, so it is refused.
    if (annotation == nullptr) {
      throw ParserError(util::ErrorMessages::create("invalidProperty"), name->span());
    }
    push(nullptr);
    end = annotation->span();
  }
  return make<ClassProperty>(takeList(m), modifiersOffset, nameOffset, start.endWith(end));
}

// Unlike in parseClass, the keyword gets no slot, so the name directly follows the modifiers: one
// annotation and two modifiers give modifiersOffset 2 and nameOffset 4. Two spans are kept. The
// header span runs from the first modifier, or the keyword, to the result type or parameter list;
// the full span also takes in doc comment, annotations and body.
ClassMethod* ParserImpl::parseClassMethod(const MemberHeader& header) {
  FullToken kw = expect(Token::FUNCTION, "unexpectedToken", {u"function"});
  Span start = header.span().value_or(kw.span);
  Span headerStart = header.modifierSpan(kw.span);
  size_t m = mark();
  pushHeader(header);
  auto modifiersOffset = static_cast<int32_t>(1 + header.annotations.size());
  auto nameOffset = static_cast<int32_t>(modifiersOffset + header.modifiers.size());
  push(parseIdentifier());
  push(lookahead_ == Token::LT ? parseTypeParameterList() : nullptr);
  ParameterList* parameters = parseParameterList();
  push(parameters);
  TypeAnnotation* result = lookahead_ == Token::COLON ? parseTypeAnnotation() : nullptr;
  push(result);
  Span headerEnd = result != nullptr ? result->span() : parameters->span();
  Span end = headerEnd;
  Expr* body = nullptr;
  if (lookahead_ == Token::ASSIGN) {
    next();
    body = parseExpr();
    end = body->span();
  }
  push(body);
  return make<ClassMethod>(takeList(m), modifiersOffset, nameOffset, headerStart.endWith(headerEnd),
                           start.endWith(end));
}

TypeAlias* ParserImpl::parseTypeAlias(const MemberHeader& header) {
  FullToken kw = next();
  Span start = header.span().value_or(kw.span);
  size_t m = mark();
  pushHeader(header);
  auto modifiersOffset = static_cast<int32_t>(1 + header.annotations.size());
  auto keywordOffset = static_cast<int32_t>(modifiersOffset + header.modifiers.size());
  push(make<Keyword>(kw.span));
  push(parseIdentifier());
  push(lookahead_ == Token::LT ? parseTypeParameterList() : nullptr);
  expect(Token::ASSIGN, "unexpectedToken", {u"="});
  Type* type = parseType();
  push(type);
  return make<TypeAlias>(takeList(m), modifiersOffset, keywordOffset, start.endWith(type->span()));
}

// Pushes onto the caller's open list, so the caller must have taken its mark before. At least one
// body is required.
void ParserImpl::parseBodyList() {
  if (lookahead_ != Token::LBRACE) {
    throw parserError("unexpectedToken2", {lookaheadText(), u"{", u"="});
  }
  while (lookahead_ == Token::LBRACE) push(parseObjectBody());
}

// Yields an identifier or throws, so callers use the result without a null check. Keywords get a
// message of their own.
Identifier* ParserImpl::parseIdentifier() {
  if (lookahead_ == Token::IDENTIFIER) {
    FullToken token = next();
    return make<Identifier>(token.text(lexer_), token.span);
  }
  if (isKeyword(lookahead_)) {
    std::string_view text = tokenText(lookahead_);
    std::u16string text16(text.begin(), text.end());
    throw parserError("keywordNotAllowedHere", {text16});
  }
  throw parserError("unexpectedToken", {lookaheadText(), u"identifier"});
}

QualifiedIdentifier* ParserImpl::parseQualifiedIdentifier() {
  size_t m = mark();
  push(parseIdentifier());
  while (lookahead_ == Token::DOT) {
    next();
    push(parseIdentifier());
  }
  return make<QualifiedIdentifier>(takeList(m));
}

void ParserImpl::ensureEmptyHeaders(const MemberHeader& header, std::u16string_view what) {
  if (std::optional<Span> span = header.span()) {
    throw ParserError(util::ErrorMessages::create("wrongHeaders", {what}), *span);
  }
}

// ---- REPL input -------------------------------------------------------------------------------

ReplInput* ParserImpl::parseReplInput() {
  // Declarations, imports and expressions may be mixed in any order here, and errors leave without
  // a partial module.
  std::vector<Node*> items;
  while (lookahead_ != Token::EOF_) {
    MemberHeader header = parseMemberHeader();
    Node* item;
    switch (lookahead_) {
      case Token::MODULE:
      case Token::AMENDS:
      case Token::EXTENDS:
        item = parseModuleDecl(header);
        break;
      case Token::CLASS: item = parseClass(header); break;
      case Token::TYPE_ALIAS: item = parseTypeAlias(header); break;
      case Token::FUNCTION: item = parseClassMethod(header); break;
      case Token::IMPORT:
      case Token::IMPORT_STAR:
        ensureEmptyHeaders(header, u"Imports");
        item = parseImportDecl();
        break;
      case Token::IDENTIFIER: {
        // An identifier can start a property or an expression, and only the token after it
        // decides: "x = 1" is a property, "x + 1" an expression. The identifier is pushed back
        // before either is parsed.
        next();
        Token after = lookahead_;
        backtrack();
        if (after == Token::LBRACE || after == Token::ASSIGN || after == Token::COLON) {
          item = parseClassProperty(header);
        } else {
          ensureEmptyHeaders(header, u"Expressions");
          item = parseExpr();
        }
        break;
      }
      default:
        // A header with nothing behind it also ends up here and is refused before parseExpr runs.
        ensureEmptyHeaders(header, u"Expressions");
        item = parseExpr();
        break;
    }
    items.push_back(item);
  }
  Span span = items.empty() ? Span(0, 0) : items.front()->span().endWith(items.back()->span());
  auto children = arena_->copyArray<Node*>(std::span<Node* const>(items));
  return make<ReplInput>(children, span);
}

}  // namespace vyl::parser
