#include <algorithm>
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

// A sprite as it crosses one line: what drawing it there takes from the sprite table.
struct selected_sprite {
  uint8_t row;  // row of the sprite on the line, before a vertical flip
  uint8_t x;
  uint8_t tile;
  uint8_t attributes;

  bool operator==(const selected_sprite&) const = default;
};

// The sprites crossing a line, highest entry number first as they are drawn.
struct line_sprites {
  int count = 0;
  bool behind = false;  // one of them is a behind-background sprite
  std::array<selected_sprite, sprite_count> sprites{};

  bool same_sprites(const line_sprites& other) const {
    return count == other.count &&
           std::equal(sprites.begin(), sprites.begin() + count, other.sprites.begin());
  }
};

// Built for lines built_from-143 from the sprite table and the sprite height at the time; a
// write to the table, a new height or an earlier line builds them again. A line's version
// counts the builds that changed its sprites.
std::array<line_sprites, lcd_height> lists;
std::array<uint64_t, lcd_height> versions{};
int built_from = lcd_height;
unsigned built_height = 0;
std::array<uint8_t, 4 * sprite_count> built_table{};  // the sprite table the lists came from

// The list of the current line, for both passes.
const line_sprites* selected = &lists[0];
int selected_count = 0;

sprite_shape current_shape(uint8_t lcdc) {
  return (lcdc & lcdc_tall_sprites) ? sprite_shape{16, 0xFE, 0xFFFE}
                                    : sprite_shape{8, 0xFF, 0xFFFF};
}

void build_lists(int from, unsigned height) {
  static std::array<line_sprites, lcd_height> built;
  for (int y = from; y < lcd_height; ++y) {
    built[y].count = 0;
    built[y].behind = false;
  }
  for (int e = sprite_count - 1; e >= 0; --e) {
    const uint8_t* entry = &mem_oam[4 * e];
    if (static_cast<uint8_t>(entry[1] - 1) >= sprite_x_limit) continue;
    const int top = entry[0] - sprite_top_offset;
    const int first = std::max(top, from);
    const int end = std::min(top + static_cast<int>(height), lcd_height);
    const bool behind = (entry[3] & obj_behind_bg) != 0;
    for (int y = first; y < end; ++y) {
      line_sprites& list = built[y];
      list.sprites[list.count++] = {static_cast<uint8_t>(y - top), entry[1], entry[2], entry[3]};
      list.behind |= behind;
    }
  }
  for (int y = from; y < lcd_height; ++y) {
    if (built[y].same_sprites(lists[y])) continue;
    lists[y].count = built[y].count;
    lists[y].behind = built[y].behind;
    std::copy_n(built[y].sprites.begin(), built[y].count, lists[y].sprites.begin());
    ++versions[y];
  }
  built_from = from;
  built_height = height;
  std::copy_n(mem_oam, built_table.size(), built_table.begin());
  lcd_sprites_stale = 0;
}

// Games copy their sprite table by OAM DMA every frame, mostly unchanged.
bool table_as_built() {
  return std::equal(built_table.begin(), built_table.end(), mem_oam);
}

}  // namespace

uint8_t lcd_sprites_stale = 1;

lcd_line_sprites lcd_select_sprites() {
  selected_count = 0;
  const uint8_t lcdc = mem_io[io_lcdc];
  if (!(lcdc & lcdc_sprites_on)) return {0, false};
  const unsigned height = current_shape(lcdc).height;
  const uint8_t ly = mem_io[io_ly];
  if (ly >= lcd_height) [[unlikely]]
    return {0, false};
  if (height != built_height || ly < built_from) [[unlikely]] {
    build_lists(ly, height);
  } else if (lcd_sprites_stale) [[unlikely]] {
    if (table_as_built())
      lcd_sprites_stale = 0;
    else
      build_lists(ly, height);
  }
  selected = &lists[ly];
  selected_count = selected->count;
  return {versions[ly], selected->behind};
}

bool lcd_draw_sprites(uint16_t* line, uint8_t pass) {
  const uint8_t lcdc = mem_io[io_lcdc];
  if (!(lcdc & lcdc_sprites_on)) return false;
  const sprite_shape shape = current_shape(lcdc);
  const uint8_t wanted_priority = pass ? 0 : obj_behind_bg;
  bool drawn = false;

  for (int s = 0; s < selected_count; ++s) {
    const selected_sprite& sprite = selected->sprites[s];
    const uint8_t attributes = sprite.attributes;
    if ((attributes & obj_behind_bg) != wanted_priority) continue;
    unsigned row = sprite.row;
    const uint8_t x = sprite.x;

    drawn = true;
    if (attributes & obj_flip_y) row = shape.height - 1 - row;
    const unsigned base = sprite.tile & shape.tile_mask;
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
