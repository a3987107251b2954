// The background layer of one line: the scrolled name table drawn tile by tile from the
// decoded tile cache, and the mask of pixels where the background covers sprites.
#include <cstring>

#include "video/vdp.h"
#include "video/vdp_simd.h"

uint8_t vdp_bg_priority[256];  // 0xFF: priority background pixel of a colour other than 0

namespace {
int detect_simd() {
#if defined(VDP_X86)
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") ? 1 : 0;
#else
  return 0;
#endif
}
}  // namespace

int vdp_simd = detect_simd();  // nonzero: the SSSE3 paths are taken

namespace {
constexpr unsigned entry_hflip = 0x200, entry_vflip = 0x400, entry_sprite_palette = 0x800, entry_priority = 0x1000;

// The name-table entry of a background row and column, and where its pixels of that row are.
unsigned entry_at(int row, int column) {
  unsigned at = (vdp_name_table & 0x3800) + (row >> 3) * 64 + (column & 31) * 2;
  return vram[at] | vram[at + 1] << 8;
}

const uint8_t* tile_pixels(unsigned entry, int row) {
  int tile_row = (row & 7) ^ ((entry & entry_vflip) ? 7 : 0);
  return tile_cache + (entry & 0x1FF) * 64 + tile_row * 8;
}

const uint16_t* palette_half(unsigned entry) {
  return (entry & entry_sprite_palette) ? host_palette : host_palette + 16;
}

// Plain whole tiles: the eight cache bytes read as one word (byte-reversed for a flipped
// tile), colours gathered before anything is stored, four pixels a store, and the priority
// mask written for every pixel.
inline uint64_t four_pixels(uint64_t indices, const uint16_t* c) {
  return uint64_t(c[indices & 15]) | uint64_t(c[indices >> 8 & 15]) << 16 | uint64_t(c[indices >> 16 & 15]) << 32 |
         uint64_t(c[indices >> 24 & 15]) << 48;
}

void tile_run_plain(int row, int column, int count, uint16_t* out, uint8_t* mask) {
  for (int i = 0; i < count; i++, out += 8, mask += 8) {
    unsigned entry = entry_at(row, column + i);
    const uint16_t* colours = palette_half(entry);
    uint64_t indices;
    memcpy(&indices, tile_pixels(entry, row), 8);
    if (entry & entry_hflip) indices = __builtin_bswap64(indices);
    uint64_t left = four_pixels(indices, colours), right = four_pixels(indices >> 32, colours);
    memcpy(out, &left, 8);
    memcpy(out + 4, &right, 8);
    // Cache bytes are 0-15: adding 0x7F to a byte sets its top bit exactly when it is not 0.
    uint64_t opaque = ((indices + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull) >> 7;
    uint64_t covered = (entry & entry_priority) ? opaque * 0xFF : 0;
    memcpy(mask, &covered, 8);
  }
}

#if defined(VDP_X86)
// What the four attribute bits of an entry (bit 0 horizontal flip, 1 vertical flip, 2 palette
// select, 3 priority) mean to the SSSE3 path: the shuffle that puts a row in screen order, the
// palette half as byte tables, and the priority bytes of an opaque pixel.
struct tile_look {
  __m128i order, low, high, priority;
};

tile_look tile_looks[16];         // by attribute bits, built for tile_looks_palette
uint16_t tile_looks_palette[32];  // host_palette as it was when tile_looks was built
bool tile_looks_built;            // false until the first build

__attribute__((target("ssse3"))) void build_tile_looks() {
  const vdp_palette_bytes halves[2] = {vdp_palette_split(host_palette + 16), vdp_palette_split(host_palette)};
  const __m128i order[2] = {_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                            _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 8, 9, 10, 11, 12, 13, 14, 15)};
  for (int bits = 0; bits < 16; bits++)
    tile_looks[bits] = {order[bits & 1], halves[bits >> 2 & 1].low, halves[bits >> 2 & 1].high,
                        _mm_set1_epi8(char((bits & 8) ? 0xFF : 0))};
  memcpy(tile_looks_palette, host_palette, sizeof tile_looks_palette);
  tile_looks_built = true;
}

// SSSE3 whole tiles: one table entry for the attribute bits, one shuffle for the flip, two for
// the colours and a compare for the priority mask; nothing branches on the entry.
__attribute__((target("ssse3"))) void tile_run_ssse3(int row, int column, int count, uint16_t* out,
                                                     uint8_t* mask) {
  if (!tile_looks_built || memcmp(tile_looks_palette, host_palette, sizeof tile_looks_palette) != 0)
    build_tile_looks();
  const unsigned tile_row = row & 7;
  const uint8_t* names = vram + (vdp_name_table & 0x3800) + (row >> 3) * 64;
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < count; i++, out += 8, mask += 8) {
    uint16_t entry;
    memcpy(&entry, names + ((column + i) & 31) * 2, 2);
    const tile_look& look = tile_looks[entry >> 9 & 15];
    unsigned flipped_row = tile_row ^ (-(entry >> 10 & 1u) & 7);  // vertical flip: row 7 - r
    const uint8_t* pixels = tile_cache + (entry & 0x1FF) * 64 + flipped_row * 8;
    __m128i indices = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels)), look.order);
    __m128i colours = _mm_unpacklo_epi8(_mm_shuffle_epi8(look.low, indices), _mm_shuffle_epi8(look.high, indices));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), colours);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(mask), _mm_andnot_si128(_mm_cmpeq_epi8(indices, zero), look.priority));
  }
}
#endif

// The columns of one horizontal scroll position, drawn with one vertical scroll: whole tiles
// in two runs (split where the name-table columns wrap) and a partial tile at each end.
void draw_columns(int line, int vscroll, int start, int cols, int fine, int x0, uint16_t* image, int pitch) {
  int lead = cols - start;
  if (lead <= 0 || lead > cols) lead = cols;
  int rest = cols - lead;
  if (fine == 0) {
    vdp_draw_tile_run(line, vscroll, start, lead, x0, image, pitch);
    vdp_draw_tile_run(line, vscroll, start + lead, rest, x0 + lead * 8, image, pitch);
    return;
  }
  vdp_draw_tile_run(line, vscroll, start + 1, lead - 1, x0 + fine, image, pitch);
  vdp_draw_tile_run(line, vscroll, start + lead, rest, x0 + fine + (lead - 1) * 8, image, pitch);
  vdp_draw_tile_part(line, vscroll, start, 8 - fine, fine, x0, image, pitch);
  vdp_draw_tile_part(line, vscroll, start + cols, 0, 8 - fine, x0 + fine + cols * 8 - 8, image, pitch);
}

// `count` whole tiles of one background row, from name-table column `column` on.
void whole_tiles(int row, int column, int count, uint16_t* out, uint8_t* mask) {
#if defined(VDP_X86)
  if (vdp_simd) {
    tile_run_ssse3(row, column, count, out, mask);
    return;
  }
#endif
  tile_run_plain(row, column, count, out, mask);
}
}  // namespace

void vdp_draw_tile_run(int line, int vscroll, int column, int count, int x, uint16_t* image, int pitch) {
  if (count <= 0) return;
  int row = (unsigned(line) + unsigned(vscroll)) % 224;
  whole_tiles(row, column, count, image + line * pitch + x, vdp_bg_priority + x);
}

// The tile is drawn whole into a scratch span (flipped as a whole when it is flipped), and
// span positions skip to skip + count - 1 are copied out.
void vdp_draw_tile_part(int line, int vscroll, int column, int skip, int count, int x, uint16_t* image,
                        int pitch) {
  if (count <= 0 || skip < 0 || skip + count > 8) return;
  int row = (unsigned(line) + unsigned(vscroll)) % 224;
  uint16_t span[8];
  uint8_t covered[8];
  whole_tiles(row, column, 1, span, covered);
  memcpy(image + line * pitch + x, span + skip, count * sizeof span[0]);
  memcpy(vdp_bg_priority + x, covered + skip, count);
}

void vdp_draw_background(int line, uint16_t* image, int pitch) {
  // Every pixel of the line is drawn exactly once, and with it its place in vdp_bg_priority.
  int h = ((vdp_regs[0] & 0x40) && line < 16) ? 0 : vdp_regs[8];
  int fine = h & 7;
  int start = 32 - ((h + 7) >> 3);
  bool lock_right = vdp_regs[0] & 0x80;
  draw_columns(line, vdp_regs[9], start, lock_right ? 24 : 32, fine, 0, image, pitch);
  if (lock_right) draw_columns(line, 0, start + 24, 8, fine, 192, image, pitch);
}
