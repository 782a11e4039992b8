// Colour modes.
#include "core/evaluatorSettings/color.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace vyl::core::evaluatorSettings {

bool hasColor(Color color) {
  switch (color) {
    case Color::NEVER:
      return false;
    case Color::ALWAYS:
      return true;
    case Color::AUTO:
      return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  }
  return false;
}

const char* toString(Color color) {
  switch (color) {
    case Color::NEVER:
      return "NEVER";
    case Color::AUTO:
      return "AUTO";
    case Color::ALWAYS:
      return "ALWAYS";
  }
  return "?";
}

std::optional<Color> parseColor(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "never") return Color::NEVER;
  if (lower == "auto") return Color::AUTO;
  if (lower == "always") return Color::ALWAYS;
  return std::nullopt;
}

}  // namespace vyl::core::evaluatorSettings
