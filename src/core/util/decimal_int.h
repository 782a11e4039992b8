// `parseDecimalInt`: an Int written as an optional sign and decimal digits of any script.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vyl::core::util {

// An optional "+" or "-" and one or more Unicode decimal digits (UTF-16 units), nothing else;
// none when the text has another form or the value does not fit in 64 bits.
std::optional<int64_t> parseDecimalInt(std::u16string_view s);

}  // namespace vyl::core::util
