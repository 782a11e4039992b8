// Helpers that String members share: the one-byte form of a text and the strict Base64 decoder.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::core::stdlib::base {

// One byte per code point: units up to U+00FF as themselves, anything else (a surrogate pair
// once, an unpaired surrogate once) as "?".
std::vector<uint8_t> latin1Of(std::u16string_view s);

// The trim set: the space, line and paragraph separators without the no-break spaces, plus
// U+0009..U+000D and U+001C..U+001F.
bool isTrimCharacter(char16_t c);
// The text without leading and trailing characters of the trim set.
std::u16string_view trimmed(std::u16string_view s);

// RFC 4648 Base64 without line breaks, tolerating a missing final "=", of the text's one-byte
// form (as `latin1Of` makes it); on failure, no value and the failure's text in `failure`.
std::optional<std::vector<uint8_t>> decodeBase64(std::u16string_view text, std::string& failure);
// Whether that decoding succeeds; it decodes nothing and allocates nothing.
bool isBase64Text(std::u16string_view text);

// Writes `piece` at `out` and returns the end: for results written straight into a string of
// known length.
inline char16_t* putUnits(char16_t* out, std::u16string_view piece) {
  if (!piece.empty()) std::memcpy(out, piece.data(), piece.size() * sizeof(char16_t));
  return out + piece.size();
}

}  // namespace vyl::core::stdlib::base
