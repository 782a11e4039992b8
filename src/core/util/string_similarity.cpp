// Jaro–Winkler with a prefix boost scaled by the longer string's length and no cap on the prefix.
#include "core/util/string_similarity.h"

#include <algorithm>
#include <vector>

namespace vyl::core::util {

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
