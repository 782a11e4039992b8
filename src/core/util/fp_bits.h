// Word access to IEEE 754 doubles (high and low 32 bits), for the bit-exact numeric routines.
#pragma once

#include <bit>
#include <cstdint>

#ifdef __FAST_MATH__
#error "The numeric routines need strict IEEE 754 arithmetic; do not build them with fast-math."
#endif

namespace vyl::core::util::fp {

inline uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
inline double fromBits(uint64_t b) { return std::bit_cast<double>(b); }

// The classic routines branch on the signed high word and read the low word unsigned.
inline int32_t hi(double x) { return static_cast<int32_t>(bits(x) >> 32); }
inline uint32_t lo(double x) { return static_cast<uint32_t>(bits(x)); }

inline double fromWords(uint32_t high, uint32_t low) {
  return fromBits((static_cast<uint64_t>(high) << 32) | low);
}
inline double withHi(double x, uint32_t high) { return fromWords(high, lo(x)); }
inline double withLo(double x, uint32_t low) { return fromWords(static_cast<uint32_t>(hi(x)), low); }

// Compile-time constants written as their bit patterns, so no decimal rounding is involved.
consteval double hex(uint64_t b) { return std::bit_cast<double>(b); }

}  // namespace vyl::core::util::fp
