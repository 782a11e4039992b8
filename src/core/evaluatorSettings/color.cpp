// Colour modes.
#include "core/evaluatorSettings/color.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace vyl::core::evaluatorSettings {

bool hasColor(Color color) {
  switch (color) {
    case Color::NEVER:
      return false;
    case Color::ALWAYS:
      return true;
    case Color::AUTO: {
      // The common convention: a terminal on both outputs (reports go to either), unless the
      // user asked for none (`NO_COLOR` set to anything) or the terminal cannot show it.
      const char* noColor = std::getenv("NO_COLOR");
      if (noColor && *noColor) return false;
      const char* term = std::getenv("TERM");
      if (term && std::string_view(term) == "dumb") return false;
      return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO);
    }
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
