#include <algorithm>
#include <array>
#include <bit>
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

// Set when a behind-background sprite may have marked pixels of the current line.
bool line_has_marks = false;

constexpr int decoded_rows = 8 * ColorIt_tileCount;
constexpr uint16_t no_stamp = 0;

// One background or window tile row as it is stored: colour 0 unmarked, colours 1-3 marked.
struct alignas(16) decoded_row {
  std::array<uint16_t, 8> pixels;
};
std::array<decoded_row, decoded_rows> rows;
uint16_t current_stamp = 1;
int decoded_bgp = -1;  // BGP the decoded rows were shaded with

void forget_tile_rows() {
  if (++current_stamp == no_stamp) {
    std::fill(std::begin(lcd_tile_row_stamp), std::end(lcd_tile_row_stamp), no_stamp);
    current_stamp = 1;
  }
}

[[gnu::noinline]] void decode_row(unsigned index) {
  const unsigned tile = index >> 3, row = index & 7;
  const unsigned custom = ColorIt_tileCustom[tile];
  const uint8_t* bytes = custom < ColorIt_customTileCount ? &ColorIt_tileData[16 * custom + 2 * row]
                                                          : &mem_vram[2 * index];
  const unsigned pixels = lcd_row_pixels(bytes[0], bytes[1]);
  const uint16_t* palette = &ColorIt_palette[4 * ColorIt_tilePalette[tile]];
  std::array<uint16_t, 4> colours;
  colours[0] = palette[lcd_bg_shades[0]];
  for (int c = 1; c < 4; ++c) colours[c] = palette[lcd_bg_shades[c]] | LCD_MARK_BIT;
  for (int k = 0; k < 8; ++k) rows[index].pixels[k] = colours[lcd_pixel_colour(pixels, k)];
  lcd_tile_row_stamp[index] = current_stamp;
}

// The pixels of a tile row (8 x tile + row), decoded when they are not at hand.
[[gnu::always_inline]] inline const uint16_t* tile_row(unsigned index) {
  if (lcd_tile_row_stamp[index] != current_stamp) [[unlikely]]
    decode_row(index);
  return rows[index].pixels.data();
}

// Map entries name tiles by LCDC bit 4: 0-255 as they are, or 0-127 as 256-383 and 128-255
// as they are. Per mode and entry, the decoded-row index of row 0 of the tile it names.
constexpr std::array<std::array<uint16_t, 256>, 2> first_row_of_entry = [] {
  std::array<std::array<uint16_t, 256>, 2> table{};
  for (unsigned entry = 0; entry < 256; ++entry) {
    table[0][entry] = static_cast<uint16_t>(8 * (entry < 128 ? 256 + entry : entry));
    table[1][entry] = static_cast<uint16_t>(8 * entry);
  }
  return table;
}();

const uint16_t* first_rows(uint8_t lcdc) {
  return first_row_of_entry[(lcdc & lcdc_unsigned_tiles) ? 1 : 0].data();
}

// Colour 0 keeps a pixel already marked on this line (a behind-background sprite).
void draw_tile_row_over_marks(uint16_t* out, const uint16_t* pixels) {
  for (int k = 0; k < 8; ++k) {
    const uint16_t old = out[k];
    out[k] = (!(pixels[k] & LCD_MARK_BIT) && (old & LCD_MARK_BIT)) ? old : pixels[k];
  }
}

// `count` tile rows from map cells column, column + 1, ... (wrapping at 32), one after the
// other from `out` on; without marks under them each row is one copy of 16 bytes.
template <bool over_marks>
void draw_tiles(uint16_t* out, const uint8_t* map, unsigned column, int count, unsigned row,
                const uint16_t* first_rows) {
  for (int i = 0; i < count; ++i, out += 8) {
    const uint16_t* pixels = tile_row(first_rows[map[(column + i) & 31]] + row);
    if constexpr (over_marks) {
      draw_tile_row_over_marks(out, pixels);
    } else {
      std::memcpy(out, pixels, 8 * sizeof(uint16_t));
    }
  }
}

void draw_tiles(uint16_t* out, const uint8_t* map, unsigned column, int count, unsigned row,
                const uint16_t* first_rows) {
  if (line_has_marks) [[unlikely]] {
    draw_tiles<true>(out, map, column, count, row, first_rows);
  } else {
    draw_tiles<false>(out, map, column, count, row, first_rows);
  }
}

// Tiles 0-19 that lie wholly in [cover_start, visible_end) are skipped: the window clears and
// redraws those pixels anyway. Tile 20 always reaches past the picture, so it is drawn.
void draw_background(uint16_t* line, uint8_t lcdc, uint8_t ly, int cover_start) {
  const unsigned v = ly + mem_io[io_scy];
  const uint8_t* map =
      &mem_vram[(lcdc & lcdc_bg_map_high ? map_high : map_low) + 32 * ((v >> 3) & 31)];
  const uint8_t scx = mem_io[io_scx];
  const int first_pixel = lcd_margin - (scx & 7);
  const unsigned first_column = scx >> 3;
  constexpr int last = tiles_per_bg_line - 1;
  const int gap = cover_start - first_pixel;
  const int before_cover = gap <= 0 ? 0 : std::min((gap + 7) / 8, last);
  const uint16_t* rows_of = first_rows(lcdc);
  draw_tiles(line + first_pixel, map, first_column, before_cover, v & 7, rows_of);
  draw_tiles(line + first_pixel + 8 * last, map, first_column + last, 1, v & 7, rows_of);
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
  const int tiles = (window_last_wx - wx) / 8 + 1;
  draw_tiles(line + wx + 1, map, 0, tiles, w & 7, first_rows(lcdc));
}

// What a drawn line was drawn from besides video RAM, the sprite table and the colour tables:
// LCDC, SCY, SCX, BGP, OBP0, OBP1, WY and WX, and the window line it started with; and the
// count of changes to the rest at the time. A line whose inputs are those of its last drawing
// is in the frame buffer already.
struct line_inputs {
  uint64_t registers;  // LCDC, SCY, SCX and BGP where they lie in mem_io, the rest cleared
  uint32_t more_registers;  // OBP0, OBP1, WY and WX
  uint8_t window_line;
  // The sum of counts that only grow: the changes to the tile patterns and colour tables, to
  // the map rows of the background and the window on this line, and to its sprites. With the
  // registers the same, the same counts are summed, so an equal sum means none of them moved.
  // 0 for a line not drawn yet.
  uint64_t versions;

  bool operator==(const line_inputs&) const = default;
};
std::array<line_inputs, lcd_height> drawn_lines{};
// Counts the changes of the tile patterns and the colour tables, and of each group of four map
// rows (8 groups per map) on its own.
uint64_t changes = 1;
constexpr int map_chunks = 16;
constexpr int first_map_chunk = 48;
constexpr unsigned map_rows_per_chunk = 4;
constexpr uint64_t pattern_chunks = (uint64_t{1} << first_map_chunk) - 1;
std::array<uint64_t, map_chunks> map_versions{};

void count_vram_changes() {
  const uint64_t written = lcd_vram_chunks_written;
  lcd_vram_chunks_written = 0;
  if (written & pattern_chunks) ++changes;
  for (uint64_t maps = written >> first_map_chunk; maps != 0; maps &= maps - 1)
    ++map_versions[std::countr_zero(maps)];
}

uint64_t map_version(bool high_map, unsigned map_row) {
  return map_versions[(high_map ? map_chunks / 2 : 0) + (map_row & 31) / map_rows_per_chunk];
}

// Keeps LCDC, SCY, SCX and BGP of the eight registers from LCDC on; STAT, LY, LYC and DMA
// change nothing drawn.
constexpr uint64_t drawn_register_mask =
    std::bit_cast<uint64_t>(std::array<uint8_t, 8>{0xFF, 0, 0xFF, 0xFF, 0, 0, 0, 0xFF});
static_assert(io_lcdc + 2 == io_scy && io_lcdc + 3 == io_scx && io_lcdc + 7 == io_bgp &&
              io_bgp + 1 == io_obp0 && io_obp0 + 1 == io_obp1 && io_obp1 + 1 == io_wy &&
              io_wy + 1 == io_wx);

line_inputs current_inputs(uint64_t sprites_version) {
  line_inputs inputs{};
  std::memcpy(&inputs.registers, &mem_io[io_lcdc], sizeof inputs.registers);
  inputs.registers &= drawn_register_mask;
  std::memcpy(&inputs.more_registers, &mem_io[io_obp0], sizeof inputs.more_registers);
  inputs.window_line = lcd_window_line;
  const uint8_t lcdc = mem_io[io_lcdc];
  inputs.versions = changes + sprites_version +
                    map_version(lcdc & lcdc_bg_map_high, (mem_io[io_ly] + mem_io[io_scy]) >> 3) +
                    map_version(lcdc & lcdc_window_map_high, lcd_window_line >> 3);
  return inputs;
}

// lcd_select_sprites has found the line's sprites; behind_sprites: one of them is behind the
// background. Out of line, so a line kept costs no register saves.
[[gnu::noinline]] void draw_line(uint8_t ly, bool behind_sprites) {
  decode_shades(mem_io[io_bgp], lcd_bg_shades.data());
  decode_shades(mem_io[io_obp0], &lcd_obj_shades[0]);
  decode_shades(mem_io[io_obp1], &lcd_obj_shades[4]);
  if (mem_io[io_bgp] != decoded_bgp) [[unlikely]] {
    decoded_bgp = mem_io[io_bgp];
    forget_tile_rows();
  }

  uint16_t* line = &frame_storage[ly * lcd_buffer_width];
  const uint8_t lcdc = mem_io[io_lcdc];
  const bool display_on = lcdc & lcdc_display_on;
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


}  // namespace

uint64_t lcd_vram_chunks_written = 0;
uint16_t lcd_tile_row_stamp[lcd_vram_rows];

void lcd_forget_drawing() {
  forget_tile_rows();
  lcd_oam_written();
  ++changes;
}

void lcd_draw_line() {
  const uint8_t ly = mem_io[io_ly];
  if (ly >= lcd_height) [[unlikely]]
    return;  // only a damaged state can get here
  if (lcd_vram_chunks_written) [[unlikely]]
    count_vram_changes();
  const uint8_t lcdc = mem_io[io_lcdc];
  const bool display_on = lcdc & lcdc_display_on;
  const lcd_line_sprites sprites =
      display_on && !lcd_oam_held ? lcd_select_sprites() : lcd_line_sprites{0, false};
  const line_inputs inputs = current_inputs(sprites.version);
  if (inputs == drawn_lines[ly]) {
    // As drawing it would, the line counts for the window.
    if (display_on && window_on_line(lcdc, ly)) ++lcd_window_line;
    return;
  }
  draw_line(ly, sprites.behind);
  drawn_lines[ly] = inputs;
}

uint16_t* lcd_draw_init() {
  lcd_forget_drawing();
  lcd_frame_buffer = frame_storage.data();
  return lcd_frame_buffer;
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
