// The one-byte form of a text and the strict Base64 decoder of the String members.
#include "core/stdlib/base/string_support.h"

#include <cstdio>

#include "core/stdlib/base/code_points.h"

namespace vyl::core::stdlib::base {

std::vector<uint8_t> latin1Of(std::u16string_view s) {
  std::vector<uint8_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i += static_cast<size_t>(code_points::widthAt(s, i))) {
    out.push_back(s[i] <= 0xFF ? static_cast<uint8_t>(s[i]) : uint8_t{'?'});
  }
  return out;
}

bool isTrimCharacter(char16_t c) {
  if (c <= 0x20) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x20;
  if (c < 0x1680) return false;
  if (c == 0x1680 || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000) return true;
  return c >= 0x2000 && c <= 0x200A && c != 0x2007;
}

std::u16string_view trimmed(std::u16string_view s) {
  size_t from = 0, to = s.size();
  while (from < to && isTrimCharacter(s[from])) ++from;
  while (to > from && isTrimCharacter(s[to - 1])) --to;
  return s.substr(from, to - from);
}

namespace {
int sextet(uint8_t b) {
  if (b >= 'A' && b <= 'Z') return b - 'A';
  if (b >= 'a' && b <= 'z') return b - 'a' + 26;
  if (b >= '0' && b <= '9') return b - '0' + 52;
  if (b == '+') return 62;
  if (b == '/') return 63;
  return -1;
}
// The byte as a signed 8-bit value in lower-case hex without leading zeros ("-17" for 0xE9).
std::string signedHex(uint8_t b) {
  int v = static_cast<int8_t>(b);
  char buf[8];
  std::snprintf(buf, sizeof buf, v < 0 ? "-%x" : "%x", v < 0 ? -v : v);
  return buf;
}
}  // namespace

std::optional<std::vector<uint8_t>> decodeBase64(const std::vector<uint8_t>& in, std::string& failure) {
  std::vector<uint8_t> out;
  if (in.empty()) return out;
  if (in.size() == 1) {
    failure = "Input byte[] should at least have 2 bytes for base64 bytes";
    return std::nullopt;
  }
  out.reserve(in.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int shift = 18;  // where the next sextet goes in the current unit
  size_t i = 0;
  while (i < in.size()) {
    uint8_t b = in[i++];
    if (b == '=') {
      // "=" ends the data; what it needs depends on how much of the unit came before it.
      if (shift == 18 || (shift == 6 && (i == in.size() || in[i++] != '='))) {
        failure = "Input byte array has wrong 4-byte ending unit";
        return std::nullopt;
      }
      break;
    }
    int v = sextet(b);
    if (v < 0) {
      failure = "Illegal base64 character " + signedHex(b);
      return std::nullopt;
    }
    bits |= static_cast<uint32_t>(v) << shift;
    shift -= 6;
    if (shift < 0) {
      out.push_back(uint8_t(bits >> 16));
      out.push_back(uint8_t(bits >> 8));
      out.push_back(uint8_t(bits));
      bits = 0;
      shift = 18;
    }
  }
  if (shift == 6) {
    out.push_back(uint8_t(bits >> 16));
  } else if (shift == 0) {
    out.push_back(uint8_t(bits >> 16));
    out.push_back(uint8_t(bits >> 8));
  } else if (shift == 12) {
    failure = "Last unit does not have enough valid bits";
    return std::nullopt;
  }
  if (i < in.size()) {
    failure = "Input byte array has incorrect ending byte at " + std::to_string(i);
    return std::nullopt;
  }
  return out;
}

}  // namespace vyl::core::stdlib::base
