// Format nodes: the layout tree between the builder and the generator, and their flat widths.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/generic_node.h"

namespace vyl::formatter {

enum class FormatKind : uint8_t {
  Text, Nodes, Group, IfWrap, Indent, MultilineStringGroup, Line, SpaceOrLine, Space, ForceLine,
  Empty,
};

// The line width that groups are measured against.
inline constexpr int32_t kLineWidth = 100;

struct FormatNode {
  FormatKind kind = FormatKind::Empty;
  // The group id of a Group or IfWrap; the closing delimiter's source column of a
  // MultilineStringGroup.
  int32_t id = 0;
  std::u16string_view text;                // Text
  std::span<const FormatNode* const> nodes;  // Nodes, Group, Indent, MultilineStringGroup
  const FormatNode* ifWrap = nullptr;      // IfWrap
  const FormatNode* ifNotWrap = nullptr;   // IfWrap

  // The width, known when the node is made unless an IfWrap below it depends on the layout.
  int32_t fixedWidth = -1;

  // Width when laid out on one line, with `wrapped[id]` telling which groups are known broken.
  // A group only asks whether it fits in what is left of the line, so the walk stops once the
  // width passes `limit` and returns some width above it: a group measured at every level of a
  // deep nesting would otherwise walk everything below it again. Without a limit, the whole width.
  int32_t width(const std::vector<bool>& wrapped,
                int32_t limit = std::numeric_limits<int32_t>::max()) const {
    return fixedWidth >= 0 ? fixedWidth : variableWidth(wrapped, limit);
  }
  int32_t variableWidth(const std::vector<bool>& wrapped, int32_t limit) const;

  bool operator==(const FormatNode& other) const;
  // Equal records hash alike.
  size_t hash() const;
  // "Group[id=0, nodes=[Text[text=a], Line[]]]", for diagnostics.
  std::string toString() const;
};

// Owns the format nodes and built texts of one formatting run; nothing moves once made.
class FormatArena {
 public:
  using List = std::span<const FormatNode* const>;
  using Init = std::initializer_list<const FormatNode*>;

  FormatArena();

  const FormatNode* text(std::u16string_view text);
  // A text whose characters the arena keeps.
  const FormatNode* ownedText(std::u16string text);
  const FormatNode* nodes(List children) { return withChildren(FormatKind::Nodes, 0, children); }
  const FormatNode* nodes(Init children) { return nodes(List(children.begin(), children.size())); }
  const FormatNode* group(int32_t id, List children) { return withChildren(FormatKind::Group, id, children); }
  const FormatNode* group(int32_t id, Init children) { return group(id, List(children.begin(), children.size())); }
  const FormatNode* ifWrap(int32_t id, const FormatNode* ifWrap, const FormatNode* ifNotWrap);
  const FormatNode* indent(List children) { return withChildren(FormatKind::Indent, 0, children); }
  const FormatNode* indent(Init children) { return indent(List(children.begin(), children.size())); }
  const FormatNode* multilineStringGroup(int32_t endQuoteCol, List children) {
    return withChildren(FormatKind::MultilineStringGroup, endQuoteCol, children);
  }
  const FormatNode* multilineStringGroup(int32_t endQuoteCol, Init children) {
    return multilineStringGroup(endQuoteCol, List(children.begin(), children.size()));
  }

  const FormatNode* line() const { return line_; }
  const FormatNode* spaceOrLine() const { return spaceOrLine_; }
  const FormatNode* space() const { return space_; }
  const FormatNode* forceLine() const { return forceLine_; }
  const FormatNode* empty() const { return empty_; }

 private:
  FormatNode* add(FormatKind kind);
  const FormatNode* withChildren(FormatKind kind, int32_t id, List children);

  std::deque<FormatNode> nodes_;
  PointerPool<const FormatNode> lists_;
  std::deque<std::u16string> texts_;
  const FormatNode* line_;
  const FormatNode* spaceOrLine_;
  const FormatNode* space_;
  const FormatNode* forceLine_;
  const FormatNode* empty_;
};

}  // namespace vyl::formatter
