// The sprites of one line: the walk of the attribute table with its budget, shift, left clip
// and 8 x 16 mode, drawing over the background and detecting collisions.
#include <cstring>

#include "video/vdp.h"
#include "video/vdp_simd.h"

int vdp_sprite_limit;          // nonzero: eight sprites a line; zero: all 64
uint8_t vdp_sprite_mask[256];  // 0xFF where an earlier sprite of the line is opaque

namespace {
// The sprites crossing the line, one bit each, found without a branch per sprite; bits end
// before the first Y of 208. A Y above 240 is negative, and (line - Y) AND 255 is then the row
// inside the sprite just as for any other Y; rows from the height up are outside.
uint64_t sprites_crossing(const uint8_t* table, int line, unsigned height) {
  uint64_t crossing = 0, end = 0;
#if defined(VDP_X86)
  const __m128i line_bytes = _mm_set1_epi8(char(line)), last_row = _mm_set1_epi8(char(height - 1));
  const __m128i terminator = _mm_set1_epi8(char(208));
  for (int i = 0; i < 64; i += 16) {
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + i));
    __m128i row = _mm_sub_epi8(line_bytes, y);
    __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(row, last_row), row);
    crossing |= uint64_t(uint16_t(_mm_movemask_epi8(inside))) << i;
    end |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(y, terminator)))) << i;
  }
#else
  for (int i = 0; i < 64; i++) {
    crossing |= uint64_t(uint8_t(line - table[i]) < height) << i;
    end |= uint64_t(table[i] == 208) << i;
  }
#endif
  if (end) crossing &= (end & -end) - 1;
  return crossing;
}

// One sprite's pixels: `count` cache bytes from `source` land at `mask` (and `out`, when the
// pass draws), per pixel without branches. An opaque pixel on an earlier sprite's opaque pixel
// is a collision and is not drawn; any other opaque pixel claims the mask and is drawn unless
// the background covers it. Returns nonzero on a collision.
uint8_t sprite_pixels(const uint8_t* source, int count, uint8_t* mask, const uint8_t* cover, uint16_t* out) {
  uint8_t collided = 0;
  for (int j = 0; j < count; j++) {
    uint8_t c = source[j] & 15;
    uint8_t opaque = uint8_t(-(c != 0));
    collided |= opaque & mask[j];
    uint8_t claim = opaque & ~mask[j];
    mask[j] |= claim;
    if (out) {
      uint16_t drawn = uint16_t(-((claim & ~cover[j]) != 0));
      out[j] = uint16_t((host_palette[c] & drawn) | (out[j] & ~drawn));
    }
  }
  return collided;
}

#if defined(VDP_X86)
// The same for a whole sprite of eight pixels, eight at a time.
__attribute__((target("ssse3"))) uint8_t sprite_pixels8(const uint8_t* source, uint8_t* mask, const uint8_t* cover,
                                                       uint16_t* out) {
  __m128i indices = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
  __m128i earlier = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask));
  __m128i transparent = _mm_cmpeq_epi8(indices, _mm_setzero_si128());
  __m128i collided = _mm_andnot_si128(transparent, earlier);
  __m128i claim = _mm_andnot_si128(earlier, _mm_andnot_si128(transparent, _mm_set1_epi8(-1)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(mask), _mm_or_si128(earlier, claim));
  if (out) {
    __m128i drawn = _mm_andnot_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover)), claim);
    drawn = _mm_unpacklo_epi8(drawn, drawn);
    __m128i colours = vdp_lookup8(vdp_palette_split(host_palette), indices);
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_and_si128(drawn, colours), _mm_andnot_si128(drawn, old)));
  }
  return uint8_t(_mm_movemask_epi8(collided) & 0xFF);
}
#endif

// Sixteen vector stores: a memset of this size becomes a string instruction with a slow start.
void clear_sprite_mask() {
#if defined(VDP_X86)
  __m128i* mask = reinterpret_cast<__m128i*>(vdp_sprite_mask);
#pragma GCC unroll 16
  for (int i = 0; i < 16; i++) _mm_storeu_si128(mask + i, _mm_setzero_si128());
#else
  memset(vdp_sprite_mask, 0, sizeof vdp_sprite_mask);
#endif
}

// Both passes: with image null the sprites are only examined for collisions.
void walk_sprites(int line, uint16_t* image) {
  clear_sprite_mask();
  const uint8_t* table = vram + (vdp_sprite_table & 0x3F00);
  int clip = (vdp_regs[0] & 0x20) ? 8 : 0;
  bool shift = vdp_regs[0] & 0x08;
  bool tall = vdp_regs[1] & 0x02;
  unsigned height = tall ? 16 : 8;
  int pattern_base = (vdp_regs[6] & 0x04) ? 256 : 0;
  int budget = vdp_sprite_limit ? 8 : 64;
  uint8_t collided = 0;
  uint64_t crossing = sprites_crossing(table, line, height);
  for (; crossing && budget; crossing &= crossing - 1) {
    int i = __builtin_ctzll(crossing);
    int row = uint8_t(line - table[i]);
    int X = table[128 + 2 * i];
    int x = X, width = 8, skip = 0;
    if (shift) {
      x = X - 8;
    } else if (X > 248) {
      width = 256 - X;
    }
    if (x <= clip - 8) continue;
    if (x < clip) {
      width = x - clip + 8;
      skip = clip - x;
    }
    budget--;
    int pattern = table[129 + 2 * i];
    if (tall) pattern &= ~1;
    const uint8_t* source = tile_cache + (pattern + pattern_base) * 64 + row * 8 + skip;
    int p = x + skip;
    uint16_t* out = image ? image + p : nullptr;
#if defined(VDP_X86)
    if (vdp_simd && width == 8) {
      collided |= sprite_pixels8(source, vdp_sprite_mask + p, vdp_bg_priority + p, out);
      continue;
    }
#endif
    collided |= sprite_pixels(source, width, vdp_sprite_mask + p, vdp_bg_priority + p, out);
  }
  if (collided) vdp_status |= 0x20;
}
}  // namespace

void vdp_draw_sprites(int line, uint16_t* image, int pitch) { walk_sprites(line, image + line * pitch); }

void vdp_check_sprites(int line) {
  if (vdp_status & 0x20) return;  // nothing found now could change the status
  walk_sprites(line, nullptr);
}
