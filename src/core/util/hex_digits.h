// Hexadecimal digits read and written: escapes in string literals and documents, and the
// percent-escapes of URIs and paths.
#pragma once

#include <string>

namespace vyl::core::util {

// The value of one hexadecimal digit of either case, or -1 for any other character.
constexpr int hexDigitValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Appends `b` as a percent-escape with upper-case digits ("%2F").
inline void appendPercentEscape(std::string& out, unsigned char b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[b >> 4];
  out += kDigits[b & 15];
}

// The name of a UTF-16 code unit in messages: "U+" and four upper-case digits ("U+D800").
inline std::string codeUnitName(char16_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'U', '+', kDigits[c >> 12], kDigits[(c >> 8) & 15], kDigits[(c >> 4) & 15], kDigits[c & 15]};
}

}  // namespace vyl::core::util
