// The background layer of one line on the plain path: the scrolled name table drawn tile by
// tile from the decoded tile cache, with the mask of pixels where the background covers
// sprites.
#include <cstring>

#include "video/vdp.h"
#include "video/vdp_background.h"

namespace {
// Attribute bits of a name-table entry after shifting it right by 9.
constexpr unsigned look_hflip = 1, look_sprite_palette = 4, look_priority = 8;

// The 32 entries of the name-table row a line shows, decoded once for the line and stored
// twice over, so that the tiles from any start column on are read without wrapping.
struct plain_tiles {
  uint16_t pixels[64];  // offset in tile_cache of the tile's eight pixels on this line
  uint16_t look[64];    // entry bits 9-12: horizontal flip, vertical flip, palette, priority
};

plain_tiles line_tiles;  // the row of the region being drawn

void decode_row_plain(int row) {
  const uint8_t* names = vdp_name_row(row);
  const unsigned tile_row = row & 7;
  for (int c = 0; c < 32; c++) {
    unsigned entry = names[2 * c] | names[2 * c + 1] << 8;
    unsigned flipped_row = tile_row ^ (-(entry >> 10 & 1u) & 7);  // vertical flip: row 7 - r
    line_tiles.pixels[c] = line_tiles.pixels[c + 32] = uint16_t((entry & 0x1FF) * 64 + flipped_row * 8);
    line_tiles.look[c] = line_tiles.look[c + 32] = uint16_t(entry >> 9 & 15);
  }
}

// Plain tiles: the eight cache bytes read as one word (byte-reversed for a flipped tile),
// colours gathered before anything is stored, four pixels a store, and the priority mask
// written for every pixel. `place` moves the pixels up (positive) or down by whole pixels.
inline uint64_t four_pixels(uint64_t indices, const uint16_t* c) {
  return uint64_t(c[indices & 15]) | uint64_t(c[indices >> 8 & 15]) << 16 |
         uint64_t(c[indices >> 16 & 15]) << 32 | uint64_t(c[indices >> 24 & 15]) << 48;
}

void tile_plain(int column, int place, uint16_t* out, uint8_t* mask) {
  unsigned look = line_tiles.look[column];
  const uint16_t* colours = (look & look_sprite_palette) ? host_palette : host_palette + 16;
  uint64_t indices;
  memcpy(&indices, tile_cache + line_tiles.pixels[column], 8);
  if (look & look_hflip) indices = __builtin_bswap64(indices);
  indices = place >= 0 ? indices << (8 * place) : indices >> (-8 * place);
  uint64_t left = four_pixels(indices, colours), right = four_pixels(indices >> 32, colours);
  memcpy(out, &left, 8);
  memcpy(out + 4, &right, 8);
  // Cache bytes are 0-15: adding 0x7F to a byte sets its top bit exactly when it is not 0.
  uint64_t opaque = ((indices + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull) >> 7;
  uint64_t covered = (look & look_priority) ? opaque * 0xFF : 0;
  memcpy(mask, &covered, 8);
}

void tiles_plain(int column, int count, uint16_t* out, uint8_t* mask) {
  for (int i = 0; i < count; i++) tile_plain(column + i, 0, out + 8 * i, mask + 8 * i);
}

// `cols` columns of the picture from `out` on, showing name-table columns from `start` on moved
// right by `fine` pixels. With a fine scroll the columns at both ends show part of a tile:
// each is drawn as a whole store of eight pixels moved into place, the right one first, and
// the whole tiles drawn after them replace the pixels that are not theirs. Nothing is stored
// outside the region's 8 cols pixels.
void region_plain(int row, int start, int cols, int fine, uint16_t* out, uint8_t* mask) {
  decode_row_plain(row);
  if (fine) {
    const int last = 8 * cols - 8;
    tile_plain(start + cols, fine, out + last, mask + last);
    tile_plain(start, fine - 8, out, mask);
    start++, cols--, out += fine, mask += fine;
  }
  tiles_plain(start, cols, out, mask);
}
}  // namespace

void vdp_draw_background_plain(int line, uint16_t* line_image) {
  const vdp_line_scroll s = vdp_scroll_of(line);
  region_plain(s.row, s.start, s.lock_right ? 24 : 32, s.fine, line_image, vdp_bg_priority);
  if (s.lock_right) region_plain(line, s.start + 24, 8, s.fine, line_image + 192, vdp_bg_priority + 192);
}
