// The background layer of one line: the scrolled name table drawn tile by tile from the
// decoded tile cache, and the mask of pixels where the background covers sprites.
#include <cstring>

#include "video/vdp.h"

uint8_t vdp_bg_priority[256];  // 0xFF: priority background pixel of a colour other than 0

namespace {
// One decoded name-table entry of the line: where its 8 cache pixels are, which palette half
// they use, and its flip and priority bits.
struct tile_source {
  const uint8_t* pixels;   // the tile row in tile_cache
  const uint16_t* colours; // host_palette or host_palette + 16
  unsigned entry;          // the name-table word
};

constexpr unsigned entry_hflip = 0x200, entry_vflip = 0x400, entry_sprite_palette = 0x800, entry_priority = 0x1000;

tile_source tile_at(int row, int column) {
  unsigned at = (vdp_name_table & 0x3800) + (row >> 3) * 64 + (column & 31) * 2;
  unsigned entry = vram[at] | vram[at + 1] << 8;
  int tile_row = (entry & entry_vflip) ? 7 - (row & 7) : (row & 7);
  return {tile_cache + (entry & 0x1FF) * 64 + tile_row * 8,
          (entry & entry_sprite_palette) ? host_palette : host_palette + 16, entry};
}

// Whole tiles: four variants, chosen once per tile, each over its eight pixels without a
// branch. The eight cache bytes are read as one word and the colours gathered before anything
// is stored, and four pixels go out per store.
inline uint64_t tile_row_word(const uint8_t* s) {
  uint64_t word;
  memcpy(&word, s, 8);
  return word;
}

inline uint64_t four_pixels(uint64_t indices, const uint16_t* c) {
  return uint64_t(c[indices & 15]) | uint64_t(c[indices >> 8 & 15]) << 16 | uint64_t(c[indices >> 16 & 15]) << 32 |
         uint64_t(c[indices >> 24 & 15]) << 48;
}

inline void copy_tile(uint64_t indices, const uint16_t* c, uint16_t* d) {
  uint64_t left = four_pixels(indices, c), right = four_pixels(indices >> 32, c);
  memcpy(d, &left, 8);
  memcpy(d + 4, &right, 8);
}

// Cache bytes are 0-15, so adding 0x7F to each byte sets its top bit exactly when it is not 0.
inline void mark_tile(uint64_t indices, uint8_t* m) {
  uint64_t opaque = ((indices + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull) >> 7;
  opaque *= 0xFF;
  memcpy(m, &opaque, 8);
}

// The columns of one horizontal scroll position and the two halves of a line that use
// different vertical scrolls.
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
}  // namespace

void vdp_draw_tile_run(int line, int vscroll, int column, int count, int x, uint16_t* image, int pitch) {
  int row = (unsigned(line) + unsigned(vscroll)) % 224;
  uint16_t* out = image + line * pitch + x;
  uint8_t* mask = vdp_bg_priority + x;
  for (int i = 0; i < count; i++, out += 8, mask += 8) {
    tile_source tile = tile_at(row, column + i);
    uint64_t indices = tile_row_word(tile.pixels);
    if (tile.entry & entry_hflip) indices = __builtin_bswap64(indices);
    copy_tile(indices, tile.colours, out);
    if (tile.entry & entry_priority) mark_tile(indices, mask);
  }
}

void vdp_draw_tile_part(int line, int vscroll, int column, int skip, int count, int x, uint16_t* image,
                        int pitch) {
  if (count <= 0) return;
  tile_source tile = tile_at((unsigned(line) + unsigned(vscroll)) % 224, column);
  uint16_t* out = image + line * pitch + x;
  bool flip = tile.entry & entry_hflip;
  bool priority = tile.entry & entry_priority;
  for (int j = 0; j < count; j++) {
    uint8_t c = tile.pixels[flip ? 7 - skip - j : skip + j];
    out[j] = tile.colours[c];
    if (priority) vdp_bg_priority[x + j] = uint8_t(-(c != 0));
  }
}

void vdp_draw_background(int line, uint16_t* image, int pitch) {
  memset(vdp_bg_priority, 0, sizeof vdp_bg_priority);
  int h = ((vdp_regs[0] & 0x40) && line < 16) ? 0 : vdp_regs[8];
  int v = vdp_regs[9];
  int fine = h & 7;
  int start = 32 - ((h + 7) >> 3);
  bool lock_right = vdp_regs[0] & 0x80;
  draw_columns(line, v, start, lock_right ? 24 : 32, fine, 0, image, pitch);
  if (lock_right) draw_columns(line, 0, start + 24, 8, fine, 192, image, pitch);
}
