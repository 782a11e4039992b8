// Spans, node-type names and kinds, and the generic node's operations.
#include "formatter/generic_node.h"

#include <stdexcept>

namespace vyl::formatter {

namespace {

// Gives syntax tree nodes their names, kinds, spans, comparison and hashes. The name table is
// indexed by the numeric value of NodeType, so its order must follow the enum exactly; a missing
// entry would shift the later names. A parent is built after its children and derives its span
// from the first and last of them, which therefore have to be in source order. Comparison, hashing
// and the text form recurse through the children, while source text is fetched separately, since a
// node stores positions and not characters.
constexpr std::string_view kTypeNames[kNodeTypeCount] = {
    "TERMINAL", "SHEBANG", "LINE_COMMENT", "BLOCK_COMMENT", "SEMICOLON", "MODULE", "DOC_COMMENT",
    "DOC_COMMENT_LINE", "MODIFIER", "MODIFIER_LIST", "AMENDS_CLAUSE", "EXTENDS_CLAUSE",
    "MODULE_DECLARATION", "MODULE_DEFINITION", "ANNOTATION", "IDENTIFIER",
    "QUALIFIED_IDENTIFIER", "IMPORT", "IMPORT_ALIAS", "IMPORT_LIST", "TYPEALIAS",
    "TYPEALIAS_HEADER", "TYPEALIAS_BODY", "CLASS", "CLASS_HEADER", "CLASS_HEADER_EXTENDS",
    "CLASS_BODY", "CLASS_BODY_ELEMENTS", "CLASS_METHOD", "CLASS_METHOD_HEADER",
    "CLASS_METHOD_BODY", "CLASS_PROPERTY", "CLASS_PROPERTY_HEADER", "CLASS_PROPERTY_HEADER_BEGIN",
    "CLASS_PROPERTY_BODY", "OBJECT_BODY", "OBJECT_MEMBER_LIST", "PARAMETER", "TYPE_ANNOTATION",
    "PARAMETER_LIST", "PARAMETER_LIST_ELEMENTS", "TYPE_PARAMETER_LIST",
    "TYPE_PARAMETER_LIST_ELEMENTS", "ARGUMENT_LIST", "ARGUMENT_LIST_ELEMENTS",
    "TYPE_ARGUMENT_LIST", "TYPE_ARGUMENT_LIST_ELEMENTS", "OBJECT_PARAMETER_LIST",
    "TYPE_PARAMETER", "STRING_CHARS", "OPERATOR", "STRING_NEWLINE", "STRING_CONTINUATION",
    "STRING_ESCAPE", "OBJECT_ELEMENT", "OBJECT_PROPERTY", "OBJECT_PROPERTY_HEADER",
    "OBJECT_PROPERTY_HEADER_BEGIN", "OBJECT_PROPERTY_BODY", "OBJECT_METHOD", "MEMBER_PREDICATE",
    "OBJECT_ENTRY", "OBJECT_ENTRY_HEADER", "OBJECT_SPREAD", "WHEN_GENERATOR",
    "WHEN_GENERATOR_HEADER", "FOR_GENERATOR", "FOR_GENERATOR_HEADER",
    "FOR_GENERATOR_HEADER_DEFINITION", "FOR_GENERATOR_HEADER_DEFINITION_HEADER", "THIS_EXPR",
    "OUTER_EXPR", "MODULE_EXPR", "NULL_EXPR", "THROW_EXPR", "TRACE_EXPR", "IMPORT_EXPR",
    "READ_EXPR", "NEW_EXPR", "NEW_HEADER", "UNARY_MINUS_EXPR", "LOGICAL_NOT_EXPR",
    "FUNCTION_LITERAL_EXPR", "FUNCTION_LITERAL_BODY", "PARENTHESIZED_EXPR",
    "PARENTHESIZED_EXPR_ELEMENTS", "SUPER_SUBSCRIPT_EXPR", "SUPER_ACCESS_EXPR", "SUBSCRIPT_EXPR",
    "QUALIFIED_ACCESS_EXPR", "IF_EXPR", "IF_HEADER", "IF_CONDITION", "IF_CONDITION_EXPR",
    "IF_THEN_EXPR", "IF_ELSE_EXPR", "LET_EXPR", "LET_PARAMETER_DEFINITION", "LET_PARAMETER",
    "BOOL_LITERAL_EXPR", "INT_LITERAL_EXPR", "FLOAT_LITERAL_EXPR",
    "SINGLE_LINE_STRING_LITERAL_EXPR", "MULTI_LINE_STRING_LITERAL_EXPR", "UNQUALIFIED_ACCESS_EXPR",
    "NON_NULL_EXPR", "AMENDS_EXPR", "BINARY_OP_EXPR", "UNKNOWN_TYPE", "NOTHING_TYPE",
    "MODULE_TYPE", "UNION_TYPE", "FUNCTION_TYPE", "FUNCTION_TYPE_PARAMETERS",
    "PARENTHESIZED_TYPE", "PARENTHESIZED_TYPE_ELEMENTS", "DECLARED_TYPE", "NULLABLE_TYPE",
    "STRING_CONSTANT_TYPE", "CONSTRAINED_TYPE", "CONSTRAINED_TYPE_CONSTRAINT",
    "CONSTRAINED_TYPE_ELEMENTS",
};

}  // namespace

// The default branch catches what is not listed, including helper nodes such as
// FUNCTION_TYPE_PARAMETERS and IF_CONDITION_EXPR whose names resemble types or expressions. A new
// expression or type must be added here, or it silently becomes NONE.
NodeKind nodeKind(NodeType type) {
  switch (type) {
    case NodeType::LINE_COMMENT: case NodeType::BLOCK_COMMENT: case NodeType::SEMICOLON:
      return NodeKind::AFFIX;
    case NodeType::THIS_EXPR: case NodeType::OUTER_EXPR: case NodeType::MODULE_EXPR:
    case NodeType::NULL_EXPR: case NodeType::THROW_EXPR: case NodeType::TRACE_EXPR:
    case NodeType::IMPORT_EXPR: case NodeType::READ_EXPR: case NodeType::NEW_EXPR:
    case NodeType::UNARY_MINUS_EXPR: case NodeType::LOGICAL_NOT_EXPR:
    case NodeType::FUNCTION_LITERAL_EXPR: case NodeType::PARENTHESIZED_EXPR:
    case NodeType::SUPER_SUBSCRIPT_EXPR: case NodeType::SUPER_ACCESS_EXPR:
    case NodeType::SUBSCRIPT_EXPR: case NodeType::QUALIFIED_ACCESS_EXPR: case NodeType::IF_EXPR:
    case NodeType::LET_EXPR: case NodeType::BOOL_LITERAL_EXPR: case NodeType::INT_LITERAL_EXPR:
    case NodeType::FLOAT_LITERAL_EXPR: case NodeType::SINGLE_LINE_STRING_LITERAL_EXPR:
    case NodeType::MULTI_LINE_STRING_LITERAL_EXPR: case NodeType::UNQUALIFIED_ACCESS_EXPR:
    case NodeType::NON_NULL_EXPR: case NodeType::AMENDS_EXPR: case NodeType::BINARY_OP_EXPR:
      return NodeKind::EXPR;
    case NodeType::UNKNOWN_TYPE: case NodeType::NOTHING_TYPE: case NodeType::MODULE_TYPE:
    case NodeType::UNION_TYPE: case NodeType::FUNCTION_TYPE: case NodeType::PARENTHESIZED_TYPE:
    case NodeType::DECLARED_TYPE: case NodeType::NULLABLE_TYPE:
    case NodeType::STRING_CONSTANT_TYPE: case NodeType::CONSTRAINED_TYPE:
      return NodeKind::TYPE;
    default:
      return NodeKind::NONE;
  }
}

// The index is not range-checked, so the value has to be a real enumerator below kNodeTypeCount.
std::string_view nodeTypeName(NodeType type) { return kTypeNames[static_cast<int>(type)]; }

int32_t FullSpan::hashCode() const {
  uint32_t h = 0;
  for (int32_t field : {charIndex, length, lineBegin, colBegin, lineEnd, colEnd}) {
    // Unsigned arithmetic wraps on overflow, where signed overflow would be undefined. A default
    // span, with fields 0, 0, 1, 1, 1, 1, goes through 0, 0, 1, 32, 993 and ends at 30784.
    h = 31u * h + static_cast<uint32_t>(field);
  }
  return static_cast<int32_t>(h);
}

std::string FullSpan::toString() const {
  return "(" + std::to_string(lineBegin) + ":" + std::to_string(colBegin) + " - " +
         std::to_string(lineEnd) + ":" + std::to_string(colEnd) + ")";
}

// Keeps a view of the child list rather than a copy; NodeArena::make first copies the list into
// its pool for that reason.
Node::Node(NodeType type, std::span<const Node* const> children) : type_(type), children_(children) {
  // Has to come before front() and back(), which are undefined on an empty span.
  if (children_.empty()) throw std::logic_error("No children or span given for node");
  const FullSpan& first = children_.front()->span_;
  const FullSpan& last = children_.back()->span_;
  // A first child at index 10 and a last one at 20 with length 5 give length 20 + 5 - 10 = 15.
  // Anything between the children, such as whitespace, is thereby covered.
  span_ = FullSpan{first.charIndex, last.charIndex + last.length - first.charIndex,
                   first.lineBegin, first.colBegin, last.lineEnd, last.colEnd};
}

std::u16string_view Node::text(std::u16string_view source) const {
  // The first call fixes the pointer, and later calls ignore their argument. That source buffer
  // must therefore stay alive and unmoved for as long as the node is asked for text.
  if (!textData_) textData_ = source.data() + span_.charIndex;
  return std::u16string_view(textData_, static_cast<size_t>(span_.length));
}

// Looks one level down and does not search grandchildren; with several matches the earliest in the
// list wins.
const Node* Node::findChildByType(NodeType type) const {
  for (const Node* child : children_) {
    if (child->type_ == type) return child;
  }
  return nullptr;
}

// Positions count, so the same code at another place is unequal. Characters do not: two
// identifiers of equal length at the same position in different sources compare equal.
bool Node::operator==(const Node& other) const {
  if (type_ != other.type_ || !(span_ == other.span_) || children_.size() != other.children_.size()) {
    return false;
  }
  for (size_t i = 0; i < children_.size(); ++i) {
    if (!(*children_[i] == *other.children_[i])) return false;
  }
  return true;
}

// Combines the same parts that operator== compares, so equal trees hash alike. Nothing is cached,
// and each call walks the whole subtree.
int32_t Node::hashCode() const {
  // Starting from 1 gives a leaf a children hash of 1. A TERMINAL leaf with a default span then
  // goes through 32 and 31776 to 985056.
  uint32_t childrenHash = 1;
  for (const Node* child : children_) childrenHash = 31u * childrenHash + static_cast<uint32_t>(child->hashCode());
  uint32_t h = 1;
  h = 31u * h + childrenHash;
  h = 31u * h + static_cast<uint32_t>(span_.hashCode());
  h = 31u * h + static_cast<uint32_t>(type_);
  return static_cast<int32_t>(h);
}

// A leaf reads like "Node{type='TERMINAL', span=(1:1 - 1:4), children=[]}"; nested nodes appear in
// full inside the brackets.
std::string Node::toString() const {
  std::string out = "Node{type='" + std::string(nodeTypeName(type_)) + "', span=" + span_.toString() +
                    ", children=[";
  for (size_t i = 0; i < children_.size(); ++i) {
    if (i) out += ", ";
    out += children_[i]->toString();
  }
  return out + "]}";
}

}  // namespace vyl::formatter
