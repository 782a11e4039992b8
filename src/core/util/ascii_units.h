// Bytes widened to UTF-16 units and ASCII units narrowed back to bytes, sixteen at a time, and
// the length of the ASCII run that starts a text. A whole rendered output goes through all three
// at the end of every run (the text becomes the output's String, then its bytes), so a loop of
// one unit a step there cost a tenth of a typical evaluation. Also the test of whether a text
// holds a given unit, which a renderer asks of every string it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vyl::core::util {

// Stores each of the `n` bytes at `s` as the unit of its value at `d`.
inline void widenBytes(const char* s, char16_t* d, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i < n; ++i) d[i] = static_cast<unsigned char>(s[i]);
}

// Stores the low byte of each of the `n` units at `s` at `d`: the unit itself for ASCII text.
inline void narrowUnits(const char16_t* s, char* d, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi16(0x00FF);
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), low);
    const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8)), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < n; ++i) d[i] = static_cast<char>(s[i]);
}

// The length of the run of units below 0x80 that starts the `n` units at `p` (bytes or UTF-16
// units).
template <class Unit>
size_t asciiRun(const Unit* p, size_t n) {
  static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
  size_t i = 0;
#if defined(__SSE2__)
  if constexpr (sizeof(Unit) == 1) {
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      if (_mm_movemask_epi8(v) != 0) break;
    }
  } else {
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
      const __m128i set = _mm_and_si128(_mm_or_si128(a, b), high);
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(set, zero)) != 0xFFFF) break;
    }
  }
#endif
  constexpr size_t kPerWord = 8 / sizeof(Unit);
  constexpr uint64_t kHighBits = sizeof(Unit) == 1 ? 0x8080808080808080ull : 0xFF80FF80FF80FF80ull;
  for (; i + kPerWord <= n; i += kPerWord) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & kHighBits) break;
  }
  while (i < n && static_cast<std::make_unsigned_t<Unit>>(p[i]) < 0x80) ++i;
  return i;
}

// Whether the four units of `w` hold `unit`: a unit equal to it is a zero unit of `w ^ units`.
inline bool wordHoldsUnit(uint64_t w, char16_t unit) {
  constexpr uint64_t kOnes = 0x0001000100010001ull;
  constexpr uint64_t kHighBits = 0x8000800080008000ull;
  const uint64_t x = w ^ (kOnes * unit);
  return ((x - kOnes) & ~x & kHighBits) != 0;
}

// Whether the `n` units at `p` hold `unit`. Most texts asked about are shorter than eight units,
// so the last (or only) units are tested in two overlapping words or blocks rather than one by
// one; nothing past the end is read.
[[gnu::always_inline]] inline bool holdsUnit(const char16_t* p, size_t n, char16_t unit) {
  if (n < 4) {
    for (size_t i = 0; i < n; ++i)
      if (p[i] == unit) return true;
    return false;
  }
  auto word = [p](size_t at) {
    uint64_t w;
    std::memcpy(&w, p + at, 8);
    return w;
  };
  if (n < 8) return wordHoldsUnit(word(0), unit) || wordHoldsUnit(word(n - 4), unit);
#if defined(__SSE2__)
  const __m128i units = _mm_set1_epi16(static_cast<short>(unit));
  auto block = [p, units](size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(v, units)) != 0;
  };
  for (size_t i = 0; i + 8 <= n; i += 8)
    if (block(i)) return true;
  return (n % 8) != 0 && block(n - 8);
#else
  size_t i = 0;
  for (; i + 4 <= n; i += 4)
    if (wordHoldsUnit(word(i), unit)) return true;
  return (n % 4) != 0 && wordHoldsUnit(word(n - 4), unit);
#endif
}

}  // namespace vyl::core::util
