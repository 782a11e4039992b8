// Text to Float: the language's Float literals and the grammar of `String.toFloat`.
#pragma once

#include <optional>
#include <string_view>

namespace vyl::core::util {

// A Float literal's text with its underscores removed and an optional leading "-":
// digits, an optional fraction and an optional exponent ("1.5", ".5", "1e-3", "-2.0E10").
// The value is the nearest double, ties to even; out-of-range magnitudes give an infinity or
// a zero. Empty when the text is not of that form.
std::optional<double> parseFloatLiteral(std::string_view text);
std::optional<double> parseFloatLiteral(std::u16string_view text);

// `String.toFloat` after its underscore removal: blanks U+0000..U+0020 around the number,
// an optional sign, then "NaN", "Infinity", a decimal form or a hexadecimal form with a
// binary exponent ("0x1.8p1"), each number with an optional suffix f, F, d or D.
// Empty when the text is not a number.
std::optional<double> parseFloat(std::string_view text);
std::optional<double> parseFloat(std::u16string_view text);

}  // namespace vyl::core::util
