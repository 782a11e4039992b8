// The one-byte form of a text and the strict Base64 decoder of the String members.
#include "core/stdlib/base/string_support.h"

#include <array>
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
// The value of each Base64 digit, -1 for any other byte.
constexpr std::array<int8_t, 256> kSextets = [] {
  std::array<int8_t, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<int8_t>(i);
    t['a' + i] = static_cast<int8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<int8_t>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  return t;
}();
int sextet(uint8_t b) { return kSextets[b]; }
// The byte as a signed 8-bit value in lower-case hex without leading zeros ("-17" for 0xE9).
std::string signedHex(uint8_t b) {
  int v = static_cast<int8_t>(b);
  char buf[8];
  std::snprintf(buf, sizeof buf, v < 0 ? "-%x" : "%x", v < 0 ? -v : v);
  return buf;
}

// The decoder reads the byte form of the text as it goes (see `latin1Of`), so that neither that
// form nor, for a mere test, the decoded bytes are ever built; `emit` receives each decoded byte.
// Positions in failure texts count bytes of that form, that is code points.
template <class Emit>
bool decodeBase64Of(std::u16string_view s, std::string& failure, Emit emit) {
  if (s.empty()) return true;
  if (static_cast<size_t>(code_points::widthAt(s, 0)) == s.size()) {  // a single code point
    failure = "Input byte[] should at least have 2 bytes for base64 bytes";
    return false;
  }
  size_t unit = 0;   // the next code unit of the text
  size_t index = 0;  // the next byte of the byte form
  auto next = [&]() -> uint8_t {
    const char16_t c = s[unit];
    ++index;
    if (c <= 0xFF) [[likely]] {
      ++unit;
      return static_cast<uint8_t>(c);
    }
    unit += static_cast<size_t>(code_points::widthAt(s, unit));
    return uint8_t{'?'};
  };
  uint32_t bits = 0;
  int shift = 18;  // where the next sextet goes in the current unit
  while (unit < s.size()) {
    uint8_t b = next();
    if (b == '=') {
      // "=" ends the data; what it needs depends on how much of the unit came before it.
      if (shift == 18 || (shift == 6 && (unit == s.size() || next() != '='))) {
        failure = "Input byte array has wrong 4-byte ending unit";
        return false;
      }
      break;
    }
    int v = sextet(b);
    if (v < 0) {
      failure = "Illegal base64 character " + signedHex(b);
      return false;
    }
    bits |= static_cast<uint32_t>(v) << shift;
    shift -= 6;
    if (shift < 0) {
      emit(uint8_t(bits >> 16));
      emit(uint8_t(bits >> 8));
      emit(uint8_t(bits));
      bits = 0;
      shift = 18;
    }
  }
  if (shift == 6) {
    emit(uint8_t(bits >> 16));
  } else if (shift == 0) {
    emit(uint8_t(bits >> 16));
    emit(uint8_t(bits >> 8));
  } else if (shift == 12) {
    failure = "Last unit does not have enough valid bits";
    return false;
  }
  if (unit < s.size()) {
    failure = "Input byte array has incorrect ending byte at " + std::to_string(index);
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> decodeBase64(std::u16string_view text, std::string& failure) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  if (!decodeBase64Of(text, failure, [&](uint8_t b) { out.push_back(b); })) return std::nullopt;
  return out;
}

bool isBase64Text(std::u16string_view text) {
  std::string failure;
  return decodeBase64Of(text, failure, [](uint8_t) {});
}

}  // namespace vyl::core::stdlib::base
