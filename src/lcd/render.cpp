#include <algorithm>
#include <array>
#include <cstring>

#include "colorit/colorit.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "lcd/lcd.hpp"
#include "lcd/line.hpp"
#include "lcd/registers.hpp"

uint16_t* lcd_frame_buffer = nullptr;
std::array<uint8_t, 4> lcd_bg_shades;
std::array<uint8_t, 8> lcd_obj_shades;

namespace {

constexpr int visible_end = lcd_margin + lcd_width;  // first right-margin pixel, 168
constexpr int tiles_per_bg_line = 21;
constexpr uint16_t map_low = 0x1800;   // 0x9800 in video RAM
constexpr uint16_t map_high = 0x1C00;  // 0x9C00
constexpr uint8_t window_last_wx = 166;

// Static storage cannot fail to allocate; lcd_draw_init hands it out.
alignas(64) std::array<uint16_t, lcd_height * lcd_buffer_width> frame_storage{};

void decode_shades(uint8_t palette, uint8_t* shades) {
  for (int c = 0; c < 4; ++c) shades[c] = (palette >> (2 * c)) & 3;
}

// Colours of the last palette used on this line: per colour number (1-3 marked), and per
// pair of colour numbers as two pixels in one word, left pixel in the low half.
struct shaded_colours {
  std::array<uint16_t, 4> single;
  std::array<uint32_t, 16> pair;
};

class shaded_palette {
 public:
  // Keeps the colours of the last palette while BGP and that palette's entries are unchanged.
  void revalidate(uint8_t bgp) {
    if (palette_ < 0) return;
    std::array<uint16_t, 4> row;
    std::memcpy(row.data(), &ColorIt_palette[4 * palette_], sizeof row);
    if (bgp != bgp_ || row != source_) palette_ = -1;
  }
  const shaded_colours& colours(uint8_t palette) {
    if (palette != palette_) [[unlikely]] {
      palette_ = palette;
      bgp_ = mem_io[io_bgp];
      const uint16_t* row = &ColorIt_palette[4 * palette];
      std::memcpy(source_.data(), row, sizeof source_);
      colours_.single[0] = row[lcd_bg_shades[0]];
      for (int c = 1; c < 4; ++c) colours_.single[c] = row[lcd_bg_shades[c]] | LCD_MARK_BIT;
      for (unsigned i = 0; i < 16; ++i) {
        colours_.pair[i] = colours_.single[i >> 2] | (uint32_t{colours_.single[i & 3]} << 16);
      }
    }
    return colours_;
  }

 private:
  int palette_ = -1;
  uint8_t bgp_ = 0;
  std::array<uint16_t, 4> source_{};
  shaded_colours colours_{};
};

shaded_palette bg_palette;

// Set when a behind-background sprite may have marked pixels of the current line.
bool line_has_marks = false;

// One background or window tile row, ready to draw.
struct tile_row {
  unsigned pixels;
  const shaded_colours* colours;
};

unsigned map_tile_number(uint8_t entry, bool unsigned_tiles) {
  return unsigned_tiles ? entry : 256 + static_cast<int8_t>(entry);
}

[[gnu::always_inline]] inline tile_row fetch_tile_row(unsigned tile, unsigned row) {
  const unsigned custom = ColorIt_tileCustom[tile];
  const uint8_t* bytes = custom < ColorIt_customTileCount ? &ColorIt_tileData[16 * custom + 2 * row]
                                                          : &mem_vram[16 * tile + 2 * row];
  return {lcd_row_pixels(bytes[0], bytes[1]), &bg_palette.colours(ColorIt_tilePalette[tile])};
}

// Colour 0 keeps a pixel already marked on this line (a behind-background sprite).
void draw_tile_row_over_marks(uint16_t* out, tile_row row) {
  for (int k = 0; k < 8; ++k) {
    const unsigned c = lcd_pixel_colour(row.pixels, k);
    const uint16_t old = out[k];
    out[k] = (c == 0 && (old & LCD_MARK_BIT)) ? old : row.colours->single[c];
  }
}

// Without marks under it the row is four stores of two pixels each.
[[gnu::always_inline]] inline void draw_tile_row(uint16_t* out, tile_row row) {
  if (line_has_marks) [[unlikely]] {
    draw_tile_row_over_marks(out, row);
    return;
  }
  for (int j = 0; j < 4; ++j) {
    const uint32_t two = row.colours->pair[(row.pixels >> (12 - 4 * j)) & 15];
    std::memcpy(out + 2 * j, &two, sizeof two);
  }
}

// Tiles that lie wholly in [cover_start, visible_end) are skipped: the window clears and
// redraws those pixels anyway.
void draw_background(uint16_t* line, uint8_t lcdc, uint8_t ly, int cover_start) {
  const unsigned v = ly + mem_io[io_scy];
  const unsigned row = v & 7;
  const uint8_t* map =
      &mem_vram[(lcdc & lcdc_bg_map_high ? map_high : map_low) + 32 * ((v >> 3) & 31)];
  const uint8_t scx = mem_io[io_scx];
  const bool unsigned_tiles = lcdc & lcdc_unsigned_tiles;
  const int first_pixel = lcd_margin - (scx & 7);
  const unsigned first_column = scx >> 3;
  for (int i = 0; i < tiles_per_bg_line; ++i) {
    const int start = first_pixel + 8 * i;
    if (start >= cover_start && start + 8 <= visible_end) continue;
    const uint8_t entry = map[(first_column + i) & 31];
    draw_tile_row(line + start, fetch_tile_row(map_tile_number(entry, unsigned_tiles), row));
  }
}

bool window_on_line(uint8_t lcdc, uint8_t ly) {
  return (lcdc & lcdc_window_on) && ly >= mem_io[io_wy] && mem_io[io_wx] <= window_last_wx;
}

void draw_window(uint16_t* line, uint8_t lcdc, uint8_t ly) {
  const uint8_t wx = mem_io[io_wx];
  if (!window_on_line(lcdc, ly)) return;
  const uint8_t w = lcd_window_line++;
  // The window hides everything under it, so its colour 0 is always drawn.
  std::memset(line + wx + 1, 0, sizeof(uint16_t) * (visible_end - (wx + 1)));
  const uint8_t* map =
      &mem_vram[(lcdc & lcdc_window_map_high ? map_high : map_low) + 32 * (w >> 3)];
  const bool unsigned_tiles = lcdc & lcdc_unsigned_tiles;
  const int tiles = (window_last_wx - wx) / 8 + 1;
  uint16_t* out = line + wx + 1;
  for (int i = 0; i < tiles; ++i, out += 8) {
    draw_tile_row(out, fetch_tile_row(map_tile_number(map[i], unsigned_tiles), w & 7));
  }
}

}  // namespace

uint16_t* lcd_draw_init() {
  lcd_frame_buffer = frame_storage.data();
  return lcd_frame_buffer;
}

void lcd_draw_line() {
  const uint8_t ly = mem_io[io_ly];
  if (ly >= lcd_height) [[unlikely]]
    return;  // only a damaged state can get here
  decode_shades(mem_io[io_bgp], lcd_bg_shades.data());
  decode_shades(mem_io[io_obp0], &lcd_obj_shades[0]);
  decode_shades(mem_io[io_obp1], &lcd_obj_shades[4]);
  bg_palette.revalidate(mem_io[io_bgp]);

  uint16_t* line = &frame_storage[ly * lcd_buffer_width];
  const uint8_t lcdc = mem_io[io_lcdc];
  const bool display_on = lcdc & lcdc_display_on;
  const bool behind_sprites = display_on && lcd_select_sprites();
  // The background overwrites every picture pixel, so without it or a behind-background sprite
  // (whose marks must start from an unmarked line) the fill never shows.
  if (!display_on || !(lcdc & lcdc_bg_on) || behind_sprites) {
    const uint16_t fill = ColorIt_palette[lcd_bg_shades[0]];
    for (int x = lcd_margin; x < visible_end; ++x) line[x] = fill;
  }
  if (!display_on) return;
  line_has_marks = lcd_draw_sprites(line, 0);
  const bool window = window_on_line(lcdc, ly);
  if (lcdc & lcdc_bg_on) draw_background(line, lcdc, ly, window ? mem_io[io_wx] + 1 : visible_end);
  draw_window(line, lcdc, ly);
  lcd_draw_sprites(line, 1);
}

int lcd_frame_blank = 0;

void lcd_copy_to_buffer(uint16_t* destination, int pitch) {
  if (pitch < lcd_width || destination == nullptr) return;
  constexpr uint32_t unmark_pair = 0xFFDFFFDF;  // clears the mark bit of both pixels
  const int step = lcd_width + 2 * ((pitch - lcd_width) / 2);
  if (lcd_frame_blank) {
    // The lightest colour, without disturbing the lines the LCD has drawn for the next frame.
    for (int y = 0; y < lcd_height; ++y, destination += step)
      std::fill_n(destination, lcd_width, ColorIt_palette[0]);
    return;
  }
  for (int y = 0; y < lcd_height; ++y, destination += step) {
    const uint16_t* source = &frame_storage[y * lcd_buffer_width + lcd_margin];
    for (int x = 0; x < lcd_width; x += 2) {
      uint32_t pair;
      std::memcpy(&pair, source + x, sizeof pair);
      pair &= unmark_pair;
      std::memcpy(destination + x, &pair, sizeof pair);
    }
  }
}
