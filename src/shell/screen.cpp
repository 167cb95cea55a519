/*
 * Computes where the picture sits on the screen, then fills that box by mapping each box pixel
 * back to a source pixel with integer division.
 */
#include "shell/screen.hpp"

#include <algorithm>

#include "lcd/lcd.hpp"

screen_box screen_picture_box(picture_mode mode, int screen_w, int screen_h) {
  switch (mode) {
    case picture_mode::stretch:
      break;
    case picture_mode::aspect: {
      // Full height is tried first: 320x240 gives w = 266 and a left edge of 27.
      int w = screen_h * 10 / 9, h = screen_h;
      if (w > screen_w) {
        w = screen_w;
        h = screen_w * 9 / 10;
      }
      return {(screen_w - w) / 2, (screen_h - h) / 2, w, h};
    }
    case picture_mode::integer: {
      // 320x240 allows min(2, 1) = 1; on a screen smaller than the picture k stays 1 and the box
      // is cut to the screen.
      const int k = std::max(1, std::min(screen_w / lcd_width, screen_h / lcd_height));
      const int w = std::min(k * lcd_width, screen_w), h = std::min(k * lcd_height, screen_h);
      return {(screen_w - w) / 2, (screen_h - h) / 2, w, h};
    }
  }
  return {0, 0, screen_w, screen_h};
}

void screen_scale_nearest(uint16_t* destination, int pitch, const screen_box& box,
                          const uint16_t* picture) {
  int columns[4096];
  const int w = std::min(box.w, 4096);
  for (int x = 0; x < w; ++x) columns[x] = x * lcd_width / box.w;
  for (int y = 0; y < box.h; ++y) {
    // With box.h = 240, rows 0 and 1 read source row 0 and row 2 reads row 1.
    const uint16_t* source = picture + (y * lcd_height / box.h) * lcd_width;
    uint16_t* row = destination + (box.y + y) * pitch + box.x;
    for (int x = 0; x < w; ++x) row[x] = source[columns[x]];
  }
}
