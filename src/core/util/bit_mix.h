// Spreading every bit of a 64-bit word over the whole word, for hashes whose input is an
// address or an integer: their low bits are often alike (aligned addresses, small or patterned
// Ints), and a hash table indexes by those bits.
#pragma once

#include <cstdint>

namespace vyl::core::util {

inline uint64_t mixBits(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

}  // namespace vyl::core::util
