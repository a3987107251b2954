// Icon 104 and joypad picture 113, drawn from a few shapes.
#include "resources/resources.h"

namespace {
constexpr uint32_t colour_clear = 0x00000000;
constexpr uint32_t colour_body = 0xFF2A2A30;
constexpr uint32_t colour_edge = 0xFF8A8A96;
constexpr uint32_t colour_pad = 0xFF101014;
constexpr uint32_t colour_button = 0xFFC83232;
constexpr uint32_t colour_blue = 0xFF2850B4;
constexpr uint32_t colour_white = 0xFFF0F0F0;

// Inside a rectangle with corners rounded by radius r.
bool in_rounded(int x, int y, int left, int top, int right, int bottom, int r) {
  if (x < left || x >= right || y < top || y >= bottom) return false;
  int cx = x < left + r ? left + r : x >= right - r ? right - r - 1 : x;
  int cy = y < top + r ? top + r : y >= bottom - r ? bottom - r - 1 : y;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool in_circle(int x, int y, int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }

bool in_box(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}
}  // namespace

void resource_draw_icon(uint32_t* pixels) { resource_draw_icon_at(pixels, resource_icon_size); }

// The shape lives on a 32-unit square: a blue rounded square with a white "V" of two strokes
// meeting at the bottom centre. Each pixel averages 4 x 4 samples, so every size is smooth.
void resource_draw_icon_at(uint32_t* pixels, int size) {
  constexpr int samples = 4;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      int blue = 0, white = 0;
      for (int sy = 0; sy < samples; sy++) {
        for (int sx = 0; sx < samples; sx++) {
          const double u = (x + (sx + 0.5) / samples) * 32 / size, v = (y + (sy + 0.5) / samples) * 32 / size;
          const double cu = u < 6 ? 6 : u > 26 ? 26 : u, cv = v < 6 ? 6 : v > 26 ? 26 : v;
          if ((u - cu) * (u - cu) + (v - cv) * (v - cv) > 36) continue;
          const double left_stroke = u - (5 + (v - 4) * 0.375), right_stroke = (27 - (v - 4) * 0.375) - u;
          const bool on_v =
              v >= 4 && v < 28 && ((left_stroke >= 0 && left_stroke < 4.5) || (right_stroke >= 0 && right_stroke < 4.5));
          on_v ? white++ : blue++;
        }
      }
      const int covered = blue + white;
      if (covered == 0) {
        pixels[y * size + x] = colour_clear;
        continue;
      }
      auto channel = [&](int shift) {
        return uint32_t((((colour_blue >> shift) & 0xFF) * blue + ((colour_white >> shift) & 0xFF) * white) / covered);
      };
      const uint32_t alpha = uint32_t(255 * covered / (samples * samples));
      pixels[y * size + x] = alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
    }
  }
}

void resource_draw_joypad(uint32_t* pixels) {
  constexpr int w = resource_joypad_width, h = resource_joypad_height;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint32_t colour = colour_clear;
      if (in_rounded(x, y, 4, 8, w - 4, h - 8, 24)) colour = colour_edge;
      if (in_rounded(x, y, 7, 11, w - 7, h - 11, 21)) colour = colour_body;
      // Direction pad: a cross on the left.
      if (in_box(x, y, 38, 50, 92, 70) || in_box(x, y, 55, 33, 75, 87)) colour = colour_pad;
      // Buttons 1 and 2 on the right.
      if (in_circle(x, y, 168, 64, 15) || in_circle(x, y, 208, 56, 15)) colour = colour_button;
      pixels[y * w + x] = colour;
    }
  }
}
