// `AsciiBlock`: the eight-unit ASCII test behind the bulk copies of the escapers and the UTF-8
// encoder.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vyl::core::util {

// Tests eight units at once: whether every one lies in U+0020 to U+007E and is none of up to
// eight special units, and if so stores them as eight bytes.
class AsciiBlock {
 public:
  static constexpr size_t kWidth = 8;
  static constexpr size_t kMaxSpecials = 8;

  explicit AsciiBlock(const uint16_t* specials = nullptr, size_t count = 0) {
#if defined(__SSE2__)
    count_ = count;
    for (size_t k = 0; k < count; ++k) specials_[k] = _mm_set1_epi16(static_cast<short>(specials[k]));
#endif
  }

  // Stores the eight units at `s` as bytes at `d` (room for eight) and returns how many of
  // them, from the first, are plain; only those bytes are meaningful.
  size_t copyPrefix(const char16_t* s, char* d) const {
#if defined(__SSE2__)
    return copyUnits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), d);
#else
    return 0;
#endif
  }

  // The same test for the last `n` units of a text (`n` below eight), read without touching
  // memory past them: the missing units count as not plain. `d` has room for eight bytes.
  size_t copyTail(const char16_t* s, size_t n, char* d) const {
#if defined(__SSE2__)
    // Unit by unit into the register: a narrow copy to memory and one wide load back would
    // stall on the store buffer.
    __m128i v = _mm_setzero_si128();
    switch (n) {
      case 7: v = _mm_insert_epi16(v, s[6], 6); [[fallthrough]];
      case 6: v = _mm_insert_epi16(v, s[5], 5); [[fallthrough]];
      case 5: v = _mm_insert_epi16(v, s[4], 4); [[fallthrough]];
      case 4: v = _mm_insert_epi16(v, s[3], 3); [[fallthrough]];
      case 3: v = _mm_insert_epi16(v, s[2], 2); [[fallthrough]];
      case 2: v = _mm_insert_epi16(v, s[1], 1); [[fallthrough]];
      case 1: v = _mm_insert_epi16(v, s[0], 0); break;
      default: return 0;
    }
    size_t plain = copyUnits(v, d);
    return plain < n ? plain : n;
#else
    return 0;
#endif
  }

 private:
#if defined(__SSE2__)
  size_t copyUnits(__m128i v, char* d) const {
    __m128i shifted = _mm_sub_epi16(v, _mm_set1_epi16(0x20));
    __m128i good = _mm_cmpeq_epi16(_mm_subs_epu16(shifted, _mm_set1_epi16(0x5E)), _mm_setzero_si128());
    for (size_t k = 0; k < count_; ++k) good = _mm_andnot_si128(_mm_cmpeq_epi16(v, specials_[k]), good);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(good));
    if (mask == 0xFFFF) return kWidth;
    return static_cast<size_t>(__builtin_ctz(~mask)) / 2;
  }

  __m128i specials_[kMaxSpecials];
  size_t count_ = 0;
#endif
};

}  // namespace vyl::core::util
