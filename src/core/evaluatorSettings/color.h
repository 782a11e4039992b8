// `Color`: whether messages use ANSI colour (never, always, or when a console is attached).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vyl::core::evaluatorSettings {

enum class Color : uint8_t { NEVER, AUTO, ALWAYS };

// `AUTO` is coloured only when standard output and standard error are both terminals, `NO_COLOR`
// is unset or empty, and `TERM` is not "dumb".
bool hasColor(Color color);
const char* toString(Color color);
// "never", "auto", "always" (any case); none for other words.
std::optional<Color> parseColor(const std::string& text);

}  // namespace vyl::core::evaluatorSettings
