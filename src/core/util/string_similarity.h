// `StringSimilarity`: the Jaro–Winkler similarity of two strings, over UTF-16 code units.
#pragma once

#include <string_view>

namespace vyl::core::util {

class StringSimilarity {
 public:
  struct Matches {
    int matching;        // characters that match within the window
    int transpositions;  // half the matched characters that stand in a different order
    int prefix;          // length of the common prefix (not capped)
    int longerLength;    // length of the longer string
  };

  // The prefix boost applies only above `boostThreshold`.
  explicit StringSimilarity(double boostThreshold = 0.7) : boostThreshold_(boostThreshold) {}

  // A value between 0 and 1; 1 for equal strings.
  double similarity(std::u16string_view first, std::u16string_view second) const;

  static Matches matches(std::u16string_view first, std::u16string_view second);

 private:
  double boostThreshold_;
};

}  // namespace vyl::core::util
