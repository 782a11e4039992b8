// Module and declaration nodes: module, header, clauses, classes, properties, methods, type
// aliases, and the small nodes every declaration uses (doc comments, names, modifiers).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "parser/syntax/node_bases.h"

namespace vyl::parser::syntax {

// Consecutive "///" lines; its span runs from the first line to the last.
class DocComment : public AbstractNode {
 public:
  explicit DocComment(std::span<const Span> spans);
  static bool classof(NodeKind k) { return k == NodeKind::DocComment; }

  std::span<const Span> getSpans() const { return spans_; }
  Span span() const;
  // The comment's lines, each followed by a line feed.
  std::u16string text(std::u16string_view source) const;

 private:
  std::span<const Span> spans_;
};

// A name as written, backquotes included.
class Identifier : public AbstractNode {
 public:
  Identifier(std::u16string_view value, Span span) : AbstractNode(NodeKind::Identifier, span), value_(value) {}
  static bool classof(NodeKind k) { return k == NodeKind::Identifier; }

  std::u16string_view getValue() const { return value_; }
  // The name a (possibly backquoted) identifier text stands for; a view into `text`.
  static std::u16string_view removeBackticks(std::u16string_view text);

 private:
  std::u16string_view value_;
};

// A keyword whose text is what its span covers (`module`, `class`, `typealias`, `function`).
class Keyword : public AbstractNode {
 public:
  explicit Keyword(Span span) : AbstractNode(NodeKind::Keyword, span) {}
  static bool classof(NodeKind k) { return k == NodeKind::Keyword; }
};

class Modifier : public AbstractNode {
 public:
  enum class ModifierValue : uint8_t { EXTERNAL, ABSTRACT, OPEN, LOCAL, HIDDEN, FIXED, CONST };

  Modifier(ModifierValue value, Span span) : AbstractNode(NodeKind::Modifier, span), value_(value) {}
  static bool classof(NodeKind k) { return k == NodeKind::Modifier; }

  ModifierValue getValue() const { return value_; }
  static std::string_view valueName(ModifierValue value);

 private:
  ModifierValue value_;
};

// A dotted name; at least one part.
class QualifiedIdentifier : public AbstractNode {
 public:
  explicit QualifiedIdentifier(std::span<Node*> identifiers);
  static bool classof(NodeKind k) { return k == NodeKind::QualifiedIdentifier; }

  NodeList<Identifier> getIdentifiers() const { return runFrom<Identifier>(0); }
  // The dotted name without backquotes.
  std::u16string text() const;
  using Node::text;
};

class Annotation : public AbstractNode {
 public:
  Annotation(Type* type, ObjectBody* body, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::Annotation; }

  const Type* getType() const { return childAs<Type>(0); }
  const ObjectBody* getBody() const;

 private:
  Node* slots_[2];
};

class ImportClause : public AbstractNode {
 public:
  ImportClause(StringConstant* importStr, bool isGlob, Identifier* alias, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ImportClause; }

  const StringConstant* getImportStr() const;
  const Identifier* getAlias() const { return childAs<Identifier>(1); }
  bool isGlob() const { return isGlob_; }

 private:
  Node* slots_[2];
  bool isGlob_;
};

class ExtendsOrAmendsClause : public AbstractNode {
 public:
  enum class Type : uint8_t { EXTENDS, AMENDS };

  ExtendsOrAmendsClause(StringConstant* url, Type type, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ExtendsOrAmendsClause; }

  const StringConstant* getUrl() const;
  Type getType() const { return type_; }

 private:
  Node* slots_[1];
  Type type_;
};

// The module header: doc comment, annotations, modifiers, then `module` name and/or the clause.
class ModuleDecl : public AbstractNode {
 public:
  ModuleDecl(std::span<Node*> children, int32_t modifiersOffset, int32_t keywordOffset, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ModuleDecl; }

  const DocComment* getDocComment() const { return childAs<DocComment>(0); }
  NodeList<Annotation> getAnnotations() const { return run<Annotation>(1, modifiersOffset_); }
  NodeList<Modifier> getModifiers() const { return run<Modifier>(modifiersOffset_, keywordOffset_); }
  const QualifiedIdentifier* getName() const { return childAs<QualifiedIdentifier>(keywordOffset_ + 1); }
  const ExtendsOrAmendsClause* getExtendsOrAmendsDecl() const {
    return childAs<ExtendsOrAmendsClause>(keywordOffset_ + 2);
  }
  int32_t getModifiersOffset() const { return modifiersOffset_; }
  int32_t getKeywordOffset() const { return keywordOffset_; }
  // From the first modifier (else `module`, else the clause) to the clause, else the name.
  Span headerSpan() const;

 private:
  int32_t modifiersOffset_;
  int32_t keywordOffset_;
};

class ClassBody : public AbstractNode {
 public:
  ClassBody(std::span<Node*> members, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ClassBody; }

  std::vector<const ClassProperty*> getProperties() const;
  std::vector<const ClassMethod*> getMethods() const;
};

class Class : public AbstractNode {
 public:
  Class(std::span<Node*> children, int32_t modifiersOffset, int32_t keywordOffset, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::Class; }

  const DocComment* getDocComment() const { return childAs<DocComment>(0); }
  NodeList<Annotation> getAnnotations() const { return run<Annotation>(1, modifiersOffset_); }
  NodeList<Modifier> getModifiers() const { return run<Modifier>(modifiersOffset_, keywordOffset_); }
  const Identifier* getName() const { return childAs<Identifier>(keywordOffset_ + 1); }
  const TypeParameterList* getTypeParameterList() const;
  const Type* getSuperClass() const { return childAs<Type>(keywordOffset_ + 3); }
  const ClassBody* getBody() const { return childAs<ClassBody>(keywordOffset_ + 4); }
  int32_t getModifiersOffset() const { return modifiersOffset_; }
  int32_t getKeywordOffset() const { return keywordOffset_; }
  // From the first modifier (else `class`) to the supertype, else the type parameters, else the name.
  Span getHeaderSpan() const;

 private:
  int32_t modifiersOffset_;
  int32_t keywordOffset_;
};

class TypeAlias : public AbstractNode {
 public:
  TypeAlias(std::span<Node*> children, int32_t modifiersOffset, int32_t keywordOffset, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::TypeAlias; }

  const DocComment* getDocComment() const { return childAs<DocComment>(0); }
  NodeList<Annotation> getAnnotations() const { return run<Annotation>(1, modifiersOffset_); }
  NodeList<Modifier> getModifiers() const { return run<Modifier>(modifiersOffset_, keywordOffset_); }
  const Identifier* getName() const { return childAs<Identifier>(keywordOffset_ + 1); }
  const TypeParameterList* getTypeParameterList() const;
  const Type* getType() const { return childAs<Type>(keywordOffset_ + 3); }
  int32_t getModifiersOffset() const { return modifiersOffset_; }
  int32_t getKeywordOffset() const { return keywordOffset_; }
  // From the first modifier (else `typealias`) to the type parameters, else the name.
  Span getHeaderSpan() const;

 private:
  int32_t modifiersOffset_;
  int32_t keywordOffset_;
};

class ClassProperty : public AbstractNode {
 public:
  ClassProperty(std::span<Node*> children, int32_t modifiersOffset, int32_t nameOffset, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ClassProperty; }

  const DocComment* getDocComment() const { return childAs<DocComment>(0); }
  NodeList<Annotation> getAnnotations() const { return run<Annotation>(1, modifiersOffset_); }
  NodeList<Modifier> getModifiers() const { return run<Modifier>(modifiersOffset_, nameOffset_); }
  const Identifier* getName() const { return childAs<Identifier>(nameOffset_); }
  const TypeAnnotation* getTypeAnnotation() const;
  const Expr* getExpr() const { return childAs<Expr>(nameOffset_ + 2); }
  NodeList<ObjectBody> getBodyList() const { return runFrom<ObjectBody>(nameOffset_ + 3); }
  int32_t getModifiersOffset() const { return modifiersOffset_; }
  int32_t getNameOffset() const { return nameOffset_; }

 private:
  int32_t modifiersOffset_;
  int32_t nameOffset_;
};

class ClassMethod : public AbstractNode {
 public:
  ClassMethod(std::span<Node*> children, int32_t modifiersOffset, int32_t nameOffset, Span headerSpan,
              Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ClassMethod; }

  const DocComment* getDocComment() const { return childAs<DocComment>(0); }
  NodeList<Annotation> getAnnotations() const { return run<Annotation>(1, modifiersOffset_); }
  NodeList<Modifier> getModifiers() const { return run<Modifier>(modifiersOffset_, nameOffset_); }
  const Identifier* getName() const { return childAs<Identifier>(nameOffset_); }
  const TypeParameterList* getTypeParameterList() const;
  const ParameterList* getParameterList() const;
  const TypeAnnotation* getTypeAnnotation() const;
  const Expr* getExpr() const { return childAs<Expr>(nameOffset_ + 4); }
  int32_t getModifiersOffset() const { return modifiersOffset_; }
  int32_t getNameOffset() const { return nameOffset_; }
  // From the first modifier (else `function`) to the result type, else the parameter list.
  Span getHeaderSpan() const { return headerSpan_; }

 private:
  int32_t modifiersOffset_;
  int32_t nameOffset_;
  Span headerSpan_;
};

// Child 0 is the module declaration (possibly empty); the imports follow, then the members.
class Module : public AbstractNode {
 public:
  Module(std::span<Node*> children, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::Module; }

  const ModuleDecl* getDecl() const;
  std::vector<const ImportClause*> getImports() const;
  std::vector<const Class*> getClasses() const;
  std::vector<const TypeAlias*> getTypeAliases() const;
  std::vector<const ClassProperty*> getProperties() const;
  std::vector<const ClassMethod*> getMethods() const;
};

// The items of one REPL input: declarations, imports and expressions, in source order.
class ReplInput : public AbstractNode {
 public:
  ReplInput(std::span<Node*> items, Span span);
  static bool classof(NodeKind k) { return k == NodeKind::ReplInput; }
};

}  // namespace vyl::parser::syntax
