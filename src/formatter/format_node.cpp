// Format node widths, equality, text forms and the arena that makes them.
#include "formatter/format_node.h"

#include <functional>

#include "parser/source_text.h"

namespace vyl::formatter {

// Measures and compares format nodes and builds them in an arena. Children exist before their
// parent, so the arena can add up fixed widths from the leaves upward, and the variable
// measurement runs just for nodes with a layout-dependent IfWrap below them. Equality, hashing and
// the text form walk the tree recursively by content, not by address.
int32_t FormatNode::variableWidth(const std::vector<bool>& wrapped, int32_t limit) const {
  switch (kind) {
    case FormatKind::Text:
      return static_cast<int32_t>(text.size());
    case FormatKind::Nodes: case FormatKind::Group: case FormatKind::Indent: {
      // Widths are never negative, so once past the limit the sum stays past it.
      int32_t sum = 0;
      for (const FormatNode* child : nodes) {
        // The child gets what is left of the limit: with limit 10 and a first child of 7, the
        // second is measured against 3.
        sum += child->width(wrapped, limit - sum);
        if (sum > limit) return sum;
      }
      return sum;
    }
    case FormatKind::IfWrap: {
      // Groups without an entry count as unbroken, since the layout grows the vector no further
      // than the ids it has marked.
      bool isWrapped = static_cast<size_t>(id) < wrapped.size() && wrapped[id];
      return (isWrapped ? ifWrap : ifNotWrap)->width(wrapped, limit);
    }
    case FormatKind::Space: case FormatKind::SpaceOrLine:
      return 1;
    case FormatKind::Line: case FormatKind::Empty:
      return 0;
    case FormatKind::ForceLine: case FormatKind::MultilineStringGroup:
      // A full line's width makes the enclosing group break once the column is past 0 or another
      // child has width.
      return kLineWidth;
  }
  return 0;
}

bool FormatNode::operator==(const FormatNode& other) const {
  if (kind != other.kind || id != other.id || text != other.text ||
      nodes.size() != other.nodes.size()) {
    return false;
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!(*nodes[i] == *other.nodes[i])) return false;
  }
  // Shared nodes match by address without a walk; two nulls are equal, while null and a node are
  // not.
  auto same = [](const FormatNode* a, const FormatNode* b) { return a == b || (a && b && *a == *b); };
  return same(ifWrap, other.ifWrap) && same(ifNotWrap, other.ifNotWrap);
}

// Hashes just fields that operator== compares, so fixedWidth stays out of both.
size_t FormatNode::hash() const {
  size_t h = static_cast<size_t>(kind) * 31 + static_cast<size_t>(id);
  h = h * 31 + std::hash<std::u16string_view>()(text);
  for (const FormatNode* child : nodes) h = h * 31 + child->hash();
  if (ifWrap) h = h * 31 + ifWrap->hash();
  if (ifNotWrap) h = h * 31 + ifNotWrap->hash();
  return h;
}

std::string FormatNode::toString() const {
  auto list = [this] {
    std::string out = "nodes=[";
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (i) out += ", ";
      out += nodes[i]->toString();
    }
    return out + "]";
  };
  switch (kind) {
    case FormatKind::Text: return "Text[text=" + parser::toUtf8(text) + "]";
    case FormatKind::Nodes: return "Nodes[" + list() + "]";
    case FormatKind::Group: return "Group[id=" + std::to_string(id) + ", " + list() + "]";
    case FormatKind::IfWrap:
      return "IfWrap[id=" + std::to_string(id) + ", ifWrap=" + ifWrap->toString() +
             ", ifNotWrap=" + ifNotWrap->toString() + "]";
    case FormatKind::Indent: return "Indent[" + list() + "]";
    case FormatKind::MultilineStringGroup:
      return "MultilineStringGroup[endQuoteCol=" + std::to_string(id) + ", " + list() + "]";
    case FormatKind::Line: return "Line[]";
    case FormatKind::SpaceOrLine: return "SpaceOrLine[]";
    case FormatKind::Space: return "Space[]";
    case FormatKind::ForceLine: return "ForceLine[]";
    case FormatKind::Empty: return "Empty[]";
  }
  return "";
}

// The nodes_ deque is declared before these pointers and is therefore constructed before add()
// fills it.
FormatArena::FormatArena()
    : line_(add(FormatKind::Line)), spaceOrLine_(add(FormatKind::SpaceOrLine)),
      space_(add(FormatKind::Space)), forceLine_(add(FormatKind::ForceLine)),
      empty_(add(FormatKind::Empty)) {}

FormatNode* FormatArena::add(FormatKind kind) {
  // Growing a deque at its end leaves existing elements in place, so pointers handed out earlier
  // stay valid.
  FormatNode& node = nodes_.emplace_back();
  node.kind = kind;
  switch (kind) {
    case FormatKind::Space: case FormatKind::SpaceOrLine: node.fixedWidth = 1; break;
    case FormatKind::Line: case FormatKind::Empty: node.fixedWidth = 0; break;
    case FormatKind::ForceLine: node.fixedWidth = kLineWidth; break;
    default: break;
  }
  return &node;
}

// Keeps a view, so the characters must outlive the node; ownedText is for text built on the fly.
const FormatNode* FormatArena::text(std::u16string_view text) {
  FormatNode* node = add(FormatKind::Text);
  node->text = text;
  node->fixedWidth = static_cast<int32_t>(text.size());
  return node;
}

const FormatNode* FormatArena::ownedText(std::u16string text) {
  // The string must reach its final place before the view is taken, because a short string may
  // hold its characters inside the object itself.
  return this->text(texts_.emplace_back(std::move(text)));
}

const FormatNode* FormatArena::ifWrap(int32_t id, const FormatNode* wrap, const FormatNode* notWrap) {
  FormatNode* node = add(FormatKind::IfWrap);
  node->id = id;
  node->ifWrap = wrap;
  node->ifNotWrap = notWrap;
  // Two branches of width 1 make the node 1 wide; widths 1 and 0 leave -1, and the choice is made
  // at layout time.
  if (wrap->fixedWidth >= 0 && wrap->fixedWidth == notWrap->fixedWidth) node->fixedWidth = wrap->fixedWidth;
  return node;
}

const FormatNode* FormatArena::withChildren(FormatKind kind, int32_t id, List children) {
  FormatNode* node = add(kind);
  node->id = id;
  // The copy is needed because the initializer-list overloads pass arrays that die with the call.
  node->nodes = lists_.copy(children);
  if (kind == FormatKind::MultilineStringGroup) {
    node->fixedWidth = kLineWidth;
    return node;
  }
  int32_t sum = 0;
  for (const FormatNode* child : node->nodes) {
    // One child of unknown width leaves the parent at -1 too, which carries the uncertainty up to
    // the root.
    if (child->fixedWidth < 0) return node;
    sum += child->fixedWidth;
  }
  node->fixedWidth = sum;
  return node;
}

}  // namespace vyl::formatter
