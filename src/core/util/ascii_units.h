// Bytes widened to UTF-16 units and ASCII units narrowed back to bytes, sixteen at a time, and
// the length of the ASCII run that starts a text. A whole rendered output goes through all three
// at the end of every run (the text becomes the output's String, then its bytes), so a loop of
// one unit a step there cost a tenth of a typical evaluation.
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

}  // namespace vyl::core::util
