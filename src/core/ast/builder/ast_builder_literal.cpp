// Literals: numbers (a minus sign in front folded in), booleans, null, strings with their
// interpolations, the collection calls `List`, `Set`, `Map` and `Bytes`, and argument lists.
#include <unicode/uchar.h>

#include <charconv>

#include "core/ast/builder/ast_builder.h"
#include "core/ast/builder/pending_nodes.h"
#include "core/ast/expression/literal/collection_literal_nodes.h"
#include "core/ast/expression/literal/scalar_literal_nodes.h"
#include "core/ast/internal/to_string_node.h"
#include "core/ast/node_arena.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_set.h"
#include "core/util/float_parse.h"

namespace vyl::core::ast::builder {

namespace literal = expression::literal;

namespace {

// Looks only at the direct parent, matching `visitUnaryMinusExpr`: true for the 5 in `-5`, false
// for the 5 in `-(5)`.
bool isNegated(const syntax::Node& literal) {
  return literal.parent() && literal.parent()->kind() == syntax::NodeKind::UnaryMinusExpr;
}

// Parses the digits of an Int literal (underscores removed, radix prefix dropped, a minus sign
// in front when negated) as T; false when they do not fit.
template <class T>
bool parseNumber(std::u16string_view text, bool negate, T& result) {
  std::string digits;
  int radix = 10;
  std::u16string_view rest = text;
  // The lexer takes the prefixes in either case (0xFF and 0XFF are both hexadecimal literals).
  const char16_t marker = rest.size() >= 2 && rest[0] == u'0' ? (rest[1] | 0x20) : 0;
  if (marker == u'x' || marker == u'b' || marker == u'o') {
    radix = marker == u'x' ? 16 : marker == u'b' ? 2 : 8;
    rest.remove_prefix(2);
  }
  // The sign goes in before the digits and takes part in the range check. That is what lets
  // -9223372036854775808 fit an `int64_t`, although 9223372036854775808 alone does not. It also
  // has to follow the removal of the prefix: -0x10 becomes "-10" with radix 16, which is -16.
  if (negate) digits += '-';
  for (char16_t c : rest) {
    if (c == u'_') continue;
    if (c > 0x7f) {
      // A literal may start with any decimal digit (an Arabic-Indic three is a number start):
      // it counts with its digit value.
      int32_t digit = u_charDigitValue(c);
      if (digit < 0 || digit >= radix) return false;
      c = static_cast<char16_t>(u'0' + digit);
    }
    digits += static_cast<char>(c);
  }
  // A bare prefix such as `0x` leaves no digits, or only the sign.
  if (digits.empty() || digits == "-") return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), result, radix);
  // Both tests are needed. Overflow shows up in `ec`, while a digit outside the radix merely stops
  // the parse early: `0b12` reads the 1, stops at the 2, and `end` falls short. The caller may use
  // `result` only when this returns true.
  return ec == std::errc() && end == digits.data() + digits.size();
}

Value emptyCollection(pending::Collection kind) {
  switch (kind) {
    case pending::Collection::List:
      return Value::ofHeap(runtime::VmList::empty());
    case pending::Collection::Set:
      return Value::ofHeap(runtime::VmSet::empty());
    case pending::Collection::Map:
      return Value::ofHeap(runtime::VmMap::empty());
    case pending::Collection::Bytes:
      return Value::ofHeap(runtime::VmBytes::empty());
  }
  return Value();
}

// Expects constant nodes only, and for a Map an even number of them, keys and values alternating.
// `doVisitCollectionLiteral` checks both before calling.
Value foldConstants(pending::Collection kind, const std::vector<ExpressionNode*>& nodes) {
  switch (kind) {
    case pending::Collection::List:
      return Value::of(runtime::VmList::createFromConstantNodes(nodes));
    case pending::Collection::Set:
      return Value::of(runtime::VmSet::createFromConstantNodes(nodes));
    case pending::Collection::Map:
      return Value::of(runtime::VmMap::createFromConstantNodes(nodes));
    case pending::Collection::Bytes: {
      std::vector<ByteConstantValueNode*> bytes;
      bytes.reserve(nodes.size());
      // The cast relies on `createCollectionArgumentBytesNodes`: it reports all arguments constant
      // only if each of them became a `ByteConstantValueNode`.
      for (ExpressionNode* n : nodes) bytes.push_back(static_cast<ByteConstantValueNode*>(n));
      return Value::of(runtime::VmBytes::createFromConstantNodes(bytes));
    }
  }
  return Value();
}

}  // namespace

VylNode* AstBuilder::visitIntLiteralExpr(const syntax::Expr::IntLiteralExpr& e) {
  SourceSection section = createSourceSection(&e);
  int64_t value;
  // `value` has no initial value and is set only by a successful parse; `fail` throws, so the node
  // below never sees it unset. The message quotes the digits from the source, without a folded
  // minus sign.
  if (!parseNumber(e.getNumber(), isNegated(e), value))
    fail("intTooLarge", {runtime::utf16ToUtf8(e.getNumber())}, section);
  return makeNode<literal::IntLiteralNode>(section, value);
}

VylNode* AstBuilder::visitFloatLiteralExpr(const syntax::Expr::FloatLiteralExpr& e) {
  SourceSection section = createSourceSection(&e);
  std::u16string text = remove_(e.getNumber());
  // The sign is inserted before the copy is taken, so both strings carry it: `ascii` is parsed and
  // `text` goes into the error message with the digits in their original script.
  if (isNegated(e)) text.insert(text.begin(), u'-');
  // As in an Int literal, a first digit of another script (the lexer takes any decimal digit
  // there) counts with its digit value: 3.5 written with an Arabic-Indic three is 3.5.
  std::u16string ascii = text;
  for (char16_t& c : ascii) {
    // `u_charDigitValue` returns -1 for a character that is no decimal digit. Such characters are
    // left in place for the parser to judge.
    if (c > 0x7f && u_charDigitValue(c) >= 0) c = static_cast<char16_t>(u'0' + u_charDigitValue(c));
  }
  std::optional<double> value = util::parseFloatLiteral(std::u16string_view(ascii));
  if (!value) fail("floatTooLarge", {runtime::utf16ToUtf8(text)}, section);
  return makeNode<literal::FloatLiteralNode>(section, *value);
}

VylNode* AstBuilder::visitBoolLiteralExpr(const syntax::Expr::BoolLiteralExpr& e) {
  SourceSection section = createSourceSection(&e);
  if (e.getValue()) return makeNode<literal::TrueLiteralNode>(section);
  return makeNode<literal::FalseLiteralNode>(section);
}

VylNode* AstBuilder::visitNullLiteralExpr(const syntax::Expr::NullLiteralExpr& e) {
  return makeNode<ConstantValueNode>(createSourceSection(&e), Value::null());
}

// A string with a single part needs no joining node: `"abc"` becomes a plain constant and a lone
// interpolation a `ToStringNode`. That node gets the span of the whole literal, whereas the parts
// of a longer string keep their own spans.
VylNode* AstBuilder::visitSingleLineStringLiteralExpr(const syntax::Expr::SingleLineStringLiteralExpr& e) {
  syntax::NodeList<syntax::StringPart> parts = e.getParts();
  if (parts.empty()) return makeNode<ConstantValueNode>(createSourceSection(&e), runtime::makeString(u""));
  if (parts.size() == 1) return doVisitStringPart(*parts.front(), e.span());
  std::vector<ExpressionNode*> nodes;
  nodes.reserve(parts.size());
  for (const syntax::StringPart* p : parts) nodes.push_back(doVisitStringPart(*p, p->span()));
  return makeNode<literal::InterpolatedStringLiteralNode>(createSourceSection(&e), std::move(nodes));
}

VylNode* AstBuilder::visitMultiLineStringLiteralExpr(const syntax::Expr::MultiLineStringLiteralExpr& e) {
  syntax::NodeList<syntax::StringPart> parts = e.getParts();
  if (parts.size() == 1) return doVisitStringPart(*parts.front(), e.span());
  std::vector<ExpressionNode*> nodes;
  nodes.reserve(parts.size());
  for (const syntax::StringPart* p : parts) nodes.push_back(doVisitStringPart(*p, p->span()));
  return makeNode<literal::InterpolatedStringLiteralNode>(createSourceSection(&e), std::move(nodes));
}

// The caller supplies the span because it differs between a part that is the whole string and one
// of several. An interpolated expression is wrapped in `ToStringNode`, so the surrounding string
// receives text whatever type the value has.
ExpressionNode* AstBuilder::doVisitStringPart(const syntax::StringPart& part, parser::Span span) {
  SourceSection section = createSourceSection(span);
  if (auto* chars = part.as<syntax::StringPart::StringChars>())
    return makeNode<ConstantValueNode>(section, runtime::makeString(chars->getString()));
  if (auto* interpolation = part.as<syntax::StringPart::StringInterpolation>())
    return makeNode<internal::ToStringNode>(section, visitExpr(*interpolation->getExpr()));
  throw exceptionBuilder().unreachableCode().build();
}

std::vector<ExpressionNode*> AstBuilder::visitArgumentList(const syntax::ArgumentList& arguments) {
  std::vector<ExpressionNode*> result;
  result.reserve(arguments.getArguments().size());
  for (const syntax::Expr* a : arguments.getArguments()) result.push_back(visitExpr(*a));
  return result;
}

// Returns the argument nodes in source order, and whether all of them are constants. An empty list
// counts as all constant, so the caller has to treat it separately.
std::pair<std::vector<ExpressionNode*>, bool> AstBuilder::createCollectionArgumentNodes(
    const syntax::ArgumentList& arguments) {
  std::vector<ExpressionNode*> nodes = visitArgumentList(arguments);
  bool allConstant = true;
  for (ExpressionNode* n : nodes) allConstant = allConstant && dynamic_cast<ConstantNode*>(n) != nullptr;
  return {std::move(nodes), allConstant};
}

// Folds the leading Int literals that fit an `int8_t` into byte constants. The first argument that
// does not qualify turns folding off for the rest: in `Bytes(1, 200, 2)` the 1 becomes a byte
// constant, 200 exceeds 127 and is built as an ordinary expression, and so is the 2 after it. The
// result can thus hold both sorts of node.
std::pair<std::vector<ExpressionNode*>, bool> AstBuilder::createCollectionArgumentBytesNodes(
    const syntax::ArgumentList& arguments) {
  std::vector<ExpressionNode*> nodes;
  bool allConstant = true;
  for (const syntax::Expr* a : arguments.getArguments()) {
    if (allConstant && a->kind() == syntax::NodeKind::IntLiteralExpr) {
      int8_t byte;
      // No sign is passed because a literal that is itself the argument has no minus above it. In
      // `Bytes(-1)` the argument is a unary minus expression, which takes the general path.
      if (parseNumber(static_cast<const syntax::Expr::IntLiteralExpr*>(a)->getNumber(), false, byte)) {
        nodes.push_back(makeNode<ByteConstantValueNode>(byte));
        continue;
      }
    }
    allConstant = false;
    nodes.push_back(visitExpr(*a));
  }
  return {std::move(nodes), allConstant};
}

// `kindIndex` must be the numeric value of a `pending::Collection`, as it is cast without a check.
// The steps are ordered: the empty call first, then the pairing of Map arguments, then folding,
// and a literal node evaluated at run time only for what remains.
ExpressionNode* AstBuilder::doVisitCollectionLiteral(int kindIndex, const syntax::Node& call,
                                                     const syntax::ArgumentList& arguments) {
  auto kind = static_cast<pending::Collection>(kindIndex);
  auto [nodes, allConstant] = kind == pending::Collection::Bytes ? createCollectionArgumentBytesNodes(arguments)
                                                                 : createCollectionArgumentNodes(arguments);
  SourceSection section = createSourceSection(&call);
  if (nodes.empty()) return makeNode<ConstantValueNode>(SourceSection::unavailable(), emptyCollection(kind));
  // Checked before folding, so that neither the constant map nor `MapLiteralNode` is given a key
  // without a value. `Map("a", 1, "b")` has three nodes, 3 % 2 is 1, and the error marks one
  // character at the end of the argument list instead of the whole call.
  if (kind == pending::Collection::Map && nodes.size() % 2 != 0) {
    parser::Span span = arguments.span();
    fail("missingMapValue", {}, createSourceSection(parser::Span(span.stopIndex() - 1, 1)));
  }
  // All the nodes are constants here, so the collection is built once now and the call becomes a
  // single constant.
  if (allConstant) return makeNode<ConstantValueNode>(section, foldConstants(kind, nodes));
  switch (kind) {
    case pending::Collection::List:
      return makeNode<literal::ListLiteralNode>(section, std::move(nodes));
    case pending::Collection::Set:
      return makeNode<literal::SetLiteralNode>(section, std::move(nodes));
    case pending::Collection::Map:
      return makeNode<literal::MapLiteralNode>(section, std::move(nodes));
    case pending::Collection::Bytes:
      return makeNode<literal::BytesLiteralNode>(section, std::move(nodes));
  }
  throw exceptionBuilder().unreachableCode().build();
}

}  // namespace vyl::core::ast::builder
