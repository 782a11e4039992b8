// Parsing an Int from decimal digits of any script.
#include "core/util/decimal_int.h"

#include <unicode/uchar.h>

#include <limits>

namespace vyl::core::util {

std::optional<int64_t> parseDecimalInt(std::u16string_view s) {
  size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == u'+' || s[0] == u'-')) {
    negative = s[0] == u'-';
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  // Accumulated as a negative number, so that the smallest Int parses.
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    char16_t c = s[i];
    if (u_charType(c) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
    int32_t digit = u_charDigitValue(c);
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

}  // namespace vyl::core::util
