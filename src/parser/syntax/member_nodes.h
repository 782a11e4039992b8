// Object bodies and their member nodes: elements, properties, methods, entries, predicates,
// spreads and the `for` and `when` generators.
#pragma once

#include "parser/syntax/node_bases.h"

namespace vyl::parser::syntax {

// The body's parameters (`parameterCount` of them), then its members.
class ObjectBody : public AbstractNode {
 public:
  // `children` is one flat array and parameterCount marks the split. The count must lie between 0
  // and the number of children, because getMembers() subtracts it in unsigned arithmetic and a
  // larger one would wrap to a huge size.
  ObjectBody(std::span<Node*> children, int32_t parameterCount, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ObjectBody; }

  NodeList<Parameter> getParameters() const { return run<Parameter>(0, parameterCount_); }
  // With five children and a parameterCount of 2, the parameters are slots 0 and 1 and the members
  // slots 2 to 4.
  NodeList<ObjectMember> getMembers() const { return runFrom<ObjectMember>(parameterCount_); }
  int32_t getParameterCount() const { return parameterCount_; }

 private:
  int32_t parameterCount_;
};

class ObjectMember::ObjectElement : public ObjectMember {
 public:
  ObjectElement(Expr* expr, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ObjectElement; }
  const Expr* getExpr() const { return childAs<Expr>(0); }

 private:
  Node* slots_[1];
};

// Modifiers (`modifierCount`), name, type annotation or empty, value or empty, amending bodies.
class ObjectMember::ObjectProperty : public ObjectMember {
 public:
  // The three slots after the modifiers must be present even if the type or value is null, since
  // later indexes count from modifierCount. With two modifiers the name is slot 2, the type 3, the
  // value 4, and bodies start at 5.
  ObjectProperty(std::span<Node*> children, int32_t modifierCount, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ObjectProperty; }

  NodeList<Modifier> getModifiers() const { return run<Modifier>(0, modifierCount_); }
  const Identifier* getIdentifier() const;
  const TypeAnnotation* getTypeAnnotation() const;
  const Expr* getExpr() const { return childAs<Expr>(modifierCount_ + 2); }
  // Runs to the last child, so a property without amending bodies gives an empty list.
  NodeList<ObjectBody> getBodyList() const { return runFrom<ObjectBody>(modifierCount_ + 3); }
  int32_t getModifierCount() const { return modifierCount_; }

 private:
  int32_t modifierCount_;
};

// Modifiers, the `function` keyword, name, type parameters or empty, parameters, result type or
// empty, body.
class ObjectMember::ObjectMethod : public ObjectMember {
 public:
  // Exactly six slots follow the modifiers, with null for absent parts. With one modifier,
  // `function` is slot 1, the name 2, type parameters 3, parameters 4, result type 5 and the body
  // 6.
  ObjectMethod(std::span<Node*> children, int32_t modifierCount, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ObjectMethod; }

  NodeList<Modifier> getModifiers() const { return run<Modifier>(0, modifierCount_); }
  const Keyword* getFunctionKeyword() const;
  const Identifier* getIdentifier() const;
  const TypeParameterList* getTypeParameterList() const;
  // Out of line because the cast needs the complete ParameterList, which expr_nodes.h defines and
  // this header does not include.
  const ParameterList* getParamList() const;
  const TypeAnnotation* getTypeAnnotation() const;
  const Expr* getExpr() const { return childAs<Expr>(modifierCount_ + 5); }
  int32_t getModifierCount() const { return modifierCount_; }
  // From the first modifier (else `function`) to the result type, else the parameter list.
  Span headerSpan() const;

 private:
  int32_t modifierCount_;
};

// Key, value or empty, amending bodies.
class ObjectMember::ObjectEntry : public ObjectMember {
 public:
  // At least two children are needed, with null for a missing value: getBodyList() starts at slot
  // 2, and a shorter array would make its size wrap.
  ObjectEntry(std::span<Node*> children, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ObjectEntry; }
  const Expr* getKey() const { return childAs<Expr>(0); }
  const Expr* getValue() const { return childAs<Expr>(1); }
  NodeList<ObjectBody> getBodyList() const { return runFrom<ObjectBody>(2); }
};

// Predicate, value or empty, amending bodies.
class ObjectMember::MemberPredicate : public ObjectMember {
 public:
  // Uses the same slots as ObjectEntry, so the kind alone tells whether slot 0 is a key or a
  // predicate.
  MemberPredicate(std::span<Node*> children, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::MemberPredicate; }
  const Expr* getPred() const { return childAs<Expr>(0); }
  const Expr* getExpr() const { return childAs<Expr>(1); }
  NodeList<ObjectBody> getBodyList() const { return runFrom<ObjectBody>(2); }
};

class ObjectMember::ObjectSpread : public ObjectMember {
 public:
  ObjectSpread(Expr* expr, bool isNullable, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ObjectSpread; }
  const Expr* getExpr() const { return childAs<Expr>(0); }
  bool isNullable() const { return isNullable_; }

 private:
  Node* slots_[1];
  // Takes part in equality, hashing and the text form, each of which has a case for ObjectSpread
  // in node.cpp.
  bool isNullable_;
};

// Both parameters own a slot, so the expression stays at index 2 and the body at 3 even if a
// parameter slot is null.
class ObjectMember::ForGenerator : public ObjectMember {
 public:
  ForGenerator(Parameter* p1, Parameter* p2, Expr* expr, ObjectBody* body, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ForGenerator; }
  const Parameter* getP1() const { return childAs<Parameter>(0); }
  const Parameter* getP2() const { return childAs<Parameter>(1); }
  const Expr* getExpr() const { return childAs<Expr>(2); }
  const ObjectBody* getBody() const { return childAs<ObjectBody>(3); }

 private:
  Node* slots_[4];
};

class ObjectMember::WhenGenerator : public ObjectMember {
 public:
  WhenGenerator(Expr* predicate, ObjectBody* thenClause, ObjectBody* elseClause, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::WhenGenerator; }
  const Expr* getPredicate() const { return childAs<Expr>(0); }
  const ObjectBody* getThenClause() const { return childAs<ObjectBody>(1); }
  // Null when slot 2 is empty, so check it before use; an "else" body without members is a
  // non-null ObjectBody.
  const ObjectBody* getElseClause() const { return childAs<ObjectBody>(2); }

 private:
  Node* slots_[3];
};

}  // namespace vyl::parser::syntax
