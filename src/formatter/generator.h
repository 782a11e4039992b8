// The layout generator: lays a format node tree out as text in one left-to-right pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/format_node.h"

namespace vyl::formatter {

class Generator {
 public:
  enum class Wrap : uint8_t { ENABLED, DETECT };

  explicit Generator(std::u16string& output) : output_(output) {}

  void node(const FormatNode* node, Wrap wrap);

  int32_t column() const { return column_; }

 private:
  void text(std::u16string_view s);
  void newline(bool indentNext);
  void multilineString(const FormatNode& group);

  std::u16string& output_;
  std::vector<bool> wrappedGroups_;
  int32_t indent_ = 0;
  int32_t column_ = 0;
  bool indentPending_ = false;
};

}  // namespace vyl::formatter
