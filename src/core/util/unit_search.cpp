#include "core/util/unit_search.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vyl::core::util {

namespace {

// Up to this length the standard search is at most this many times the text's length, and
// faster than building a table.
constexpr std::size_t kShortPattern = 32;

// Knuth-Morris-Pratt over `at(i)`, the i-th unit of the text as read, and `pat(j)`, the j-th
// unit of the pattern as read, both read forwards or both backwards: the index of the first
// unit of the first occurrence in reading order, or npos. `skip(i)` is the first index from i
// on whose unit is the pattern's first one (or n), to pass quickly over text that cannot start
// an occurrence.
template <class Text, class Pattern, class Skip>
std::size_t firstOccurrence(std::size_t n, Text at, std::size_t m, Pattern pat, Skip skip) {
  // border[j]: the length of the longest proper border of the pattern's first j + 1 units.
  std::vector<std::uint32_t> border(m, 0);
  for (std::size_t j = 1, k = 0; j < m; ++j) {
    while (k > 0 && pat(j) != pat(k)) k = border[k - 1];
    if (pat(j) == pat(k)) ++k;
    border[j] = static_cast<std::uint32_t>(k);
  }
  for (std::size_t i = 0, k = 0; i < n; ++i) {
    if (k == 0 && (i = skip(i)) >= n) break;
    while (k > 0 && at(i) != pat(k)) k = border[k - 1];
    if (at(i) == pat(k)) ++k;
    if (k == m) return i + 1 - m;
  }
  return std::u16string_view::npos;
}

}  // namespace

std::size_t findUnits(std::u16string_view text, std::u16string_view pattern, std::size_t from) {
  if (pattern.size() <= kShortPattern || from > text.size()) return text.find(pattern, from);
  std::u16string_view rest = text.substr(from);
  if (pattern.size() > rest.size()) return std::u16string_view::npos;
  std::size_t at = firstOccurrence(
      rest.size(), [&](std::size_t i) { return rest[i]; }, pattern.size(),
      [&](std::size_t j) { return pattern[j]; },
      [&](std::size_t i) { return std::min(rest.find(pattern[0], i), rest.size()); });
  return at == std::u16string_view::npos ? at : from + at;
}

std::size_t rfindUnits(std::u16string_view text, std::u16string_view pattern) {
  if (pattern.size() <= kShortPattern) return text.rfind(pattern);
  if (pattern.size() > text.size()) return std::u16string_view::npos;
  const std::size_t n = text.size(), m = pattern.size();
  // Read both from their ends: the first occurrence so read is the last one.
  std::size_t at = firstOccurrence(
      n, [&](std::size_t i) { return text[n - 1 - i]; }, m, [&](std::size_t j) { return pattern[m - 1 - j]; },
      [&](std::size_t i) {
        while (i < n && text[n - 1 - i] != pattern[m - 1]) ++i;
        return i;
      });
  return at == std::u16string_view::npos ? at : n - at - m;
}

}  // namespace vyl::core::util
