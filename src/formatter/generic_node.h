// The formatter's lossless syntax tree: spans, node types and the uniform node class.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::formatter {

// A source range in UTF-16 units, with one-based line and column positions; the end position is
// the one just after the last covered unit.
struct FullSpan {
  int32_t charIndex = 0;
  int32_t length = 0;
  int32_t lineBegin = 1;
  int32_t colBegin = 1;
  int32_t lineEnd = 1;
  int32_t colEnd = 1;

  bool operator==(const FullSpan&) const = default;
  int32_t hashCode() const;
  // "(1:1 - 1:4)"
  std::string toString() const;
};

enum class NodeKind : uint8_t { TYPE, EXPR, AFFIX, NONE };

enum class NodeType : uint8_t {
  TERMINAL, SHEBANG, LINE_COMMENT, BLOCK_COMMENT, SEMICOLON, MODULE, DOC_COMMENT,
  DOC_COMMENT_LINE, MODIFIER, MODIFIER_LIST, AMENDS_CLAUSE, EXTENDS_CLAUSE, MODULE_DECLARATION,
  MODULE_DEFINITION, ANNOTATION, IDENTIFIER, QUALIFIED_IDENTIFIER, IMPORT, IMPORT_ALIAS,
  IMPORT_LIST, TYPEALIAS, TYPEALIAS_HEADER, TYPEALIAS_BODY, CLASS, CLASS_HEADER,
  CLASS_HEADER_EXTENDS, CLASS_BODY, CLASS_BODY_ELEMENTS, CLASS_METHOD, CLASS_METHOD_HEADER,
  CLASS_METHOD_BODY, CLASS_PROPERTY, CLASS_PROPERTY_HEADER, CLASS_PROPERTY_HEADER_BEGIN,
  CLASS_PROPERTY_BODY, OBJECT_BODY, OBJECT_MEMBER_LIST, PARAMETER, TYPE_ANNOTATION,
  PARAMETER_LIST, PARAMETER_LIST_ELEMENTS, TYPE_PARAMETER_LIST, TYPE_PARAMETER_LIST_ELEMENTS,
  ARGUMENT_LIST, ARGUMENT_LIST_ELEMENTS, TYPE_ARGUMENT_LIST, TYPE_ARGUMENT_LIST_ELEMENTS,
  OBJECT_PARAMETER_LIST, TYPE_PARAMETER, STRING_CHARS, OPERATOR, STRING_NEWLINE,
  STRING_CONTINUATION, STRING_ESCAPE, OBJECT_ELEMENT, OBJECT_PROPERTY, OBJECT_PROPERTY_HEADER,
  OBJECT_PROPERTY_HEADER_BEGIN, OBJECT_PROPERTY_BODY, OBJECT_METHOD, MEMBER_PREDICATE,
  OBJECT_ENTRY, OBJECT_ENTRY_HEADER, OBJECT_SPREAD, WHEN_GENERATOR, WHEN_GENERATOR_HEADER,
  FOR_GENERATOR, FOR_GENERATOR_HEADER, FOR_GENERATOR_HEADER_DEFINITION,
  FOR_GENERATOR_HEADER_DEFINITION_HEADER, THIS_EXPR, OUTER_EXPR, MODULE_EXPR, NULL_EXPR,
  THROW_EXPR, TRACE_EXPR, IMPORT_EXPR, READ_EXPR, NEW_EXPR, NEW_HEADER, UNARY_MINUS_EXPR,
  LOGICAL_NOT_EXPR, FUNCTION_LITERAL_EXPR, FUNCTION_LITERAL_BODY, PARENTHESIZED_EXPR,
  PARENTHESIZED_EXPR_ELEMENTS, SUPER_SUBSCRIPT_EXPR, SUPER_ACCESS_EXPR, SUBSCRIPT_EXPR,
  QUALIFIED_ACCESS_EXPR, IF_EXPR, IF_HEADER, IF_CONDITION, IF_CONDITION_EXPR, IF_THEN_EXPR,
  IF_ELSE_EXPR, LET_EXPR, LET_PARAMETER_DEFINITION, LET_PARAMETER, BOOL_LITERAL_EXPR,
  INT_LITERAL_EXPR, FLOAT_LITERAL_EXPR, SINGLE_LINE_STRING_LITERAL_EXPR,
  MULTI_LINE_STRING_LITERAL_EXPR, UNQUALIFIED_ACCESS_EXPR, NON_NULL_EXPR, AMENDS_EXPR,
  BINARY_OP_EXPR, UNKNOWN_TYPE, NOTHING_TYPE, MODULE_TYPE, UNION_TYPE, FUNCTION_TYPE,
  FUNCTION_TYPE_PARAMETERS, PARENTHESIZED_TYPE, PARENTHESIZED_TYPE_ELEMENTS, DECLARED_TYPE,
  NULLABLE_TYPE, STRING_CONSTANT_TYPE, CONSTRAINED_TYPE, CONSTRAINED_TYPE_CONSTRAINT,
  CONSTRAINED_TYPE_ELEMENTS,
};

inline constexpr int kNodeTypeCount = 122;

NodeKind nodeKind(NodeType type);
std::string_view nodeTypeName(NodeType type);

class Node {
 public:
  // A leaf.
  Node(NodeType type, FullSpan span) : type_(type), span_(span) {}
  // A node covering its children, whose storage must outlive it; an empty list is an internal
  // error.
  Node(NodeType type, std::span<const Node* const> children);

  NodeType type() const { return type_; }
  NodeKind kind() const { return nodeKind(type_); }
  const FullSpan& span() const { return span_; }
  std::span<const Node* const> children() const { return children_; }

  // The source units under the span; `source` must be the text the tree was parsed from. The
  // view is cut once and kept.
  std::u16string_view text(std::u16string_view source) const;

  // The first direct child of that type, or null.
  const Node* findChildByType(NodeType type) const;

  bool operator==(const Node& other) const;
  int32_t hashCode() const;
  std::string toString() const;

 private:
  NodeType type_;
  FullSpan span_;
  std::span<const Node* const> children_;
  mutable const char16_t* textData_ = nullptr;
};

// Copies pointer lists into large blocks that live as long as the pool, so that a tree's many
// short child lists cost no allocation each.
template <class T>
class PointerPool {
 public:
  std::span<T* const> copy(std::span<T* const> items) {
    if (items.empty()) return {};
    if (free_ < items.size()) {
      size_t size = std::max<size_t>(kBlock, items.size());
      blocks_.push_back(std::make_unique<T*[]>(size));
      next_ = blocks_.back().get();
      free_ = size;
    }
    T** start = next_;
    std::copy(items.begin(), items.end(), start);
    next_ += items.size();
    free_ -= items.size();
    return std::span<T* const>(start, items.size());
  }

 private:
  static constexpr size_t kBlock = 4096;
  std::vector<std::unique_ptr<T*[]>> blocks_;
  T** next_ = nullptr;
  size_t free_ = 0;
};

// Owns the nodes of one parse and their child lists; nodes never move once made.
class NodeArena {
 public:
  Node* leaf(NodeType type, FullSpan span) { return &nodes_.emplace_back(type, span); }
  Node* make(NodeType type, std::span<const Node* const> children) {
    return &nodes_.emplace_back(type, lists_.copy(children));
  }
  // How many nodes it holds, those of abandoned lookaheads included.
  size_t size() const { return nodes_.size(); }

 private:
  std::deque<Node> nodes_;
  PointerPool<const Node> lists_;
};

}  // namespace vyl::formatter
