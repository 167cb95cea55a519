#pragma once
// Bits of the LCD registers, shared by the timing, line and sprite code of this unit.
#include <cstdint>

enum lcdc_bit : uint8_t {
  lcdc_bg_on = 0x01,
  lcdc_sprites_on = 0x02,
  lcdc_tall_sprites = 0x04,
  lcdc_bg_map_high = 0x08,     // background map at 0x9C00, else 0x9800
  lcdc_unsigned_tiles = 0x10,  // tiles from 0x8000, else signed from 0x9000
  lcdc_window_on = 0x20,
  lcdc_window_map_high = 0x40,  // window map at 0x9C00, else 0x9800
  lcdc_display_on = 0x80,
};

enum stat_bit : uint8_t {
  stat_mode_mask = 0x03,
  stat_coincidence = 0x04,
  stat_hblank_source = 0x08,  // the STAT interrupt sources
  stat_vblank_source = 0x10,
  stat_oam_source = 0x20,
  stat_lyc_source = 0x40,
  stat_writable = 0xF8,  // the mode and coincidence bits are the LCD's own
};

enum lcd_mode : uint8_t {
  lcd_mode_hblank = 0,
  lcd_mode_vblank = 1,
  lcd_mode_oam_search = 2,
  lcd_mode_transfer = 3,
};

enum obj_attribute_bit : uint8_t {
  obj_palette_1 = 0x10,
  obj_flip_x = 0x20,
  obj_flip_y = 0x40,
  obj_behind_bg = 0x80,
};
