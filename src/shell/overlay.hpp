#pragma once
// Text and panels drawn over the picture on the screen (RGB565), with the project's 3x5 font
// scaled up to stay readable: at scale 2 a character takes 8 x 14 pixels, 40 to a 320-pixel row.
#include <cstdint>

struct overlay_target {
  uint16_t* pixels;
  int width, height;
  int pitch;  // pixels per row
  int scale;  // font pixels are scale x scale screen pixels
};

constexpr int overlay_char_width = 4;   // font pixels, with the gap
constexpr int overlay_line_height = 7;  // font pixels, with the gaps

// The scale for a screen height: 2 at 240, larger on larger screens, at least 1.
constexpr int overlay_scale_for(int height) { return height / 120 < 1 ? 1 : height / 120; }

// Darkens the rectangle to a quarter of its brightness, so text over it reads on any picture.
void overlay_darken(const overlay_target& t, int x, int y, int w, int h);
// Draws text with its top left corner at (x, y), in screen pixels; clipped to the screen.
void overlay_text(const overlay_target& t, int x, int y, const char* text, uint16_t colour);
