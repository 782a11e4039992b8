// The White_Space table test, the trims and the int-array append.
#include "core/util/string_utils.h"

#include <array>

namespace vyl::core::util {

std::string StringUtils::showNul(std::string_view s) {
  std::string shown;
  shown.reserve(s.size());
  for (char c : s) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

namespace {
// Indexed by the upper five bits of c × 1682554634 (as an unsigned 32-bit product): each of the
// 25 whitespace characters has its own slot; the free slots hold U+3000, whose slot is 26.
constexpr std::array<char16_t, 32> kWhitespaceTable = [] {
  std::array<char16_t, 32> table{};
  table.fill(u'\u3000');
  constexpr char16_t kWhitespace[] = {u'\t', u'\n', 0x0B, 0x0C, u'\r', u' ', 0x85, 0xA0, 0x1680,
                                      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                      0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char16_t c : kWhitespace) table[static_cast<uint32_t>(c * 1682554634u) >> 27] = c;
  return table;
}();
}  // namespace

bool StringUtils::isWhitespace(char16_t c) {
  return kWhitespaceTable[static_cast<uint32_t>(static_cast<uint32_t>(c) * 1682554634u) >> 27] == c;
}

bool StringUtils::isBlank(std::u16string_view s) { return indexOfNonWhitespace(s) == s.size(); }

size_t StringUtils::indexOfNonWhitespace(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && isWhitespace(s[i])) ++i;
  return i;
}

size_t StringUtils::lastIndexOfNonWhitespace(std::u16string_view s) {
  size_t i = s.size();
  while (i > 0 && isWhitespace(s[i - 1])) --i;
  return i;
}

std::vector<int32_t> ArrayUtils::append(const std::vector<int32_t>& array, int32_t value) {
  std::vector<int32_t> out;
  out.reserve(array.size() + 1);
  out = array;
  out.push_back(value);
  return out;
}

std::vector<int32_t> ArrayUtils::append(const std::vector<int32_t>& array, int32_t first, int32_t second) {
  std::vector<int32_t> out;
  out.reserve(array.size() + 2);
  out = array;
  out.push_back(first);
  out.push_back(second);
  return out;
}

}  // namespace vyl::core::util
