// SSSE3 helpers of the line renderers: sixteen-entry palette lookups of eight pixels at once,
// used when the processor has SSSE3 (vdp_simd); everything else takes the plain paths.
#pragma once
#include <cstdint>

#if defined(__x86_64__)
#define VDP_X86 1
#include <immintrin.h>

// A palette half as two byte tables: the low and the high bytes of its 16 host pixels.
struct vdp_palette_bytes {
  __m128i low, high;
};

__attribute__((target("ssse3"))) inline vdp_palette_bytes vdp_palette_split(const uint16_t* colours) {
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + 8));
  __m128i low_byte = _mm_set1_epi16(0xFF);
  return {_mm_packus_epi16(_mm_and_si128(a, low_byte), _mm_and_si128(b, low_byte)),
          _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8))};
}

// Host pixels of the eight colour indices (0-15) in the low half of `indices`.
__attribute__((target("ssse3"))) inline __m128i vdp_lookup8(const vdp_palette_bytes& p, __m128i indices) {
  return _mm_unpacklo_epi8(_mm_shuffle_epi8(p.low, indices), _mm_shuffle_epi8(p.high, indices));
}
#endif
