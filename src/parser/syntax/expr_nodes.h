// Expression nodes, and the nodes used inside expressions and member headers: argument and
// parameter lists, parameters, string constants and string parts.
#pragma once

#include <string_view>

#include "parser/operator.h"
#include "parser/syntax/node_bases.h"

namespace vyl::parser::syntax {

// Defines the node classes for expressions and for the lists, parameters and string parts they
// hold. Sub-nodes sit in Node's child slots: fixed shapes keep an inline slots_ array, lists are
// handed a span of pointers, and getters read a slot by index with an unchecked cast. Operators,
// flags and literal text are plain fields beside the slots, so a walk over children() does not
// meet them. The NodeKind given to the base constructor is what classof tests, and through it
// Node::is and Node::as, so the two must agree in each class.
class ArgumentList : public AbstractNode {
 public:
  // The class has no slot array of its own: the child list stays in the array behind `arguments`,
  // which therefore has to live as long as the node.
  ArgumentList(std::span<Node*> arguments, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ArgumentList; }
  // With no arguments the child pointer is null and the count 0, which gives an empty list;
  // front() and back() do not check for that.
  NodeList<Expr> getArguments() const { return runFrom<Expr>(0); }
};

class ParameterList : public AbstractNode {
 public:
  ParameterList(std::span<Node*> parameters, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ParameterList; }
  NodeList<Parameter> getParameters() const { return runFrom<Parameter>(0); }
};

// A nested class that derives from its enclosing class can only be defined once Parameter is
// complete, so Parameter merely declares it and the definition follows here.
class Parameter::TypedIdentifier : public Parameter {
 public:
  TypedIdentifier(Identifier* identifier, TypeAnnotation* typeAnnotation, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::TypedIdentifier; }
  const Identifier* getIdentifier() const;
  const TypeAnnotation* getTypeAnnotation() const;

 private:
  // Inline storage for the child list. Node keeps a pointer to this array and the children point
  // back at the node, so a node must stay at its address: a copy would still refer to the
  // original's slots.
  Node* slots_[2];
};

// The parameter written "_".
class Parameter::Underscore : public Parameter {
 public:
  explicit Underscore(Span span) : Parameter(NodeKind::Underscore, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::Underscore; }
};

// A string literal without interpolation, escapes decoded.
class StringConstant : public AbstractNode {
 public:
  // Keeps a view, not a copy, so the characters must outlive the node. Because escapes are already
  // decoded, the length need not match span().length; Node::text gives the source form.
  StringConstant(std::u16string_view string, Span span)
      : AbstractNode(NodeKind::StringConstant, span), string_(string) {}
  static bool classof(NodeKind k) { return k == NodeKind::StringConstant; }
  std::u16string_view getString() const { return string_; }

 private:
  std::u16string_view string_;
};

// One run of literal characters, escapes decoded (and, in a multi-line string, indentation
// removed and line breaks as line feeds).
class StringPart::StringChars : public StringPart {
 public:
  // The decoded characters are passed in ready-made, as cutting the span out of the source would
  // bring back the escapes and the indentation. The view's buffer must outlive the node.
  StringChars(std::u16string_view string, Span span)
      : StringPart(NodeKind::StringChars, span), string_(string) {}
  static bool classof(NodeKind k) { return k == NodeKind::StringChars; }
  std::u16string_view getString() const { return string_; }

 private:
  std::u16string_view string_;
};

// Wraps an embedded expression as a StringPart. An Expr is not a StringPart, so without this
// wrapper a string's child run could not be typed as NodeList<StringPart>.
class StringPart::StringInterpolation : public StringPart {
 public:
  StringInterpolation(Expr* expr, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::StringInterpolation; }
  const Expr* getExpr() const { return childAs<Expr>(0); }

 private:
  Node* slots_[1];
};

// ---- expressions ------------------------------------------------------------------------------

class Expr::AmendsExpr : public Expr {
 public:
  AmendsExpr(Expr* expr, ObjectBody* body, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::AmendsExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }
  // Defined out of line because the cast from Node needs the complete ObjectBody, which
  // member_nodes.h defines and this header does not include.
  const ObjectBody* getBody() const;

 private:
  Node* slots_[2];
};

// Both operands are Expr, so swapping slots 0 and 1 would still compile while reversing operators
// such as subtraction.
class Expr::BinaryOperatorExpr : public Expr {
 public:
  BinaryOperatorExpr(Expr* left, Expr* right, Operator op, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::BinaryOperatorExpr; }
  const Expr* getLeft() const { return childAs<Expr>(0); }
  const Expr* getRight() const { return childAs<Expr>(1); }
  Operator getOp() const { return op_; }

 private:
  Node* slots_[2];
  // Not a child, so node.cpp handles it by kind: operator==, hashCode and toString each have a
  // case that reads it through getOp().
  Operator op_;
};

// A leaf: the constructor adopts no children, so children() is empty and the value lives only in
// the field.
class Expr::BoolLiteralExpr : public Expr {
 public:
  BoolLiteralExpr(bool value, Span span) : Expr(NodeKind::BoolLiteralExpr, span), value_(value) {}
  static bool classof(NodeKind k) { return k == NodeKind::BoolLiteralExpr; }
  bool getValue() const { return value_; }

 private:
  bool value_;
};

// The number stays text; nothing is converted or range-checked here, so whoever reads getNumber()
// has to deal with precision and overflow.
class Expr::FloatLiteralExpr : public Expr {
 public:
  FloatLiteralExpr(std::u16string_view number, Span span)
      : Expr(NodeKind::FloatLiteralExpr, span), number_(number) {}
  static bool classof(NodeKind k) { return k == NodeKind::FloatLiteralExpr; }
  // The literal's source text as written.
  std::u16string_view getNumber() const { return number_; }

 private:
  std::u16string_view number_;
};

// Slot 0 holds the parameter list and slot 1 the body. The parameters are reached through the
// ParameterList node and are not direct children of the literal.
class Expr::FunctionLiteralExpr : public Expr {
 public:
  FunctionLiteralExpr(ParameterList* parameterList, Expr* expr, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::FunctionLiteralExpr; }
  const ParameterList* getParameterList() const { return childAs<ParameterList>(0); }
  const Expr* getExpr() const { return childAs<Expr>(1); }

 private:
  Node* slots_[2];
};

// Slots 0, 1 and 2 hold the condition, the "then" branch and the "else" branch. All three have the
// same static type, so the compiler will not notice a changed order.
class Expr::IfExpr : public Expr {
 public:
  IfExpr(Expr* cond, Expr* then, Expr* els, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::IfExpr; }
  const Expr* getCond() const { return childAs<Expr>(0); }
  const Expr* getThen() const { return childAs<Expr>(1); }
  const Expr* getEls() const { return childAs<Expr>(2); }

 private:
  Node* slots_[3];
};

// The import target is a StringConstant and not a string literal expression, which rules out
// interpolation in it.
class Expr::ImportExpr : public Expr {
 public:
  ImportExpr(StringConstant* importStr, bool isGlob, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ImportExpr; }
  const StringConstant* getImportStr() const { return childAs<StringConstant>(0); }
  bool isGlob() const { return isGlob_; }

 private:
  Node* slots_[1];
  bool isGlob_;
};

// Since the text is unconverted, a reader must drop separators and handle the radix itself: for
// 1_000 getNumber() gives five characters, including the "_".
class Expr::IntLiteralExpr : public Expr {
 public:
  IntLiteralExpr(std::u16string_view number, Span span)
      : Expr(NodeKind::IntLiteralExpr, span), number_(number) {}
  static bool classof(NodeKind k) { return k == NodeKind::IntLiteralExpr; }
  // The literal's source text as written (radix prefix and "_" separators kept).
  std::u16string_view getNumber() const { return number_; }

 private:
  std::u16string_view number_;
};

// Slot 1 is the value bound to the parameter and slot 2 the expression that follows. Both are
// Expr, so mixing them up compiles without complaint.
class Expr::LetExpr : public Expr {
 public:
  LetExpr(Parameter* parameter, Expr* bindingExpr, Expr* expr, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::LetExpr; }
  const Parameter* getParameter() const { return childAs<Parameter>(0); }
  const Expr* getBindingExpr() const { return childAs<Expr>(1); }
  const Expr* getExpr() const { return childAs<Expr>(2); }

 private:
  Node* slots_[3];
};

// Shares its one-slot layout with several other wrappers, such as NonNullExpr and UnaryMinusExpr;
// only the kind tells them apart, so test it before casting.
class Expr::LogicalNotExpr : public Expr {
 public:
  LogicalNotExpr(Expr* expr, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::LogicalNotExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }

 private:
  Node* slots_[1];
};

class Expr::ModuleExpr : public Expr {
 public:
  explicit ModuleExpr(Span span) : Expr(NodeKind::ModuleExpr, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::ModuleExpr; }
};

// The type comes first here, in slot 0, whereas TypeCastExpr and TypeCheckExpr keep theirs in slot
// 1. An empty slot is returned as null by the getter.
class Expr::NewExpr : public Expr {
 public:
  NewExpr(Type* type, ObjectBody* body, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::NewExpr; }
  const Type* getType() const { return childAs<Type>(0); }
  const ObjectBody* getBody() const;

 private:
  Node* slots_[2];
};

class Expr::NonNullExpr : public Expr {
 public:
  NonNullExpr(Expr* expr, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::NonNullExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }

 private:
  Node* slots_[1];
};

class Expr::NullLiteralExpr : public Expr {
 public:
  explicit NullLiteralExpr(Span span) : Expr(NodeKind::NullLiteralExpr, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::NullLiteralExpr; }
};

class Expr::OuterExpr : public Expr {
 public:
  explicit OuterExpr(Span span) : Expr(NodeKind::OuterExpr, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::OuterExpr; }
};

// Parentheses stay in the tree as a node of their own. Code that wants the inner expression has to
// unwrap it: in (a) + b the left operand is this node, and its getExpr() is a.
class Expr::ParenthesizedExpr : public Expr {
 public:
  ParenthesizedExpr(Expr* expr, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ParenthesizedExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }

 private:
  Node* slots_[1];
};

// The three slots are always present, so the argument list stays at index 2 even when it is empty.
class Expr::QualifiedAccessExpr : public Expr {
 public:
  QualifiedAccessExpr(Expr* expr, Identifier* identifier, bool isNullable, ArgumentList* argumentList,
                      Span span);
  static bool classof(NodeKind k) { return k == NodeKind::QualifiedAccessExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }
  const Identifier* getIdentifier() const;
  // Null means the node has no argument list at all, which is different from a list whose
  // getArguments() is empty.
  const ArgumentList* getArgumentList() const { return childAs<ArgumentList>(2); }
  bool isNullable() const { return isNullable_; }

 private:
  Node* slots_[3];
  bool isNullable_;
};

// The form of read is a field beside the single child, so two reads of different forms have the
// same child layout.
class Expr::ReadExpr : public Expr {
 public:
  ReadExpr(Expr* expr, ReadType readType, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ReadExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }
  ReadType getReadType() const { return readType_; }

 private:
  Node* slots_[1];
  ReadType readType_;
};

// Slot 0 is the expression being subscripted and slot 1 the subscript; both are plain Expr, so
// their order matters.
class Expr::SubscriptExpr : public Expr {
 public:
  SubscriptExpr(Expr* expr, Expr* arg, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::SubscriptExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }
  const Expr* getArg() const { return childAs<Expr>(1); }

 private:
  Node* slots_[2];
};

// There is no receiver slot, so the argument list sits at index 1 and not at 2 as in
// QualifiedAccessExpr.
class Expr::SuperAccessExpr : public Expr {
 public:
  SuperAccessExpr(Identifier* identifier, ArgumentList* argumentList, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::SuperAccessExpr; }
  const Identifier* getIdentifier() const;
  const ArgumentList* getArgumentList() const { return childAs<ArgumentList>(1); }

 private:
  Node* slots_[2];
};

// With the receiver implied, the subscript takes slot 0, where SubscriptExpr keeps its receiver.
class Expr::SuperSubscriptExpr : public Expr {
 public:
  SuperSubscriptExpr(Expr* arg, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::SuperSubscriptExpr; }
  const Expr* getArg() const { return childAs<Expr>(0); }

 private:
  Node* slots_[1];
};

class Expr::ThisExpr : public Expr {
 public:
  explicit ThisExpr(Span span) : Expr(NodeKind::ThisExpr, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::ThisExpr; }
};

class Expr::ThrowExpr : public Expr {
 public:
  ThrowExpr(Expr* expr, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ThrowExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }

 private:
  Node* slots_[1];
};

class Expr::TraceExpr : public Expr {
 public:
  TraceExpr(Expr* expr, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::TraceExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }

 private:
  Node* slots_[1];
};

// Has the same slots as TypeCheckExpr, expression then type. The kind is the only difference, so
// code that handles both must branch on it.
class Expr::TypeCastExpr : public Expr {
 public:
  TypeCastExpr(Expr* expr, Type* type, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::TypeCastExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }
  const Type* getType() const { return childAs<Type>(1); }

 private:
  Node* slots_[2];
};

class Expr::TypeCheckExpr : public Expr {
 public:
  TypeCheckExpr(Expr* expr, Type* type, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::TypeCheckExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }
  const Type* getType() const { return childAs<Type>(1); }

 private:
  Node* slots_[2];
};

class Expr::UnaryMinusExpr : public Expr {
 public:
  UnaryMinusExpr(Expr* expr, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::UnaryMinusExpr; }
  const Expr* getExpr() const { return childAs<Expr>(0); }

 private:
  Node* slots_[1];
};

// Laid out like SuperAccessExpr, with the argument list in slot 1 and null when there is none.
class Expr::UnqualifiedAccessExpr : public Expr {
 public:
  UnqualifiedAccessExpr(Identifier* identifier, ArgumentList* argumentList, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::UnqualifiedAccessExpr; }
  const Identifier* getIdentifier() const;
  const ArgumentList* getArgumentList() const { return childAs<ArgumentList>(1); }

 private:
  Node* slots_[2];
};

// Base of the two string-literal classes; the delimiter spans include any "#".
class Expr::StringLiteralExpr : public Expr {
 public:
  // The base has no NodeKind of its own, so it accepts the kinds of its subclasses. A further
  // string-literal class must be added here, or as<StringLiteralExpr>() returns null for it.
  static bool classof(NodeKind k) {
    return k == NodeKind::SingleLineStringLiteralExpr || k == NodeKind::MultiLineStringLiteralExpr;
  }
  // Every child is a part, in source order. Use is<> or as<> on an element to tell StringChars
  // from StringInterpolation.
  NodeList<StringPart> getParts() const { return runFrom<StringPart>(0); }
  Span getStartDelimiterSpan() const { return startDelimiterSpan_; }
  Span getEndDelimiterSpan() const { return endDelimiterSpan_; }

 protected:
  // Protected, with the kind supplied by the subclass, so that a literal is built only as one of
  // the concrete classes.
  StringLiteralExpr(NodeKind kind, std::span<Node*> parts, Span startDelimiterSpan,
                    Span endDelimiterSpan, Span span);

 private:
  // The delimiters are not nodes, so only these spans record where they stand; children() yields
  // the parts alone.
  Span startDelimiterSpan_;
  Span endDelimiterSpan_;
};

class Expr::SingleLineStringLiteralExpr : public Expr::StringLiteralExpr {
 public:
  SingleLineStringLiteralExpr(std::span<Node*> parts, Span startDelimiterSpan, Span endDelimiterSpan,
                              Span span)
      : StringLiteralExpr(NodeKind::SingleLineStringLiteralExpr, parts, startDelimiterSpan,
                          endDelimiterSpan, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::SingleLineStringLiteralExpr; }
};

// Adds no data to the base. Line breaks and indentation were dealt with in the StringChars text,
// so readers can treat its parts like those of a single-line literal.
class Expr::MultiLineStringLiteralExpr : public Expr::StringLiteralExpr {
 public:
  MultiLineStringLiteralExpr(std::span<Node*> parts, Span startDelimiterSpan, Span endDelimiterSpan,
                             Span span)
      : StringLiteralExpr(NodeKind::MultiLineStringLiteralExpr, parts, startDelimiterSpan,
                          endDelimiterSpan, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::MultiLineStringLiteralExpr; }
};

}  // namespace vyl::parser::syntax
