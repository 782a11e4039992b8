// Type nodes, and the nodes that carry types: annotations, type argument lists, type parameters.
#pragma once

#include <optional>

#include "parser/syntax/node_bases.h"

namespace vyl::parser::syntax {

// Syntax nodes for types and for the constructs that carry them, linked by plain child pointers
// whose targets belong to the tree's arena. Nodes with a fixed number of children keep them in
// their own `slots_` array, while nodes of varying length take a span of children and pick out the
// parts by position, so the order in that span decides what the getters return. Every class has a
// static `classof` that compares a NodeKind with its own, so a caller can check the kind before
// downcasting.
class Type::UnknownType : public Type {
 public:
  explicit UnknownType(Span span) : Type(NodeKind::UnknownType, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::UnknownType; }
};

class Type::NothingType : public Type {
 public:
  explicit NothingType(Span span) : Type(NodeKind::NothingType, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::NothingType; }
};

class Type::ModuleType : public Type {
 public:
  explicit ModuleType(Span span) : Type(NodeKind::ModuleType, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::ModuleType; }
};

class Type::StringConstantType : public Type {
 public:
  StringConstantType(StringConstant* str, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::StringConstantType; }
  const StringConstant* getStr() const;

 private:
  Node* slots_[1];
};

class Type::DeclaredType : public Type {
 public:
  DeclaredType(QualifiedIdentifier* name, TypeArgumentList* args, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::DeclaredType; }
  const QualifiedIdentifier* getName() const;
  const TypeArgumentList* getArgs() const;

 private:
  Node* slots_[2];
};

// Parentheses keep a node of their own, so code that inspects a type has to step through
// getType(), once for each nested pair, to reach the type inside.
class Type::ParenthesizedType : public Type {
 public:
  ParenthesizedType(Type* type, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ParenthesizedType; }
  const Type* getType() const { return childAs<Type>(0); }

 private:
  Node* slots_[1];
};

class Type::NullableType : public Type {
 public:
  NullableType(Type* type, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::NullableType; }
  const Type* getType() const { return childAs<Type>(0); }

 private:
  Node* slots_[1];
};

// The constrained type, then one or more constraint expressions.
class Type::ConstrainedType : public Type {
 public:
  ConstrainedType(std::span<Node*> children, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ConstrainedType; }
  const Type* getType() const { return childAs<Type>(0); }
  // For children [T, e1, e2] this yields e1 and e2, since index 0 is the type that getType()
  // reads.
  NodeList<Expr> getExprs() const { return runFrom<Expr>(1); }
};

// Two or more members; `defaultIndex` is the member marked "*", or -1.
class Type::UnionType : public Type {
 public:
  UnionType(std::span<Node*> types, int32_t defaultIndex, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::UnionType; }
  NodeList<Type> getTypes() const { return runFrom<Type>(0); }
  // Counts in the order of getTypes(), as the members start at child 0; test for -1 before
  // indexing with it.
  int32_t getDefaultIndex() const { return defaultIndex_; }

 private:
  int32_t defaultIndex_;
};

// The parameter types, then the result type last.
class Type::FunctionType : public Type {
 public:
  FunctionType(std::span<Node*> children, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::FunctionType; }
  // For children [A, B, R] this covers A and B, and getRet() reads index 2. A function without
  // parameters has R as its one child and gives an empty list. The span must not be empty, because
  // both getters subtract one from the count.
  NodeList<Type> getArgs() const { return run<Type>(0, childCount() - 1); }
  const Type* getRet() const { return childAs<Type>(childCount() - 1); }
};

class TypeAnnotation : public AbstractNode {
 public:
  TypeAnnotation(Type* type, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::TypeAnnotation; }
  const Type* getType() const { return childAs<Type>(0); }

 private:
  Node* slots_[1];
};

class TypeArgumentList : public AbstractNode {
 public:
  TypeArgumentList(std::span<Node*> types, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::TypeArgumentList; }
  NodeList<Type> getTypes() const { return runFrom<Type>(0); }
};

class TypeParameter : public AbstractNode {
 public:
  enum class Variance : uint8_t { IN, OUT };

  TypeParameter(Identifier* identifier, std::optional<Variance> variance, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::TypeParameter; }
  const Identifier* getIdentifier() const;
  // An empty optional is a third state, neither IN nor OUT, so check it before reading the value.
  std::optional<Variance> getVariance() const { return variance_; }

 private:
  Node* slots_[1];
  std::optional<Variance> variance_;
};

class TypeParameterList : public AbstractNode {
 public:
  TypeParameterList(std::span<Node*> parameters, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::TypeParameterList; }
  NodeList<TypeParameter> getParameters() const { return runFrom<TypeParameter>(0); }
};

}  // namespace vyl::parser::syntax
