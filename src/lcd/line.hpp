#pragma once
// What the line renderer and the sprite passes of this unit share.
#include <array>
#include <cstdint>

// Shades 0-3 per colour number, decoded at the start of every drawn line: BGP for
// background and window; OBP0 in entries 0-3 and OBP1 in entries 4-7 for sprites.
extern std::array<uint8_t, 4> lcd_bg_shades;
extern std::array<uint8_t, 8> lcd_obj_shades;

// What lcd_select_sprites found on the current line.
struct lcd_line_sprites {
  // Changes whenever the sprites of this line differ from those found there before (0 with
  // sprites off), so a line drawn again with the same value and nothing else changed looks
  // the same.
  uint64_t version;
  bool behind;  // one of them is a behind-background sprite
};
// Finds the sprites that cross the current line, for both passes of lcd_draw_sprites.
lcd_line_sprites lcd_select_sprites();
// Draws the sprites of the current line: pass 0 those behind the background, pass 1 the rest.
// True when a sprite of the pass crossed the line, so its pixels may carry the mark.
bool lcd_draw_sprites(uint16_t* line, uint8_t pass);

// Bit i of a byte moved to bit 2i, to interleave the two bit planes of a tile row.
constexpr std::array<uint16_t, 256> lcd_plane_spread = [] {
  std::array<uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (byte & (1u << bit)) table[byte] |= static_cast<uint16_t>(1u << (2 * bit));
    }
  }
  return table;
}();

// The colour numbers of a tile row's 8 pixels, pixel k (0 leftmost) in bits 15-2k..14-2k.
inline unsigned lcd_row_pixels(uint8_t low_plane, uint8_t high_plane) {
  return lcd_plane_spread[low_plane] | (lcd_plane_spread[high_plane] << 1);
}

inline unsigned lcd_pixel_colour(unsigned pixels, int k) { return (pixels >> (14 - 2 * k)) & 3; }
