// The abstract node families (Expr, Type, ObjectMember, Parameter, StringPart) and forward
// declarations of every node class.
#pragma once

#include "parser/syntax/node.h"

namespace vyl::parser::syntax {

// Gives the syntax tree its five abstract families, which sit between AbstractNode and the
// concrete classes nested in them. A node's family is decided from its NodeKind by the static
// classof of each family, without a virtual call. Three families test a range of kinds and two
// test a pair, so these checks depend on how NodeKind is laid out. The nested and free classes are
// only declared here, which lets headers name them in pointers before their definitions exist.
class Annotation;
class ArgumentList;
class Class;
class ClassBody;
class ClassMethod;
class ClassProperty;
class DocComment;
class ExtendsOrAmendsClause;
class Identifier;
class ImportClause;
class Keyword;
class Modifier;
class Module;
class ModuleDecl;
class ObjectBody;
class ParameterList;
class QualifiedIdentifier;
class ReplInput;
class StringConstant;
class TypeAlias;
class TypeAnnotation;
class TypeArgumentList;
class TypeParameter;
class TypeParameterList;

class Expr : public AbstractNode {
 public:
  class AmendsExpr;
  class BinaryOperatorExpr;
  class BoolLiteralExpr;
  class FloatLiteralExpr;
  class FunctionLiteralExpr;
  class IfExpr;
  class ImportExpr;
  class IntLiteralExpr;
  class LetExpr;
  class LogicalNotExpr;
  class ModuleExpr;
  class NewExpr;
  class NonNullExpr;
  class NullLiteralExpr;
  class OuterExpr;
  class ParenthesizedExpr;
  class QualifiedAccessExpr;
  class ReadExpr;
  class SubscriptExpr;
  class SuperAccessExpr;
  class SuperSubscriptExpr;
  class ThisExpr;
  class ThrowExpr;
  class TraceExpr;
  class TypeCastExpr;
  class TypeCheckExpr;
  class UnaryMinusExpr;
  class UnqualifiedAccessExpr;
  class StringLiteralExpr;
  class SingleLineStringLiteralExpr;
  class MultiLineStringLiteralExpr;

  // `read`, `read*`, `read?`. NULL is a C macro, hence NULL_.
  enum class ReadType : uint8_t { READ, GLOB, NULL_ };

  // Both ends are inclusive, so the expression kinds must stay contiguous in NodeKind, with
  // AmendsExpr first and MultiLineStringLiteralExpr last. An expression kind added outside that
  // run would not be recognised as an Expr.
  static bool classof(NodeKind k) {
    return k >= NodeKind::AmendsExpr && k <= NodeKind::MultiLineStringLiteralExpr;
  }

 protected:
  using AbstractNode::AbstractNode;
};

class Type : public AbstractNode {
 public:
  class ConstrainedType;
  class DeclaredType;
  class FunctionType;
  class ModuleType;
  class NothingType;
  class NullableType;
  class ParenthesizedType;
  class StringConstantType;
  class UnionType;
  class UnknownType;

  // The same range rule holds here: a new type kind has to go between ConstrainedType and
  // UnknownType.
  static bool classof(NodeKind k) {
    return k >= NodeKind::ConstrainedType && k <= NodeKind::UnknownType;
  }

 protected:
  using AbstractNode::AbstractNode;
};

class ObjectMember : public AbstractNode {
 public:
  class ForGenerator;
  class MemberPredicate;
  class ObjectElement;
  class ObjectEntry;
  class ObjectMethod;
  class ObjectProperty;
  class ObjectSpread;
  class WhenGenerator;

  static bool classof(NodeKind k) {
    return k >= NodeKind::ForGenerator && k <= NodeKind::WhenGenerator;
  }

 protected:
  using AbstractNode::AbstractNode;
};

class Parameter : public AbstractNode {
 public:
  class TypedIdentifier;
  class Underscore;

  // Two equality tests, so the order of these kinds is irrelevant, but a third parameter class
  // must be added here by hand.
  static bool classof(NodeKind k) {
    return k == NodeKind::TypedIdentifier || k == NodeKind::Underscore;
  }

 protected:
  using AbstractNode::AbstractNode;
};

class StringPart : public AbstractNode {
 public:
  class StringChars;
  class StringInterpolation;

  static bool classof(NodeKind k) {
    return k == NodeKind::StringChars || k == NodeKind::StringInterpolation;
  }

 protected:
  using AbstractNode::AbstractNode;
};

}  // namespace vyl::parser::syntax
