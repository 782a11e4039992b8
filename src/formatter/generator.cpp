// Fits-or-breaks layout of format nodes at the fixed line width, with two-space indentation.
#include "formatter/generator.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace vyl::formatter {

namespace {

// Writes a format tree from left to right, tracking the column to decide whether each group fits
// on the line. A broken group is recorded by id, and IfWrap nodes look that id up, so a group must
// be visited before an IfWrap that depends on it. Indentation is held back after a line break
// until text arrives.
bool isBlank(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
  });
}

}  // namespace

void Generator::text(std::u16string_view s) {
  // Writing the indentation this late keeps empty lines free of trailing spaces. The column is not
  // advanced for it, since newline() has already counted it.
  if (indentPending_) {
    for (int32_t i = 0; i < indent_; ++i) output_ += u"  ";
    indentPending_ = false;
  }
  column_ += static_cast<int32_t>(s.size());
  output_ += s;
}

void Generator::newline(bool indentNext) {
  column_ = 2 * indent_;
  output_ += u'\n';
  indentPending_ = indentNext;
}

// ENABLED means the surrounding group is broken: Line and SpaceOrLine then break the line, while
// under DETECT they give nothing and one space. A Group decides afresh for its own children.
void Generator::node(const FormatNode* n, Wrap wrap) {
  if (!n) return;
  switch (n->kind) {
    case FormatKind::Empty:
      return;
    case FormatKind::Text:
      text(n->text);
      return;
    case FormatKind::Space:
      text(u" ");
      return;
    case FormatKind::ForceLine:
      newline(true);
      return;
    case FormatKind::Line:
      if (wrap == Wrap::ENABLED) newline(true);
      return;
    case FormatKind::SpaceOrLine:
      if (wrap == Wrap::ENABLED) {
        newline(true);
      } else {
        text(u" ");
      }
      return;
    case FormatKind::Nodes:
      for (const FormatNode* child : n->nodes) node(child, wrap);
      return;
    case FormatKind::Group: {
      // Only whether the group fits in the rest of the line matters: the measure stops there.
      int32_t room = kLineWidth - column_;
      int32_t sum = 0;
      for (const FormatNode* child : n->nodes) {
        sum += child->width(wrappedGroups_, room - sum);
        if (sum > room) break;
      }
      // At column 60 the room is 40, so children of 30 and 10 fit and 30 and 11 break. Past column
      // 100 the room is negative and even an empty group breaks.
      if (sum <= room) {
        for (const FormatNode* child : n->nodes) node(child, Wrap::DETECT);
      } else {
        if (static_cast<size_t>(n->id) >= wrappedGroups_.size()) wrappedGroups_.resize(n->id + 1);
        // Marked before the children are written, so an IfWrap inside this same group already
        // takes its wrapped branch. Marks are never cleared.
        wrappedGroups_[n->id] = true;
        for (const FormatNode* child : n->nodes) node(child, Wrap::ENABLED);
      }
      return;
    }
    case FormatKind::IfWrap: {
      bool wrapped = static_cast<size_t>(n->id) < wrappedGroups_.size() && wrappedGroups_[n->id];
      if (wrapped) {
        node(n->ifWrap, Wrap::ENABLED);
      } else {
        node(n->ifNotWrap, wrap);
      }
      return;
    }
    case FormatKind::Indent:
      if (wrap == Wrap::ENABLED && !n->nodes.empty()) {
        // Indentation still pending from an earlier break will be written with the raised indent_,
        // so the column moves by the same two spaces.
        column_ += 2;
        ++indent_;
        for (const FormatNode* child : n->nodes) node(child, wrap);
        --indent_;
      } else {
        for (const FormatNode* child : n->nodes) node(child, wrap);
      }
      return;
    case FormatKind::MultilineStringGroup:
      multilineString(*n);
      return;
  }
}

void Generator::multilineString(const FormatNode& group) {
  const auto& nodes = group.nodes;
  int32_t newOffset = 2 * indent_;
  size_t closingIndent = 0;
  if (nodes.size() >= 2 && nodes[nodes.size() - 2]->kind == FormatKind::Text) {
    closingIndent = nodes[nodes.size() - 2]->text.size();
  }
  // The id is a one-based column: 5 means 4 units of old indentation. The clamp keeps 0 from
  // turning into a huge unsigned value.
  size_t oldOffset = static_cast<size_t>(std::max(group.id - 1, 0));
  for (size_t i = 0; i < nodes.size(); ++i) {
    const FormatNode* n = nodes[i];
    if (n->kind == FormatKind::ForceLine) {
      // String lines bring their own leading spaces below, so pending indentation would be added
      // twice.
      newline(false);
    } else if (n->kind == FormatKind::Text && i > 0 && nodes[i - 1]->kind == FormatKind::ForceLine) {
      std::u16string_view line = n->text;
      bool nextIsLine = i + 1 < nodes.size() && nodes[i + 1]->kind == FormatKind::ForceLine;
      // A line holding exactly the closing indentation is written as an empty line. Longer blank
      // lines keep their extra spaces, which are string content.
      if (isBlank(line) && line.size() == closingIndent && nextIsLine) continue;
      // The parser guarantees every line starts with the closing indentation; the guard cuts
      // nothing but that leading blank space, so no character of the string is ever lost.
      size_t cut = 0;
      while (cut < oldOffset && cut < line.size() && u_isWhitespace(line[cut])) ++cut;
      // With old offset 4 and new offset 2, a line starting with 6 spaces loses 4 and gains 2,
      // keeping its 2 extra spaces.
      std::u16string moved(static_cast<size_t>(newOffset), u' ');
      moved += line.substr(cut);
      text(moved);
    } else {
      node(n, Wrap::DETECT);
    }
  }
}

}  // namespace vyl::formatter
