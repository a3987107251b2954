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

void resource_draw_icon(uint32_t* pixels) {
  constexpr int n = resource_icon_size;
  for (int y = 0; y < n; y++) {
    for (int x = 0; x < n; x++) {
      uint32_t colour = in_rounded(x, y, 0, 0, n, n, 6) ? colour_blue : colour_clear;
      // A "V" of two strokes meeting at the bottom centre.
      int left_stroke = x - (6 + y * 10 / 26), right_stroke = (25 - y * 10 / 26) - x;
      if (y >= 4 && y < 28 && ((left_stroke >= 0 && left_stroke < 4) || (right_stroke >= 0 && right_stroke < 4)))
        colour = colour_white;
      pixels[y * n + x] = colour;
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
