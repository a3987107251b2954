// The video chip's older picture modes (register 0 bit 2, M4, clear), as games written for the
// earlier consoles use them: Graphic I and Graphic II, with their 32 sprites of one colour each,
// in the chip's fixed palette of 15 colours. Text and multicolour modes draw the backdrop.
#include "video/frame_surface.h"
#include "video/vdp.h"

namespace {
// The fixed palette as colour RAM values (--BBGGRR); colour 0 is transparent.
constexpr uint8_t legacy_colours[16] = {0x00, 0x00, 0x08, 0x0C, 0x10, 0x30, 0x01, 0x3C,
                                        0x02, 0x03, 0x05, 0x0F, 0x04, 0x33, 0x15, 0x3F};
constexpr int max_sprites = 32;
constexpr int sprites_per_line = 4;
constexpr uint8_t sprite_list_end = 0xD0;

// Colour indices 0-15 of one line of the background; 0 where the backdrop shows.
void background_line(int line, uint8_t* colours) {
  const bool graphic2 = vdp_regs[0] & 0x02;
  const int mode_bits = (vdp_regs[1] >> 3) & 3;  // M3 (bit 3) and M1 (bit 4)
  if (mode_bits != 0) {
    for (int x = 0; x < 256; x++) colours[x] = 0;  // text and multicolour: the backdrop only
    return;
  }
  const int row = line & 7;
  const uint8_t* names = vram + ((vdp_regs[2] & 0x0F) << 10) + (line >> 3) * 32;
  for (int column = 0; column < 32; column++) {
    const int name = names[column];
    uint8_t pattern, colour;
    if (graphic2) {
      // Three thirds of the screen each with 256 patterns; registers 3 and 4 mask the index.
      const int index = (line >> 6) * 256 + name;
      const int pattern_index = index & ((vdp_regs[4] & 3) << 8 | 0xFF);
      const int colour_index = index & ((vdp_regs[3] & 0x7F) << 3 | 7);
      pattern = vram[((vdp_regs[4] & 4) << 11) + pattern_index * 8 + row];
      colour = vram[((vdp_regs[3] & 0x80) << 6) + colour_index * 8 + row];
    } else {
      pattern = vram[((vdp_regs[4] & 7) << 11) + name * 8 + row];
      colour = vram[(vdp_regs[3] << 6) + (name >> 3)];
    }
    for (int bit = 0; bit < 8; bit++) {
      colours[column * 8 + bit] = (pattern << bit & 0x80) ? colour >> 4 : colour & 0x0F;
    }
  }
}

// The sprites of the line over colours: the earlier sprite wins, four a line at most; two opaque
// pixels on one spot set the collision flag.
void sprite_line(int line, uint8_t* colours) {
  const uint8_t* table = vram + ((vdp_regs[5] & 0x7F) << 7);
  const uint8_t* patterns = vram + ((vdp_regs[6] & 7) << 11);
  const int size = (vdp_regs[1] & 0x02) ? 16 : 8;
  const int zoom = (vdp_regs[1] & 0x01) ? 2 : 1;
  bool taken[256] = {};
  int shown = 0;
  for (int s = 0; s < max_sprites && shown < sprites_per_line; s++) {
    const uint8_t* sprite = table + s * 4;
    if (sprite[0] == sprite_list_end) break;
    int top = sprite[0] + 1;
    if (top > 224) top -= 256;  // near the bottom of the 0-255 range: partly above the screen
    const int y = (line - top) / zoom;
    if (line < top || y >= size) continue;
    shown++;
    const int colour = sprite[3] & 0x0F;
    const int left = sprite[1] - ((sprite[3] & 0x80) ? 32 : 0);
    const int name = size == 16 ? sprite[2] & 0xFC : sprite[2];
    const uint8_t* rows = patterns + name * 8 + y;
    const unsigned bits = unsigned(rows[0]) << 8 | (size == 16 ? rows[16] : 0);
    for (int p = 0; p < size * zoom; p++) {
      const int x = left + p;
      if (x < 0 || x > 255 || !(bits << (p / zoom) & 0x8000)) continue;
      if (taken[x]) {
        vdp_status |= 0x20;
        continue;
      }
      taken[x] = true;
      if (colour) colours[x] = uint8_t(colour);
    }
  }
}
}  // namespace

void vdp_draw_legacy_line(int line, uint16_t* image, int pitch) {
  uint8_t colours[256];
  background_line(line, colours);
  sprite_line(line, colours);
  uint16_t host[16];
  for (int c = 1; c < 16; c++) host[c] = vdp_cram_to_host(legacy_colours[c], video_pixel_depth);
  const int backdrop = vdp_regs[7] & 0x0F;
  host[0] = backdrop ? host[backdrop] : vdp_cram_to_host(0, video_pixel_depth);
  uint16_t* out = image + line * pitch;
  for (int x = 0; x < 256; x++) out[x] = host[colours[x]];
}
