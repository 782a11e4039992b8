// A source range: start index and length, both in UTF-16 code units.
#pragma once

#include <cstdint>
#include <string>

namespace vyl::parser {

struct Span {
  int32_t charIndex = 0;
  int32_t length = 0;

  constexpr Span() = default;
  constexpr Span(int32_t charIndex, int32_t length) : charIndex(charIndex), length(length) {}

  constexpr int32_t stopIndex() const { return charIndex + length; }  // exclusive end

  // From this span's start to the end of `end`.
  constexpr Span endWith(Span end) const {
    return Span(charIndex, end.charIndex - charIndex + end.length);
  }

  // True when `other` starts exactly where this span ends.
  constexpr bool adjacent(Span other) const { return charIndex + length == other.charIndex; }

  // True when `other` lies within this span.
  constexpr bool contains(Span other) const {
    return other.charIndex >= charIndex && other.stopIndex() <= stopIndex();
  }

  constexpr bool operator==(const Span&) const = default;

  int32_t hashCode() const {
    return static_cast<int32_t>(31u * static_cast<uint32_t>(charIndex) + static_cast<uint32_t>(length));
  }

  // "Span[charIndex=4, length=2]"
  std::string toString() const {
    return "Span[charIndex=" + std::to_string(charIndex) + ", length=" + std::to_string(length) + "]";
  }
};

}  // namespace vyl::parser
