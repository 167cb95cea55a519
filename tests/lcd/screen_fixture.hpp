#pragma once
// Video RAM, OAM, registers and colour tables built by hand for the line renderer tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "colorit/colorit.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "lcd/lcd.hpp"

// Colour of shade s in palette p: distinct for every pair, bit 5 clear.
constexpr uint16_t shade_colour(int p, int s) {
  return static_cast<uint16_t>((p << 8) | (s << 1) | 0x40);
}

class ScreenTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::fill(std::begin(mem_io), std::end(mem_io), 0);
    std::fill(std::begin(mem_vram), std::end(mem_vram), 0);
    std::fill(std::begin(mem_oam), std::end(mem_oam), 0);
    std::fill(std::begin(ColorIt_tilePalette), std::end(ColorIt_tilePalette), 0);
    std::fill(std::begin(ColorIt_tileCustom), std::end(ColorIt_tileCustom), 0xFFFF);
    std::fill(std::begin(ColorIt_tileData), std::end(ColorIt_tileData), 0);
    for (int p = 0; p < 256; ++p) {
      for (int s = 0; s < 4; ++s) ColorIt_palette[4 * p + s] = shade_colour(p, s);
    }
    lcd_draw_init();
    std::fill(lcd_frame_buffer, lcd_frame_buffer + lcd_height * lcd_buffer_width, 0);
    mem_io[io_lcdc] = 0x91;  // on, unsigned tiles, background on, maps at 0x9800
    mem_io[io_bgp] = 0xE4;   // colour number c shows shade c
    mem_io[io_obp0] = 0xE4;
    mem_io[io_obp1] = 0xE4;
    lcd_window_line = 0;
  }

  static void set_tile_row(uint8_t* tile, int row, uint8_t low, uint8_t high) {
    tile[2 * row] = low;
    tile[2 * row + 1] = high;
  }
  static uint8_t* vram_tile(int number) { return &mem_vram[16 * number]; }
  // Every pixel of the tile has colour number c.
  static void solid_tile(uint8_t* tile, int c) {
    for (int row = 0; row < 8; ++row) {
      set_tile_row(tile, row, (c & 1) ? 0xFF : 0, (c & 2) ? 0xFF : 0);
    }
  }
  static void fill_map(uint16_t map_offset, uint8_t entry) {
    std::fill(&mem_vram[map_offset], &mem_vram[map_offset + 1024], entry);
  }
  static void set_sprite(int entry, uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes) {
    uint8_t* s = &mem_oam[4 * entry];
    s[0] = y;
    s[1] = x;
    s[2] = tile;
    s[3] = attributes;
  }

  // The tests write memory and tables in place, not through the bus or the script commands,
  // so the LCD is told that anything may have changed.
  static void draw(uint8_t ly) {
    mem_io[io_ly] = ly;
    lcd_forget_drawing();
    lcd_draw_line();
  }
  // Picture column x of line y as the screen gets it.
  static uint16_t shown(int y, int x) {
    std::vector<uint16_t> screen(lcd_width * lcd_height);
    lcd_copy_to_buffer(screen.data(), lcd_width);
    return screen[y * lcd_width + x];
  }
  static std::vector<uint16_t> shown_line(int y) {
    std::vector<uint16_t> screen(lcd_width * lcd_height);
    lcd_copy_to_buffer(screen.data(), lcd_width);
    return {screen.begin() + y * lcd_width, screen.begin() + (y + 1) * lcd_width};
  }
  static uint16_t raw(int y, int pixel) { return lcd_frame_buffer[y * lcd_buffer_width + pixel]; }
};
