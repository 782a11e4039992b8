// Number text: Float and Int to text in the language's layout, and the unit-amount and duration forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyl::core::util {

// The chosen decimal of a finite, non-zero double: magnitude = d1.d2...dn × 10^exponent,
// with no trailing zero digit. It is the shortest decimal that reads back as the double
// (two digits compete when the shortest has one), the nearest such, ties to even.
struct ShortestDecimal {
  char digits[32];  // 17 at most are used; the rest lets copies run at a fixed width
  int count;
  int exponent;
};
ShortestDecimal shortestDecimal(double magnitude);

// Buffer sizes that every text below fits into.
inline constexpr std::size_t kFloatTextCapacity = 32;
inline constexpr std::size_t kIntTextCapacity = 24;

// A Float as text: "NaN", "Infinity", "-Infinity", "0.0", "-0.0"; plain for
// 10^-3 <= |d| < 10^7 ("100.0", "0.001"), else scientific ("1.0E7", "4.9E-324").
// Writes to `out` (at least kFloatTextCapacity chars, no terminator) and returns the length.
std::size_t formatFloat(double value, char* out);
std::string floatToString(double value);

// An Int in decimal with a leading "-" when negative, no grouping.
std::size_t formatInt(int64_t value, char* out);
std::string intToString(int64_t value);

// The amount of a duration or data size: a whole finite amount below 2^63 in magnitude as
// Int digits ("5", "-0.0" gives "0"), any other amount as Float text ("1.5", "NaN", "1.0E20").
std::size_t formatUnitAmount(double amount, char* out);

// `DurationUtils.toVylString`: the amount, ".", and the unit symbol ("1.5.h", "2.min").
std::string durationToVylString(double amount, std::string_view unitSymbol);

// `DurationUtils.toIsoString`: "[-]PT{h}H{m}M{s}S", or nothing for an infinite or NaN amount.
// `unitNanos` is the unit's length in nanoseconds.
std::optional<std::string> durationToIsoString(double amount, int64_t unitNanos);

}  // namespace vyl::core::util
