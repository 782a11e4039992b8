// Format nodes: the layout tree between the builder and the generator, and their flat widths.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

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
  std::vector<const FormatNode*> nodes;    // Nodes, Group, Indent, MultilineStringGroup
  const FormatNode* ifWrap = nullptr;      // IfWrap
  const FormatNode* ifNotWrap = nullptr;   // IfWrap

  // Width when laid out on one line, with `wrapped[id]` telling which groups are known broken.
  int32_t width(const std::vector<bool>& wrapped) const;

  bool operator==(const FormatNode& other) const;
  // "Group[id=0, nodes=[Text[text=a], Line[]]]", for diagnostics.
  std::string toString() const;
};

// Owns the format nodes and built texts of one formatting run; nothing moves once made.
class FormatArena {
 public:
  FormatArena();

  const FormatNode* text(std::u16string_view text);
  // A text whose characters the arena keeps.
  const FormatNode* ownedText(std::u16string text);
  const FormatNode* nodes(std::vector<const FormatNode*> children);
  const FormatNode* group(int32_t id, std::vector<const FormatNode*> children);
  const FormatNode* ifWrap(int32_t id, const FormatNode* ifWrap, const FormatNode* ifNotWrap);
  const FormatNode* indent(std::vector<const FormatNode*> children);
  const FormatNode* multilineStringGroup(int32_t endQuoteCol, std::vector<const FormatNode*> children);

  const FormatNode* line() const { return line_; }
  const FormatNode* spaceOrLine() const { return spaceOrLine_; }
  const FormatNode* space() const { return space_; }
  const FormatNode* forceLine() const { return forceLine_; }
  const FormatNode* empty() const { return empty_; }

 private:
  FormatNode* add(FormatKind kind);

  std::deque<FormatNode> nodes_;
  std::deque<std::u16string> texts_;
  const FormatNode* line_;
  const FormatNode* spaceOrLine_;
  const FormatNode* space_;
  const FormatNode* forceLine_;
  const FormatNode* empty_;
};

}  // namespace vyl::formatter
