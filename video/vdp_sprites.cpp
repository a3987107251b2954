// The sprites of one line: the walk of the attribute table with its budget, shift, left clip
// and 8 x 16 mode, drawing over the background and detecting collisions.
#include <cstring>

#include "video/vdp.h"
#include "video/vdp_simd.h"

int vdp_sprite_limit;          // nonzero: eight sprites a line; zero: all 64
uint8_t vdp_sprite_mask[256];  // 0xFF where an earlier sprite of the line is opaque

namespace {
// The sprites crossing each line number, one bit each, derived from a copy of the 64 Y bytes
// and the sprite height; bits end before the first Y of 208. Sprites seldom move between
// lines, so the sets are rebuilt only when the Y bytes or the height differ from the copy.
// A Y above 240 is negative, and (line - Y) AND 255 is then the row inside the sprite just as
// for any other Y, so sprite i crosses line numbers Y to Y + height - 1 taken AND 255.
uint64_t crossing_by_line[256];  // by line AND 255: the sprites crossing it
uint8_t crossing_ys[64];         // the Y bytes the sets were built from
unsigned crossing_height;        // 8 or 16 as built; 0 before the first build

void build_crossing(const uint8_t* table, unsigned height) {
  memcpy(crossing_ys, table, sizeof crossing_ys);
  crossing_height = height;
  memset(crossing_by_line, 0, sizeof crossing_by_line);
  for (int i = 0; i < 64 && table[i] != 208; i++)
    for (unsigned row = 0; row < height; row++) crossing_by_line[uint8_t(table[i] + row)] |= uint64_t(1) << i;
}

bool crossing_current(const uint8_t* table, unsigned height) {
#if defined(VDP_X86)
  const __m128i* now = reinterpret_cast<const __m128i*>(table);
  const __m128i* then = reinterpret_cast<const __m128i*>(crossing_ys);
  __m128i same = _mm_set1_epi8(-1);
  for (int i = 0; i < 4; i++)
    same = _mm_and_si128(same, _mm_cmpeq_epi8(_mm_loadu_si128(now + i), _mm_loadu_si128(then + i)));
  return height == crossing_height && _mm_movemask_epi8(same) == 0xFFFF;
#else
  return height == crossing_height && memcmp(table, crossing_ys, sizeof crossing_ys) == 0;
#endif
}

uint64_t sprites_crossing(const uint8_t* table, int line, unsigned height) {
  if (!crossing_current(table, height)) build_crossing(table, height);
  return crossing_by_line[line & 255];
}

// One sprite on the line as eight pixels from `at` on: `indices` holds the cache bytes of the
// pixels in those places and 0 (transparent) where the sprite is cut off, so a cut sprite
// needs no narrower store. Per pixel, without branches: an opaque pixel on an earlier
// sprite's opaque pixel is a collision and is not drawn; any other opaque pixel claims the
// mask and is drawn (when `out` is given) unless the background covers it. Transparent
// pixels change nothing. Returns nonzero on a collision.
uint64_t sprite_plain(uint64_t indices, int at, uint16_t* out) {
  // Cache bytes are 0-15: adding 0x7F to a byte sets its top bit exactly when it is not 0.
  uint64_t opaque = (((indices + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull) >> 7) * 0xFF;
  uint64_t earlier, cover;
  memcpy(&earlier, vdp_sprite_mask + at, 8);
  uint64_t claim = opaque & ~earlier;
  uint64_t owned = earlier | claim;
  memcpy(vdp_sprite_mask + at, &owned, 8);
  if (out) {
    memcpy(&cover, vdp_bg_priority + at, 8);
    uint64_t drawn = claim & ~cover;
    for (int j = 0; j < 8; j++) {
      uint16_t take = uint16_t(-int(drawn >> (8 * j) & 1));
      out[at + j] = uint16_t((host_palette[indices >> (8 * j) & 15] & take) | (out[at + j] & ~take));
    }
  }
  return opaque & earlier;
}

#if defined(VDP_X86)
// The same eight at a time, drawing only when `draw`; `colours` is the sprite palette as byte
// tables and `collided` gathers the collision bytes. Cache bytes are 0-15, so a signed
// compare with 0 finds the opaque ones.
template <bool draw>
__attribute__((target("ssse3"))) inline void sprite_ssse3(__m128i indices, int at, uint16_t* out,
                                                          const vdp_palette_bytes& colours,
                                                          __m128i& collided) {
  __m128i earlier = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vdp_sprite_mask + at));
  __m128i opaque = _mm_cmpgt_epi8(indices, _mm_setzero_si128());
  collided = _mm_or_si128(collided, _mm_and_si128(opaque, earlier));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(vdp_sprite_mask + at), _mm_or_si128(earlier, opaque));
  if (draw) {
    __m128i claim = _mm_andnot_si128(earlier, opaque);
    __m128i drawn =
        _mm_andnot_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vdp_bg_priority + at)), claim);
    drawn = _mm_unpacklo_epi8(drawn, drawn);
    __m128i* pixels = reinterpret_cast<__m128i*>(out + at);
    __m128i old = _mm_loadu_si128(pixels);
    // old XOR ((old XOR colour) AND drawn): the colour where drawn, the old pixel elsewhere
    __m128i change = _mm_and_si128(_mm_xor_si128(old, vdp_lookup8(colours, indices)), drawn);
    _mm_storeu_si128(pixels, _mm_xor_si128(old, change));
  }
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

// What the registers make of the walk on one line.
struct sprite_walk {
  const uint8_t* table;     // the attribute table
  const uint8_t* patterns;  // tile_cache at the sprite pattern half
  int clip;                 // 8 when the left column is hidden
  int shift;                // 8 when sprites are moved left by eight pixels
  int pattern_mask;         // 0xFE in 8 x 16 mode: the pair starts at an even pattern
  int budget;               // sprites that may still be shown on the line
  uint64_t crossing;        // sprites left to visit, one bit each
};

inline sprite_walk walk_start(int line) {
  clear_sprite_mask();
  sprite_walk w;
  w.table = vram + (vdp_sprite_table & 0x3F00);
  w.patterns = tile_cache + ((vdp_regs[6] & 0x04) ? 256 * 64 : 0);
  w.clip = (vdp_regs[0] & 0x20) ? 8 : 0;
  w.shift = (vdp_regs[0] & 0x08) ? 8 : 0;
  bool tall = vdp_regs[1] & 0x02;
  w.pattern_mask = tall ? 0xFE : 0xFF;
  w.budget = vdp_sprite_limit ? 8 : 64;
  w.crossing = sprites_crossing(w.table, line, tall ? 16 : 8);
  return w;
}

// The next sprite shown on the line: its eight cache bytes of the line and its place x; false
// when the walk is over. A sprite wholly left of the visible picture is neither shown nor
// counted.
bool walk_next(sprite_walk& w, int line, const uint8_t*& source, int& x) {
  for (; w.crossing && w.budget; w.crossing &= w.crossing - 1) {
    unsigned i = unsigned(__builtin_ctzll(w.crossing));
    x = w.table[128 + 2 * i] - w.shift;
    if (x <= w.clip - 8) continue;
    w.budget--;
    w.crossing &= w.crossing - 1;
    unsigned row = unsigned(line - w.table[i]) & 15;  // below the height: the sprite crosses the line
    source = w.patterns + (w.table[129 + 2 * i] & w.pattern_mask) * 64 + row * 8;
    return true;
  }
  return false;
}

// Where the store of a sprite at x goes: x itself, or for a sprite cut at the left clip or the
// right edge the nearest place whose eight pixels are all on the picture.
int store_place(const sprite_walk& w, int x) { return x < w.clip ? w.clip : x > 248 ? 248 : x; }

// Both passes: with image null the sprites are only examined for collisions.
void walk_plain(int line, uint16_t* image) {
  sprite_walk w = walk_start(line);
  uint64_t collided = 0;
  const uint8_t* source;
  int x;
  while (walk_next(w, line, source, x)) {
    uint64_t indices;
    memcpy(&indices, source, 8);
    int at = store_place(w, x);
    indices = x < at ? indices >> (8 * (at - x)) : indices << (8 * (x - at));
    collided |= sprite_plain(indices, at, image);
  }
  if (collided) vdp_status |= 0x20;
}

#if defined(VDP_X86)
template <bool draw>
__attribute__((target("ssse3"))) void walk_ssse3(int line, uint16_t* image) {
  sprite_walk w = walk_start(line);
  vdp_palette_bytes colours{};
  if (draw) colours = vdp_palette_split(host_palette);
  __m128i collided = _mm_setzero_si128();
  const uint8_t* source;
  int x;
  while (walk_next(w, line, source, x)) {
    __m128i indices = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
    int at = x;
    if (x < w.clip || x > 248) {
      at = store_place(w, x);
      indices = x < at ? _mm_srl_epi64(indices, _mm_cvtsi32_si128(8 * (at - x)))
                       : _mm_sll_epi64(indices, _mm_cvtsi32_si128(8 * (x - at)));
    }
    sprite_ssse3<draw>(indices, at, image, colours, collided);
  }
  if (_mm_movemask_epi8(collided)) vdp_status |= 0x20;
}
#endif

void walk_sprites(int line, uint16_t* image) {
#if defined(VDP_X86)
  if (vdp_simd) {
    if (image) {
      walk_ssse3<true>(line, image);
    } else {
      walk_ssse3<false>(line, nullptr);
    }
    return;
  }
#endif
  walk_plain(line, image);
}
}  // namespace

void vdp_draw_sprites(int line, uint16_t* image, int pitch) { walk_sprites(line, image + line * pitch); }

void vdp_check_sprites(int line) {
  if (vdp_status & 0x20) return;  // nothing found now could change the status
  walk_sprites(line, nullptr);
}
