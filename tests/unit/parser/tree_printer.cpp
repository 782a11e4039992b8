// Shape printer and invariant checker for syntax-tree tests.
#include "tree_printer.h"

namespace vyl::parser::testing {

using namespace syntax;

// Helpers that let parser tests compare a tree as one line of text and check that its links and
// spans fit together. For the text, shape walks the children recursively and asks extra for the
// value particular to a node's kind. For the checks, checkTree tests the root and then hands over
// to check, which goes through the descendants depth first. Failures come back as messages, with
// an empty string for success.
std::u16string u16(std::string_view utf8) { return decodeUtf8(utf8); }

namespace {

// Each cast relies on kind() naming the node's real class. An empty result means that shape prints
// no brackets.
std::string extra(const Node* node) {
  switch (node->kind()) {
    case NodeKind::IntLiteralExpr:
      return toUtf8(static_cast<const Expr::IntLiteralExpr*>(node)->getNumber());
    case NodeKind::FloatLiteralExpr:
      return toUtf8(static_cast<const Expr::FloatLiteralExpr*>(node)->getNumber());
    case NodeKind::BoolLiteralExpr:
      return static_cast<const Expr::BoolLiteralExpr*>(node)->getValue() ? "true" : "false";
    case NodeKind::BinaryOperatorExpr:
      return toUtf8(operatorText(static_cast<const Expr::BinaryOperatorExpr*>(node)->getOp()));
    case NodeKind::Modifier:
      return std::string(Modifier::valueName(static_cast<const Modifier*>(node)->getValue()));
    case NodeKind::StringChars:
      return "'" + toUtf8(static_cast<const StringPart::StringChars*>(node)->getString()) + "'";
    case NodeKind::StringConstant:
      return "'" + toUtf8(static_cast<const StringConstant*>(node)->getString()) + "'";
    case NodeKind::QualifiedAccessExpr:
      return static_cast<const Expr::QualifiedAccessExpr*>(node)->isNullable() ? "?." : ".";
    case NodeKind::UnionType:
      // Always printed, so two unions that differ just in their default member get different
      // shapes.
      return std::to_string(static_cast<const Type::UnionType*>(node)->getDefaultIndex());
    case NodeKind::ObjectSpread:
      return static_cast<const ObjectMember::ObjectSpread*>(node)->isNullable() ? "...?" : "...";
    case NodeKind::ReadExpr: {
      auto t = static_cast<const Expr::ReadExpr*>(node)->getReadType();
      return t == Expr::ReadType::READ ? "read" : t == Expr::ReadType::GLOB ? "read*" : "read?";
    }
    case NodeKind::ImportExpr:
      return static_cast<const Expr::ImportExpr*>(node)->isGlob() ? "*" : "";
    case NodeKind::ImportClause:
      return static_cast<const ImportClause*>(node)->isGlob() ? "*" : "";
    case NodeKind::TypeParameter: {
      auto v = static_cast<const TypeParameter*>(node)->getVariance();
      // The variance is optional, so its absence is tested before the value is read.
      return !v ? "" : *v == TypeParameter::Variance::IN ? "in" : "out";
    }
    case NodeKind::ExtendsOrAmendsClause:
      return static_cast<const ExtendsOrAmendsClause*>(node)->getType() ==
                     ExtendsOrAmendsClause::Type::AMENDS
                 ? "amends"
                 : "extends";
    case NodeKind::ObjectBody:
      return std::to_string(static_cast<const ObjectBody*>(node)->getParameterCount());
    default:
      return "";
  }
}

}  // namespace

std::string shape(const Node* node) {
  if (node == nullptr) return "_";
  if (node->kind() == NodeKind::Identifier) {
    return toUtf8(static_cast<const Identifier*>(node)->getValue());
  }
  // A plain name is reduced to its identifier, because its empty argument slot would otherwise add
  // a blank marker to each use. With an argument list the node prints in full, so a call stays
  // distinct from a name.
  if (node->kind() == NodeKind::UnqualifiedAccessExpr &&
      static_cast<const Expr::UnqualifiedAccessExpr*>(node)->getArgumentList() == nullptr) {
    return shape(node->children()[0]);
  }
  std::string out(nodeKindName(node->kind()));
  std::string e = extra(node);
  // For example, a nullable spread of x prints its kind name followed by [...?](x).
  if (!e.empty()) out += "[" + e + "]";
  auto children = node->children();
  if (!children.empty()) {
    out += "(";
    for (size_t i = 0; i < children.size(); ++i) {
      if (i > 0) out += " ";
      out += shape(children[i]);
    }
    out += ")";
  }
  return out;
}

namespace {

// Stops at the first failure and passes its message up unchanged through the recursion.
std::string check(const Node& node) {
  for (const Node* child : node.children()) {
    if (child == nullptr) continue;
    // Compares addresses, since == on nodes is structural and would accept a different node that
    // merely looks alike.
    if (child->parent() != &node) {
      return "parent of " + std::string(nodeKindName(child->kind())) + " is not its " +
             std::string(nodeKindName(node.kind()));
    }
    if (!node.span().contains(child->span())) {
      return std::string(nodeKindName(child->kind())) + " " + child->span().toString() +
             " lies outside its parent " + std::string(nodeKindName(node.kind())) + " " +
             node.span().toString();
    }
    std::string inner = check(*child);
    if (!inner.empty()) return inner;
  }
  return "";
}

}  // namespace

std::string checkTree(const Node& root, std::u16string_view source) {
  if (root.parent() != nullptr) return "root has a parent";
  // With the root inside the source and check holding each child inside its parent, no descendant
  // can reach past the text. The size is cast to signed to match the span's type.
  if (root.span().charIndex < 0 || root.span().stopIndex() > static_cast<int32_t>(source.size())) {
    return "root span outside the source";
  }
  return check(root);
}

}  // namespace vyl::parser::testing
