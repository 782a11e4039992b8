// The syntax-tree base: node kinds, Node (span, children, parent) and typed child views.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "parser/span.h"

namespace vyl::parser::syntax {

template <class R>
class ParserVisitor;

// One constant per concrete node class. The families are contiguous so that a family test is a
// range check.
enum class NodeKind : uint8_t {
  // directly under AbstractNode
  Annotation, ArgumentList, Class, ClassBody, ClassMethod, ClassProperty, DocComment,
  ExtendsOrAmendsClause, Identifier, ImportClause, Keyword, Modifier, Module, ModuleDecl,
  ObjectBody, ParameterList, QualifiedIdentifier, ReplInput, StringConstant, TypeAlias,
  TypeAnnotation, TypeArgumentList, TypeParameter, TypeParameterList,
  // Expr
  AmendsExpr, BinaryOperatorExpr, BoolLiteralExpr, FloatLiteralExpr, FunctionLiteralExpr, IfExpr,
  ImportExpr, IntLiteralExpr, LetExpr, LogicalNotExpr, ModuleExpr, NewExpr, NonNullExpr,
  NullLiteralExpr, OuterExpr, ParenthesizedExpr, QualifiedAccessExpr, ReadExpr, SubscriptExpr,
  SuperAccessExpr, SuperSubscriptExpr, ThisExpr, ThrowExpr, TraceExpr, TypeCastExpr,
  TypeCheckExpr, UnaryMinusExpr, UnqualifiedAccessExpr,
  SingleLineStringLiteralExpr, MultiLineStringLiteralExpr,  // Expr::StringLiteralExpr
  // Type
  ConstrainedType, DeclaredType, FunctionType, ModuleType, NothingType, NullableType,
  ParenthesizedType, StringConstantType, UnionType, UnknownType,
  // ObjectMember
  ForGenerator, MemberPredicate, ObjectElement, ObjectEntry, ObjectMethod, ObjectProperty,
  ObjectSpread, WhenGenerator,
  // Parameter
  TypedIdentifier, Underscore,
  // StringPart
  StringChars, StringInterpolation,
};

inline constexpr int kNodeKindCount = static_cast<int>(NodeKind::StringInterpolation) + 1;

// The class's unqualified name ("IfExpr", "ObjectProperty").
std::string_view nodeKindName(NodeKind kind);

class Node;

// A read-only view of a run of child slots, typed as the run's node class. Copies nothing.
template <class T>
class NodeList {
 public:
  class iterator {
   public:
    using value_type = const T*;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(const Node* const* p) : p_(p) {}
    const T* operator*() const { return static_cast<const T*>(*p_); }
    iterator& operator++() { ++p_; return *this; }
    iterator operator++(int) { auto old = *this; ++p_; return old; }
    bool operator==(const iterator& other) const { return p_ == other.p_; }
   private:
    const Node* const* p_ = nullptr;
  };

  NodeList() = default;
  NodeList(const Node* const* data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* operator[](size_t i) const { return static_cast<const T*>(data_[i]); }
  const T* front() const { return (*this)[0]; }
  const T* back() const { return (*this)[size_ - 1]; }
  iterator begin() const { return iterator(data_); }
  iterator end() const { return iterator(data_ + size_); }

 private:
  const Node* const* data_ = nullptr;
  size_t size_ = 0;
};

// Every syntax node: its kind, span, ordered child slots (a slot may be empty) and parent.
// Nodes live in the Arena of their SyntaxTree and never change once the tree is built.
class Node {
 public:
  NodeKind kind() const { return kind_; }

  // The source range of the whole construct.
  Span span() const { return span_; }

  // The source text the span covers; a DocComment gives its lines, each followed by a line feed.
  std::u16string text(std::u16string_view source) const;

  // The child slots in source order; an absent optional part is a null slot.
  std::span<const Node* const> children() const {
    return {const_cast<const Node* const*>(children_), childCount_};
  }
  const Node* parent() const { return parent_; }

  // Calls the visitor's operation for this node's class (defined in parser_visitor.h).
  template <class R>
  R accept(ParserVisitor<R>& visitor) const;

  // Structural equality: same class, equal spans, equal children, plus the value fields that
  // some classes compare (identifier texts, operators, flags).
  bool operator==(const Node& other) const;
  int32_t hashCode() const;
  // Diagnostic text form, e.g. "Keyword{span=Span[charIndex=4, length=5], children=[]}".
  std::string toString() const;

  template <class T>
  bool is() const { return T::classof(kind_); }
  template <class T>
  const T* as() const { return is<T>() ? static_cast<const T*>(this) : nullptr; }

 protected:
  Node(NodeKind kind, Span span) : span_(span), kind_(kind) {}

  // Takes over `slots` (arena or inline storage) as the child list and becomes the parent of
  // each non-empty slot.
  // Inline: every node of a tree runs it once, most for one to four slots.
  void adoptChildren(Node** slots, uint32_t count) {
    children_ = count == 0 ? nullptr : slots;
    childCount_ = count;
    for (uint32_t i = 0; i < count; ++i) {
      if (slots[i] != nullptr) slots[i]->parent_ = this;
    }
  }

  const Node* child(size_t index) const { return children_[index]; }
  template <class T>
  const T* childAs(size_t index) const { return static_cast<const T*>(children_[index]); }
  template <class T>
  NodeList<T> run(size_t from, size_t to) const {
    return NodeList<T>(const_cast<const Node* const*>(children_) + from, to - from);
  }
  template <class T>
  NodeList<T> runFrom(size_t from) const { return run<T>(from, childCount_); }
  size_t childCount() const { return childCount_; }

 private:
  bool baseEquals(const Node& other) const;
  int32_t baseHash() const;
  std::string baseString() const;
  std::string childrenString() const;

  Span span_;
  Node** children_ = nullptr;
  Node* parent_ = nullptr;
  uint32_t childCount_ = 0;
  NodeKind kind_;
};

// The one implementation of Node that every concrete node class derives from.
class AbstractNode : public Node {
 protected:
  using Node::Node;
};

// Thrown (as std::logic_error) when a node is built with an empty required slot; the parser
// never does this.
[[noreturn]] void missingRequiredChild(NodeKind kind, const char* slot);

template <class T>
T* requireChild(T* node, NodeKind kind, const char* slot) {
  if (node == nullptr) missingRequiredChild(kind, slot);
  return node;
}

}  // namespace vyl::parser::syntax
