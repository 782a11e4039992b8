// The node base: child adoption, source text, structural equality, hashing and text forms.
#include "parser/syntax/node.h"

#include <stdexcept>

#include "parser/source_text.h"
#include "parser/syntax/nodes.h"

namespace vyl::parser::syntax {

namespace {

// Compares, hashes and prints syntax trees by recursing through the child slots and switching on
// the node kind for values that are not children. Equality first matches kind, span and children,
// then the extra field of certain kinds; hashing and printing follow the same pattern with their
// own switches. A new value field that should count therefore needs a case in operator==, hashCode
// and toString alike. The kind also indexes the name table, which must keep the order of NodeKind.
constexpr std::string_view kKindNames[kNodeKindCount] = {
    "Annotation", "ArgumentList", "Class", "ClassBody", "ClassMethod", "ClassProperty",
    "DocComment", "ExtendsOrAmendsClause", "Identifier", "ImportClause", "Keyword", "Modifier",
    "Module", "ModuleDecl", "ObjectBody", "ParameterList", "QualifiedIdentifier", "ReplInput",
    "StringConstant", "TypeAlias", "TypeAnnotation", "TypeArgumentList", "TypeParameter",
    "TypeParameterList",
    "AmendsExpr", "BinaryOperatorExpr", "BoolLiteralExpr", "FloatLiteralExpr",
    "FunctionLiteralExpr", "IfExpr", "ImportExpr", "IntLiteralExpr", "LetExpr", "LogicalNotExpr",
    "ModuleExpr", "NewExpr", "NonNullExpr", "NullLiteralExpr", "OuterExpr", "ParenthesizedExpr",
    "QualifiedAccessExpr", "ReadExpr", "SubscriptExpr", "SuperAccessExpr", "SuperSubscriptExpr",
    "ThisExpr", "ThrowExpr", "TraceExpr", "TypeCastExpr", "TypeCheckExpr", "UnaryMinusExpr",
    "UnqualifiedAccessExpr", "SingleLineStringLiteralExpr", "MultiLineStringLiteralExpr",
    "ConstrainedType", "DeclaredType", "FunctionType", "ModuleType", "NothingType",
    "NullableType", "ParenthesizedType", "StringConstantType", "UnionType", "UnknownType",
    "ForGenerator", "MemberPredicate", "ObjectElement", "ObjectEntry", "ObjectMethod",
    "ObjectProperty", "ObjectSpread", "WhenGenerator",
    "TypedIdentifier", "Underscore",
    "StringChars", "StringInterpolation",
};

// Polynomial hash over UTF-16 units, the same scheme as Java's String.hashCode. "ab" gives 31 * 97
// + 98 = 3105, and an empty string gives 0.
uint32_t stringHash(std::u16string_view s) {
  uint32_t h = 0;
  for (char16_t c : s) h = 31 * h + c;
  return h;
}

// The same two constants as Java's Boolean.hashCode.
uint32_t boolHash(bool b) { return b ? 1231u : 1237u; }

// Works in uint32_t because unsigned overflow wraps, while overflow in int32_t would be undefined
// behaviour. The result depends on the order of the calls.
uint32_t combine(uint32_t h, uint32_t value) { return 31 * h + value; }

// Returns a std::string so that callers can write a literal + boolText(...); two character
// pointers cannot be added. The strings are static, so the reference stays valid.
const std::string& boolText(bool b) {
  static const std::string t = "true", f = "false";
  return b ? t : f;
}

}  // namespace

// A name missing from the end of the table would compile and leave an empty view, and a swapped
// pair would mislabel nodes, so edit the table together with the enum.
std::string_view nodeKindName(NodeKind kind) { return kKindNames[static_cast<int>(kind)]; }

void missingRequiredChild(NodeKind kind, const char* slot) {
  throw std::logic_error("Syntax node " + std::string(nodeKindName(kind)) +
                         " built without its required " + slot);
}

// `source` must be the text the tree was parsed from, as the span is only an offset and a length.
// substr throws std::out_of_range if the offset lies past the end and shortens a length that runs
// over it.
std::u16string Node::text(std::u16string_view source) const {
  if (kind_ == NodeKind::DocComment) return static_cast<const DocComment*>(this)->text(source);
  return std::u16string(source.substr(span_.charIndex, span_.length));
}

// ---- equality ---------------------------------------------------------------------------------

bool Node::baseEquals(const Node& other) const {
  // Spans count, so the same identifier at offsets 0 and 5 is not equal. Matching the child counts
  // here also keeps the loop below within other's slots.
  if (kind_ != other.kind_ || span_ != other.span_ || childCount_ != other.childCount_) return false;
  for (uint32_t i = 0; i < childCount_; ++i) {
    const Node* a = children_[i];
    const Node* b = other.children_[i];
    // An empty slot equals only another empty slot; this is settled before either pointer is
    // dereferenced.
    if (a == nullptr || b == nullptr) {
      if (a != b) return false;
    } else if (!(*a == *b)) {
      return false;
    }
  }
  return true;
}

bool Node::operator==(const Node& other) const {
  if (this == &other) return true;
  // Has to come before the switch: once the kinds are known to match, casting `other` to this
  // node's class is valid.
  if (!baseEquals(other)) return false;
  switch (kind_) {
    case NodeKind::Identifier:
      return static_cast<const Identifier*>(this)->getValue() ==
             static_cast<const Identifier&>(other).getValue();
    case NodeKind::Modifier:
      return static_cast<const Modifier*>(this)->getValue() ==
             static_cast<const Modifier&>(other).getValue();
    case NodeKind::ImportClause:
      return static_cast<const ImportClause*>(this)->isGlob() ==
             static_cast<const ImportClause&>(other).isGlob();
    case NodeKind::ExtendsOrAmendsClause:
      return static_cast<const ExtendsOrAmendsClause*>(this)->getType() ==
             static_cast<const ExtendsOrAmendsClause&>(other).getType();
    case NodeKind::BinaryOperatorExpr:
      return static_cast<const Expr::BinaryOperatorExpr*>(this)->getOp() ==
             static_cast<const Expr::BinaryOperatorExpr&>(other).getOp();
    case NodeKind::StringConstant:
      return static_cast<const StringConstant*>(this)->getString() ==
             static_cast<const StringConstant&>(other).getString();
    case NodeKind::StringChars:
      return static_cast<const StringPart::StringChars*>(this)->getString() ==
             static_cast<const StringPart::StringChars&>(other).getString();
    case NodeKind::ObjectSpread:
      return static_cast<const ObjectMember::ObjectSpread*>(this)->isNullable() ==
             static_cast<const ObjectMember::ObjectSpread&>(other).isNullable();
    case NodeKind::UnionType:
      return static_cast<const Type::UnionType*>(this)->getDefaultIndex() ==
             static_cast<const Type::UnionType&>(other).getDefaultIndex();
    case NodeKind::TypeParameter:
      return static_cast<const TypeParameter*>(this)->getVariance() ==
             static_cast<const TypeParameter&>(other).getVariance();
    // For the remaining kinds, the matching kind, span and children decide.
    default:
      return true;
  }
}

// ---- hashing ----------------------------------------------------------------------------------

static uint32_t listHash(std::span<const Node* const> children) {
  // Starting at 1 and counting a null child as 0 keeps empty slots visible: no children gives 1,
  // one null gives 31, two give 961.
  uint32_t h = 1;
  for (const Node* child : children) {
    h = combine(h, child == nullptr ? 0u : static_cast<uint32_t>(child->hashCode()));
  }
  return h;
}

int32_t Node::baseHash() const {
  // Equals combine(combine(1, span hash), list hash). The kind is not mixed in, so different leaf
  // kinds with the same span collide, and operator== tells them apart.
  uint32_t h = 31u * (31u + static_cast<uint32_t>(span_.hashCode())) + listHash(children());
  return static_cast<int32_t>(h);
}

// Whatever is hashed here must also be compared in operator==, or equal nodes could get different
// hashes. The first switch covers kinds with a formula of their own, where the span goes in last;
// the second adds one extra value to the base hash.
int32_t Node::hashCode() const {
  auto spanHash = static_cast<uint32_t>(span_.hashCode());
  switch (kind_) {
    case NodeKind::Identifier:
      return static_cast<int32_t>(
          combine(combine(1, stringHash(static_cast<const Identifier*>(this)->getValue())), spanHash));
    case NodeKind::Modifier:
      return static_cast<int32_t>(combine(
          combine(1, static_cast<uint32_t>(static_cast<const Modifier*>(this)->getValue())), spanHash));
    case NodeKind::BinaryOperatorExpr: {
      auto op = static_cast<uint32_t>(static_cast<const Expr::BinaryOperatorExpr*>(this)->getOp());
      return static_cast<int32_t>(combine(combine(combine(1, listHash(children())), op), spanHash));
    }
    default:
      break;
  }
  // Reached only by kinds that did not return above; their span and children are already in this
  // value.
  auto base = static_cast<uint32_t>(baseHash());
  uint32_t extra;
  switch (kind_) {
    case NodeKind::ImportClause:
      extra = boolHash(static_cast<const ImportClause*>(this)->isGlob());
      break;
    case NodeKind::ExtendsOrAmendsClause:
      extra = static_cast<uint32_t>(static_cast<const ExtendsOrAmendsClause*>(this)->getType());
      break;
    case NodeKind::StringConstant:
      extra = stringHash(static_cast<const StringConstant*>(this)->getString());
      break;
    case NodeKind::StringChars:
      extra = stringHash(static_cast<const StringPart::StringChars*>(this)->getString());
      break;
    case NodeKind::ObjectSpread:
      extra = boolHash(static_cast<const ObjectMember::ObjectSpread*>(this)->isNullable());
      break;
    case NodeKind::UnionType:
      extra = static_cast<uint32_t>(static_cast<const Type::UnionType*>(this)->getDefaultIndex());
      break;
    case NodeKind::TypeParameter: {
      auto variance = static_cast<const TypeParameter*>(this)->getVariance();
      // Shifted up by one so that an absent variance, hashed as 0, does not collide with an
      // enumerator whose value is 0.
      extra = variance ? static_cast<uint32_t>(*variance) + 1 : 0;
      break;
    }
    default:
      return static_cast<int32_t>(base);
  }
  // Works out as 31 * (31 + base) + extra, modulo 2^32.
  return static_cast<int32_t>(combine(combine(1, base), extra));
}

// ---- text forms -------------------------------------------------------------------------------

std::string Node::childrenString() const {
  std::string out = "[";
  for (uint32_t i = 0; i < childCount_; ++i) {
    if (i > 0) out += ", ";
    // Empty slots are printed as "null" and not skipped, so positions in the output match slot
    // indexes.
    out += children_[i] == nullptr ? "null" : children_[i]->toString();
  }
  out += "]";
  return out;
}

std::string Node::baseString() const {
  return std::string(nodeKindName(kind_)) + "{span=" + span_.toString() +
         ", children=" + childrenString() + "}";
}

// Labels and field order vary by kind: ImportClause prints as "Import", BinaryOperatorExpr as
// "BinaryOp" with its children first, and Identifier leaves children out. Anything that compares
// this text depends on those details.
std::string Node::toString() const {
  switch (kind_) {
    case NodeKind::Identifier:
      return "Identifier{value='" + toUtf8(static_cast<const Identifier*>(this)->getValue()) +
             "', span=" + span_.toString() + "}";
    case NodeKind::Modifier:
      return "Modifier{value=" +
             std::string(Modifier::valueName(static_cast<const Modifier*>(this)->getValue())) +
             ", span=" + span_.toString() + "}";
    case NodeKind::ImportClause:
      return "Import{isGlob=" + boolText(static_cast<const ImportClause*>(this)->isGlob()) +
             ", span=" + span_.toString() + ", children=" + childrenString() + "}";
    case NodeKind::ExtendsOrAmendsClause:
      return std::string("ExtendsOrAmendsClause{type=") +
             (static_cast<const ExtendsOrAmendsClause*>(this)->getType() ==
                      ExtendsOrAmendsClause::Type::EXTENDS
                  ? "EXTENDS"
                  : "AMENDS") +
             ", span=" + span_.toString() + ", children=" + childrenString() + "}";
    case NodeKind::BinaryOperatorExpr:
      return "BinaryOp{children=" + childrenString() + ", op=" +
             std::string(operatorName(static_cast<const Expr::BinaryOperatorExpr*>(this)->getOp())) +
             ", span=" + span_.toString() + "}";
    // The decoded text is inserted without escaping, so quotes and line breaks in it appear as
    // they are.
    case NodeKind::StringConstant:
      return "StringConstant{string='" +
             toUtf8(static_cast<const StringConstant*>(this)->getString()) +
             "', span=" + span_.toString() + "}";
    case NodeKind::StringChars:
      return "StringChars{string='" +
             toUtf8(static_cast<const StringPart::StringChars*>(this)->getString()) +
             "', span=" + span_.toString() + "}";
    case NodeKind::ObjectSpread:
      return "ObjectSpread{isNullable=" +
             boolText(static_cast<const ObjectMember::ObjectSpread*>(this)->isNullable()) +
             ", span=" + span_.toString() + ", children=" + childrenString() + "}";
    case NodeKind::UnionType:
      return "UnionType{defaultIndex=" +
             std::to_string(static_cast<const Type::UnionType*>(this)->getDefaultIndex()) +
             ", span=" + span_.toString() + ", children=" + childrenString() + "}";
    case NodeKind::TypeParameter: {
      auto variance = static_cast<const TypeParameter*>(this)->getVariance();
      // Three outcomes: "null" without a variance, "IN", and "OUT" for any other value. The
      // absence test comes first because *variance needs a value.
      std::string name = !variance ? "null" : *variance == TypeParameter::Variance::IN ? "IN" : "OUT";
      return "TypeParameter{variance=" + name + ", children=" + childrenString() +
             ", span=" + span_.toString() + "}";
    }
    default:
      return baseString();
  }
}

}  // namespace vyl::parser::syntax
