/*
 * Draws straight into the target's pixels, dropping whatever falls outside the screen. Text goes
 * from character to font rows to one scaled block per set bit; a panel must be darkened before its
 * text is drawn, or the text is dimmed too.
 */
#include "shell/overlay.hpp"

#include "headless/font.hpp"

namespace {

void plot_block(const overlay_target& t, int x, int y, uint16_t colour) {
  for (int dy = 0; dy < t.scale; ++dy) {
    const int row = y + dy;
    if (row < 0 || row >= t.height) continue;
    for (int dx = 0; dx < t.scale; ++dx) {
      const int column = x + dx;
      if (column >= 0 && column < t.width) t.pixels[row * t.pitch + column] = colour;
    }
  }
}

}  // namespace

void overlay_darken(const overlay_target& t, int x, int y, int w, int h) {
  // Only the start is clamped, the end still counts from y: y = -4 with h = 10 darkens rows 0 to
  // 5.
  for (int row = y < 0 ? 0 : y; row < y + h && row < t.height; ++row)
    for (int column = x < 0 ? 0 : x; column < x + w && column < t.width; ++column) {
      uint16_t& p = t.pixels[row * t.pitch + column];
      // White, 0xFFFF, becomes 0x39E7.
      p = static_cast<uint16_t>((p >> 2) & 0x39E7);  // each field / 4, no carry between them
    }
}

void overlay_text(const overlay_target& t, int x, int y, const char* text, uint16_t colour) {
  for (; *text; ++text, x += overlay_char_width * t.scale) {
    const auto& rows = font_rows(*text);
    for (int r = 0; r < font_height; ++r)
      for (int c = 0; c < font_width; ++c)
        if (rows[r] >> (font_width - 1 - c) & 1)
          plot_block(t, x + c * t.scale, y + (r + 1) * t.scale, colour);
  }
}
