#include <array>

#include "colorit/colorit.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "lcd/lcd.hpp"
#include "lcd/line.hpp"
#include "lcd/registers.hpp"

namespace {

constexpr int sprite_count = 40;
constexpr uint8_t sprite_top_offset = 16;  // OAM Y of a sprite whose top is line 0
constexpr uint8_t sprite_x_limit = 167;    // X - 1 at or past this is never drawn

constexpr std::array<uint8_t, 256> reversed_bits = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (byte & (1u << bit)) table[byte] |= static_cast<uint8_t>(0x80u >> bit);
    }
  }
  return table;
}();

struct sprite_shape {
  unsigned height;
  uint8_t tile_mask;     // tall sprites use an even/odd tile pair
  uint16_t custom_mask;  // and an even/odd custom tile pair
};

// The two bit-plane bytes of a sprite row; row runs 0-15 across both tiles of a tall sprite.
const uint8_t* sprite_row_bytes(unsigned base, unsigned tile, unsigned row,
                                const sprite_shape& shape) {
  const unsigned custom = ColorIt_tileCustom[tile] & shape.custom_mask;
  if (custom < ColorIt_customTileCount) return &ColorIt_tileData[16 * custom + 2 * row];
  return &mem_vram[16 * base + 2 * row];
}

}  // namespace

namespace {

struct selected_sprite {
  uint8_t entry;  // OAM entry number
  uint8_t row;    // row of the sprite on the current line, before a vertical flip
};

// The entries crossing the current line, highest number first as they are drawn.
std::array<selected_sprite, sprite_count> selected;
int selected_count = 0;

sprite_shape current_shape(uint8_t lcdc) {
  return (lcdc & lcdc_tall_sprites) ? sprite_shape{16, 0xFE, 0xFFFE}
                                    : sprite_shape{8, 0xFF, 0xFFFF};
}

}  // namespace

bool lcd_select_sprites() {
  selected_count = 0;
  const uint8_t lcdc = mem_io[io_lcdc];
  if (!(lcdc & lcdc_sprites_on)) return false;
  const unsigned height = current_shape(lcdc).height;
  const uint8_t ly = mem_io[io_ly];
  bool behind = false;
  for (int e = sprite_count - 1; e >= 0; --e) {
    const uint8_t* entry = &mem_oam[4 * e];
    const unsigned row = static_cast<uint8_t>(ly + sprite_top_offset - entry[0]);
    if (row >= height) continue;
    if (static_cast<uint8_t>(entry[1] - 1) >= sprite_x_limit) continue;
    selected[selected_count++] = {static_cast<uint8_t>(e), static_cast<uint8_t>(row)};
    behind |= (entry[3] & obj_behind_bg) != 0;
  }
  return behind;
}

bool lcd_draw_sprites(uint16_t* line, uint8_t pass) {
  const uint8_t lcdc = mem_io[io_lcdc];
  if (!(lcdc & lcdc_sprites_on)) return false;
  const sprite_shape shape = current_shape(lcdc);
  const uint8_t wanted_priority = pass ? 0 : obj_behind_bg;
  bool drawn = false;

  for (int s = 0; s < selected_count; ++s) {
    const uint8_t* entry = &mem_oam[4 * selected[s].entry];
    const uint8_t attributes = entry[3];
    if ((attributes & obj_behind_bg) != wanted_priority) continue;
    unsigned row = selected[s].row;
    const uint8_t x = entry[1];

    drawn = true;
    if (attributes & obj_flip_y) row = shape.height - 1 - row;
    const unsigned base = entry[2] & shape.tile_mask;
    const unsigned tile = base + (row >> 3);
    const uint16_t* palette = &ColorIt_palette[4 * ColorIt_tilePalette[tile]];
    const uint8_t* bytes = sprite_row_bytes(base, tile, row, shape);
    uint8_t low = bytes[0], high = bytes[1];
    if (attributes & obj_flip_x) {
      low = reversed_bits[low];
      high = reversed_bits[high];
    }
    const unsigned pixels = lcd_row_pixels(low, high);
    if (pixels == 0) continue;  // a transparent row
    const uint8_t* shades = &lcd_obj_shades[attributes & obj_palette_1 ? 4 : 0];
    uint16_t* out = line + x;
    for (int k = 0; k < 8; ++k) {
      const unsigned c = lcd_pixel_colour(pixels, k);
      if (c != 0) out[k] = palette[shades[c]] | LCD_MARK_BIT;
    }
  }
  return drawn;
}
