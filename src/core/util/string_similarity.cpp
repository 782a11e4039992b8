// Jaro–Winkler with a prefix boost scaled by the longer string's length and no cap on the prefix.
#include "core/util/string_similarity.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyl::core::util {

namespace {
// Up to this length a window is scanned directly; longer strings (long keys of a mapping) would
// make that cost the square of their length.
constexpr int kShortLength = 64;
}  // namespace

double StringSimilarity::similarity(std::u16string_view s1, std::u16string_view s2) const {
  if (s1 == s2) return 1.0;
  Matches m = matches(s1, s2);
  if (m.matching == 0) return 0.0;
  double matching = m.matching;
  double j = (matching / static_cast<double>(s1.size()) + matching / static_cast<double>(s2.size()) +
              (matching - m.transpositions) / matching) /
             3;
  if (j > boostThreshold_) j = j + std::min(0.1, 1.0 / m.longerLength) * m.prefix * (1 - j);
  return j;
}

StringSimilarity::Matches StringSimilarity::matches(std::u16string_view s1, std::u16string_view s2) {
  // With equal lengths the second string counts as the longer one.
  std::u16string_view longer = s1.size() > s2.size() ? s1 : s2;
  std::u16string_view shorter = s1.size() > s2.size() ? s2 : s1;
  int longLength = static_cast<int>(longer.size());
  int window = longLength < 2 ? 0 : longLength / 2 - 1;

  std::vector<int> matchOfShort(shorter.size(), -1);
  std::vector<char> longMatched(longer.size(), 0);
  int matching = 0;
  if (longLength <= kShortLength) {
    for (int i = 0; i < static_cast<int>(shorter.size()); ++i) {
      int from = std::max(i - window, 0);
      int to = std::min(i + window + 1, longLength);
      for (int k = from; k < to; ++k) {
        if (!longMatched[k] && longer[k] == shorter[i]) {
          longMatched[k] = 1;
          matchOfShort[i] = k;
          ++matching;
          break;
        }
      }
    }
  } else {
    // The same matching without scanning each window: the windows only move right, so for
    // each unit the positions of the longer string that hold it are taken in order, and a
    // position left behind a window's start is never in a later window. A cursor per unit
    // stands at its first position that is neither matched nor behind.
    std::vector<std::pair<char16_t, int>> positions;
    positions.reserve(longer.size());
    for (int k = 0; k < longLength; ++k) positions.emplace_back(longer[k], k);
    std::sort(positions.begin(), positions.end());
    std::unordered_map<char16_t, size_t> cursor;
    for (size_t p = 0; p < positions.size(); ++p) cursor.try_emplace(positions[p].first, p);
    for (int i = 0; i < static_cast<int>(shorter.size()); ++i) {
      auto it = cursor.find(shorter[i]);
      if (it == cursor.end()) continue;
      int from = std::max(i - window, 0);
      int to = std::min(i + window + 1, longLength);
      size_t& p = it->second;
      while (p < positions.size() && positions[p].first == shorter[i] && positions[p].second < from) ++p;
      if (p < positions.size() && positions[p].first == shorter[i] && positions[p].second < to) {
        longMatched[positions[p].second] = 1;
        matchOfShort[i] = positions[p].second;
        ++matching;
        ++p;
      }
    }
  }

  // Matched units of the shorter string in its order against those of the longer in its order.
  int differing = 0;
  int k = 0;
  for (int i = 0; i < static_cast<int>(shorter.size()); ++i) {
    if (matchOfShort[i] < 0) continue;
    while (!longMatched[k]) ++k;
    if (shorter[i] != longer[k]) ++differing;
    ++k;
  }

  int prefix = 0;
  size_t limit = std::min(s1.size(), s2.size());
  while (static_cast<size_t>(prefix) < limit && s1[prefix] == s2[prefix]) ++prefix;

  return {matching, differing / 2, prefix, longLength};
}

}  // namespace vyl::core::util
