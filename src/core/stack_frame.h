// `StackFrame`: one source location of an error report.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vyl::core {

struct StackFrame {
  std::string moduleUri;
  std::optional<std::string> memberName;
  std::vector<std::string> sourceLines;  // the lines of the section, first line first
  int startLine = 0;                     // lines and columns count from 1
  int startColumn = 0;
  int endLine = 0;
  int endColumn = 0;

  bool operator==(const StackFrame&) const = default;
};

}  // namespace vyl::core
