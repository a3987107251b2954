// The sprites of one line: the walk of the attribute table with its budget, shift, left clip
// and 8 x 16 mode, drawing over the background and detecting collisions.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/vdp.h"

int vdp_sprite_limit;          // nonzero: eight sprites a line; zero: all 64
uint8_t vdp_sprite_mask[256];  // 0xFF where an earlier sprite of the line is opaque

namespace {
// The sprites crossing the line, one bit each, found without a branch per sprite; bits end
// before the first Y of 208. A Y above 240 is negative, and (line - Y) AND 255 is then the row
// inside the sprite just as for any other Y; rows from the height up are outside.
uint64_t sprites_crossing(const uint8_t* table, int line, unsigned height) {
  uint64_t crossing = 0, end = 0;
#if defined(__SSE2__)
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

// Both passes: with image null the sprites are only examined for collisions.
void walk_sprites(int line, uint16_t* image) {
  memset(vdp_sprite_mask, 0, sizeof vdp_sprite_mask);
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
    uint8_t* mask = vdp_sprite_mask + x + skip;
    // Per pixel, without branches: an opaque pixel on an earlier sprite's opaque pixel is a
    // collision and is not drawn; any other opaque pixel claims the mask and is drawn unless
    // the background covers it.
    if (image) {
      uint16_t* out = image + x + skip;
      const uint8_t* cover = vdp_bg_priority + x + skip;
      for (int j = 0; j < width; j++) {
        uint8_t opaque = uint8_t(-(source[j] != 0));
        collided |= opaque & mask[j];
        uint8_t claim = opaque & ~mask[j];
        out[j] = (claim & ~cover[j]) ? host_palette[source[j]] : out[j];
        mask[j] |= claim;
      }
    } else {
      for (int j = 0; j < width; j++) {
        uint8_t opaque = uint8_t(-(source[j] != 0));
        collided |= opaque & mask[j];
        mask[j] |= opaque;
      }
    }
  }
  if (collided) vdp_status |= 0x20;
}
}  // namespace

void vdp_draw_sprites(int line, uint16_t* image, int pitch) { walk_sprites(line, image + line * pitch); }

void vdp_check_sprites(int line) {
  if (vdp_status & 0x20) return;  // nothing found now could change the status
  walk_sprites(line, nullptr);
}
