/*
 * Draws one tall picture of a frame's tiles into an in-memory canvas and saves it as a PNG. The
 * enlarged frame comes first, then tile labels and sprite outlines over it, then the text below
 * and the two tile sheets to its right. Order matters, because each drawing step simply overwrites
 * the pixels beneath it and nothing is blended. The text block is placed by a running y that moves
 * down after each line, while the sheets use fixed positions. Colours and the section choice come
 * from ColorIt's global state, so the picture reflects that state at the time of the call.
 */
#include "headless/tilemap.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "colorit/colorit.hpp"
#include "colorit/script.hpp"
#include "headless/font.hpp"
#include "headless/png_writer.hpp"
#include "headless/screen_tiles.hpp"

namespace {

constexpr int frame_width = 160, frame_height = 144;
constexpr int map_width = frame_width * tilemap_scale, map_height = frame_height * tilemap_scale;
constexpr int sheet_columns = tilemap_sheet_columns, sheet_rows = 24;
constexpr int sheet_tile_scale = tilemap_sheet_tile_scale;
constexpr int sheet_cell_width = tilemap_sheet_cell_width,
              sheet_cell_height = tilemap_sheet_cell_height;
constexpr int sheet_x = tilemap_sheet_x, sheet_y = tilemap_sheet_y;
constexpr int palette_sheet_x = tilemap_palette_sheet_x;
// With the shared layout values this is 1248 + 16 * 36 = 1824 pixels.
constexpr int width = palette_sheet_x + sheet_columns * sheet_cell_width;
// Below the enlarged frame: the CRC, registers, legend, up to ten lines of register changes and
// two columns of 20 sprites.
constexpr int height = map_height + 544;
// The sheets end at 16 + 24 * 40 = 976, within the 576 + 544 = 1120 available; 24 rows of 16 hold
// all 384 tiles.
static_assert(height >= sheet_y + sheet_rows * sheet_cell_height);
constexpr int line_height = 14;
constexpr uint16_t backdrop = 0x4208, info_text = 0xFFFF, hashed_box = 0x0400;
// Indexed by colour number, so 0 is white and 3 is black.
constexpr uint16_t sheet_shades[4] = {0xFFFF, 0xAD55, 0x52AA, 0x0000};

// A row-major RGB565 picture. Every drawing method ends in put, which drops pixels outside the
// picture, so callers may pass shapes that partly overhang an edge, such as a sprite at a negative
// x.
class canvas {
 public:
  canvas() : pixels_(static_cast<size_t>(width) * height, backdrop) {}
  void put(int x, int y, uint16_t colour) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      pixels_[static_cast<size_t>(y) * width + x] = colour;
  }
  void fill(int x, int y, int w, int h, uint16_t colour) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) put(x + i, y + j, colour);
  }
  void text(int x, int y, const std::string& s, uint16_t colour) {
    for (size_t n = 0; n < s.size(); ++n) {
      // Bit 2 of a font row is its leftmost pixel, hence the mask 4 >> c.
      const auto& rows = font_rows(s[n]);
      for (int r = 0; r < font_height; ++r)
        for (int c = 0; c < font_width; ++c)
          if (rows[r] & (4 >> c))
            fill(x + static_cast<int>(n) * tilemap_char_advance + c * tilemap_text_scale,
                 y + r * tilemap_text_scale, tilemap_text_scale, tilemap_text_scale, colour);
    }
  }
  // A number in a box whose top-left corner is at (x, y).
  void label(int x, int y, int number, uint16_t box, uint16_t colour) {
    const std::string s = std::to_string(number);
    fill(x, y, static_cast<int>(s.size()) * tilemap_char_advance, tilemap_label_height, box);
    text(x + 1, y + 1, s, colour);
  }
  // The 2-pixel strips lie inside the w by h rectangle, so the outline covers no neighbouring
  // pixels.
  void outline(int x, int y, int w, int h, uint16_t colour) {
    fill(x, y, w, 2, colour);
    fill(x, y + h - 2, w, 2, colour);
    fill(x, y, 2, h, colour);
    fill(x + w - 2, y, 2, h, colour);
  }
  const uint16_t* data() const { return pixels_.data(); }

 private:
  std::vector<uint16_t> pixels_;
};

// Labels go to the visible part of a cell, inside the enlarged frame; a cell cut by the
// left or top edge too narrow for its label gets none rather than one over its neighbour's.
void cell_label(canvas& c, int x, int y, int tile, uint16_t box, uint16_t colour) {
  const int label_width = static_cast<int>(std::to_string(tile).size()) * tilemap_char_advance;
  // x is in frame pixels and may be negative. A three-digit tile needs 24 + 4 = 28 picture pixels:
  // at x = -1 exactly 28 remain and it is labelled, at x = -2 only 24 remain and it is skipped.
  if (x < 0 && (8 + x) * tilemap_scale < label_width + 4) return;
  if (y < 0 && (8 + y) * tilemap_scale < tilemap_label_height) return;
  // Clamping to 0 moves the label of a cut cell to the frame's edge, where the cell's visible part
  // begins.
  c.label(std::max(x, 0) * tilemap_scale, std::max(y, 0) * tilemap_scale, tile, box, colour);
}

std::string hex2(unsigned v) {
  char s[8];
  std::snprintf(s, sizeof s, "%02X", v & 0xFF);
  return s;
}


// The registers that changed from one drawn line to the next, as text lines.
std::vector<std::string> register_changes(const frame_lines& lines) {
  std::vector<std::string> out;
  // Points at the last drawn line, not merely the line above, so skipped lines never count as a
  // change. It stays null until the first drawn line, which therefore lists all eight registers.
  const line_registers* before = nullptr;
  for (int y = 0; y < frame_height; ++y) {
    const line_registers& r = lines.line[y];
    if (!r.drawn) continue;
    std::string text;
    auto add = [&](const char* name, uint8_t now, uint8_t was) {
      if (!before || now != was) text += std::string(" ") + name + " " + hex2(now);
    };
    // The arguments are evaluated before add can test before, so each needs its own null check;
    // the 0 passed then is ignored.
    add("LCDC", r.lcdc, before ? before->lcdc : 0);
    add("SCX", r.scx, before ? before->scx : 0);
    add("SCY", r.scy, before ? before->scy : 0);
    add("WX", r.wx, before ? before->wx : 0);
    add("WY", r.wy, before ? before->wy : 0);
    add("BGP", r.bgp, before ? before->bgp : 0);
    add("OBP0", r.obp0, before ? before->obp0 : 0);
    add("OBP1", r.obp1, before ? before->obp1 : 0);
    if (!text.empty()) out.push_back("LINE " + std::to_string(y) + ":" + text);
    before = &r;
  }
  return out;
}

// A tile's colour number at (column, row), from video RAM or its custom pattern.
int colour_number(const uint8_t* pattern, int column, int row) {
  // Each row is two bytes, low bit plane first, with the leftmost pixel in bit 7. Low 0x80 and
  // high 0x80 give 3 at column 0 and 0 elsewhere.
  const uint8_t low = pattern[2 * row], high = pattern[2 * row + 1];
  return ((high >> (7 - column)) & 1) * 2 + ((low >> (7 - column)) & 1);
}

// A custom index below ColorIt_customTileCount selects the replacement pattern; any other value
// means the tile has none and video RAM is used. The result points into one of those two arrays,
// 16 bytes per tile.
const uint8_t* drawn_pattern(const uint8_t* vram, int tile) {
  const unsigned custom = ColorIt_tileCustom[tile];
  if (custom < ColorIt_customTileCount) return &ColorIt_tileData[16 * custom];
  return &vram[16 * tile];
}

}  // namespace

int write_tilemap(const char* path, const uint16_t* frame, const uint8_t* vram, const uint8_t* oam,
                  const uint8_t* io, const frame_lines* lines) {
  static canvas c;
  // The canvas outlives the call, so it is reset here; otherwise labels and text from the previous
  // picture would show through. Calls must not overlap, since they share it.
  c = canvas();
  for (int y = 0; y < map_height; ++y)
    for (int x = 0; x < map_width; ++x)
      c.put(x, y, frame[(y / tilemap_scale) * frame_width + x / tilemap_scale]);

  // With per-line registers the cells follow changes made in the middle of the frame; without them
  // the single set in io applies to the whole frame.
  const screen_tiles shown =
      lines ? visible_tiles_by_line(vram, oam, *lines) : visible_tiles(vram, oam, io);
  for (const tile_cell& t : shown.background)
    cell_label(c, t.x, t.y, t.tile, tilemap_background_box, tilemap_background_text);
  for (const tile_cell& t : shown.window)
    cell_label(c, t.x, t.y, t.tile, tilemap_window_box, tilemap_window_text);
  // Sprites on top, entry 0 last as the renderer puts it on top; each 8 x 8 half is labelled
  // at its bottom-left corner.
  for (auto s = shown.sprites.rbegin(); s != shown.sprites.rend(); ++s) {
    c.outline(s->x * tilemap_scale, s->y * tilemap_scale, 8 * tilemap_scale,
              s->height * tilemap_scale, tilemap_sprite_colour);
    // A sprite 16 high gives two labels, tile and tile + 1. With y = 10 the first one starts at
    // (10 + 8) * 4 - 12 = 60.
    for (int half = 0; half < s->height / 8; ++half)
      c.label(std::max(s->x, 0) * tilemap_scale,
              (s->y + 8 * half + 8) * tilemap_scale - tilemap_label_height, s->tile + half,
              tilemap_sprite_colour, tilemap_sprite_text);
  }
  c.fill(map_width, 0, width - map_width, map_height, backdrop);  // sprites past the edge
  // Both fills must come after the sprites, whose outlines can overrun the frame, and before any
  // text or sheet, which they would erase.
  c.fill(0, map_height, map_width, height - map_height, backdrop);

  // The selection, its CRC and the section it picks; the palette registers.
  int y = map_height + 10;
  // This text stays only when ColorIt is not enabled.
  std::string crc_line = "CRC: NO SCRIPT RUNS (NO INIT: LABEL OR NO SCRIPT)";
  if (ColorIt_enabled) {
    const uint32_t crc = ColorIt_selectionCrc(vram);
    char label[16];
    // The brackets make the string usable directly as a section label; substr(1, 8) strips them
    // for display. A CRC of 0x1A2B becomes [00001a2b], and its own section is preferred to
    // [default].
    std::snprintf(label, sizeof label, "[%08x]", static_cast<unsigned>(crc));
    crc_line = "CRC " + std::string(label).substr(1, 8) + "  SECTION ";
    crc_line += ColorIt_scriptHasLabel(label)         ? label
                : ColorIt_scriptHasLabel("[default]") ? "[DEFAULT]"
                                                      : "NONE";
  }
  c.text(8, y, crc_line, info_text);
  y += line_height;
  // io is indexed by the low byte of the register's address, so 0x47 is FF47.
  c.text(8, y,
         "BGP " + hex2(io[0x47]) + "  OBP0 " + hex2(io[0x48]) + "  OBP1 " + hex2(io[0x49]) +
             "  LCDC " + hex2(io[0x40]) + "  SCX " + hex2(io[0x43]) + " SCY " + hex2(io[0x42]) +
             "  WX " + hex2(io[0x4B]) + " WY " + hex2(io[0x4A]),
         info_text);
  y += line_height + 4;
  c.label(8, y, 0, tilemap_background_box, tilemap_background_text);
  c.text(20, y + 1, "BACKGROUND", info_text);
  c.label(112, y, 0, tilemap_window_box, tilemap_window_text);
  c.text(124, y + 1, "WINDOW", info_text);
  c.label(184, y, 0, tilemap_sprite_colour, tilemap_sprite_text);
  c.text(196, y + 1, "SPRITE", info_text);
  c.label(256, y, 0, hashed_box, info_text);
  c.text(268, y + 1, "HASHED TILE (ADDTILECRC)", info_text);
  y += line_height + 4;
  c.text(8, y, "TILE NUMBERS 0-383: 8800 MODE MAPS USE 128-383", info_text);
  y += line_height + 4;

  // Registers changed in the middle of the frame, then the sprites shown.
  if (lines) {
    const std::vector<std::string> changes = register_changes(*lines);
    // The first entry is the full set from the first drawn line, so a single entry means nothing
    // changed during the frame and the list is left out.
    if (changes.size() > 1) {
      c.text(8, y, "REGISTERS BY LINE (AS EACH LINE WAS DRAWN):", info_text);
      y += line_height;
      constexpr size_t shown_changes = 8;
      for (size_t i = 0; i < changes.size() && i < shown_changes; ++i, y += line_height)
        c.text(16, y, changes[i], info_text);
      // With 11 entries, eight are printed and this line reports 3 more.
      if (changes.size() > shown_changes) {
        c.text(16, y, "... " + std::to_string(changes.size() - shown_changes) + " MORE LINES",
               info_text);
        y += line_height;
      }
      y += 4;
    }
  }
  c.text(8, y,
         shown.sprites.empty() ? "SPRITES: NONE SHOWN"
                               : "SPRITES: OAM TILE X Y OBP PRIORITY FLIPS (X, Y: TOP LEFT)",
         info_text);
  y += line_height;
  const int table_top = y;
  for (size_t i = 0; i < shown.sprites.size(); ++i) {
    const sprite_cell& s = shown.sprites[i];
    char row[80];
    // A row is 37 characters when each field fits its width, or 296 pixels, just inside the
    // 300-pixel column step. The XY case is tested first because either single-flip test would
    // also match it.
    std::snprintf(row, sizeof row, "%2d T%3d X%4d Y%4d %s=%s %s %s", s.index, s.tile, s.x, s.y,
                  (s.flags & 0x10) ? "OBP1" : "OBP0", hex2(s.obp).c_str(),
                  (s.flags & 0x80) ? "BEHIND" : "FRONT ",
                  (s.flags & 0x60) == 0x60 ? "XY" : (s.flags & 0x20) ? "X " : (s.flags & 0x40) ? "Y " : "- ");
    // Two columns of 20.
    c.text(16 + static_cast<int>(i / 20) * 300, table_top + static_cast<int>(i % 20) * line_height,
           row, info_text);
  }

  // The sheet: every tile in its colour numbers 0-3, white to black, before any palette.
  c.text(sheet_x, 2, "VIDEO RAM TILES 0-383 (COLOUR NUMBERS 0-3, WHITE TO BLACK)", info_text);
  for (int t = 0; t < 384; ++t) {
    const int x0 = sheet_x + (t % sheet_columns) * sheet_cell_width;
    const int y0 = sheet_y + (t / sheet_columns) * sheet_cell_height;
    // One bit per tile, lowest bit first: tile 130 is bit 2 of byte 16.
    const bool hashed = ColorIt_tileIncluded[t / 8] & (1u << (t % 8));
    c.label(x0, y0, t, hashed ? hashed_box : tilemap_background_box, info_text);
    for (int row = 0; row < 8; ++row) {
      // This sheet reads video RAM directly, so custom patterns appear only in the palette view.
      const uint8_t low = vram[16 * t + 2 * row], high = vram[16 * t + 2 * row + 1];
      for (int k = 0; k < 8; ++k) {
        const int colour = ((high >> (7 - k)) & 1) * 2 + ((low >> (7 - k)) & 1);
        // Label 12, gap 2 and pattern 24 take 38 of the cell's 40 pixels in height.
        c.fill(x0 + k * sheet_tile_scale, y0 + tilemap_label_height + 2 + row * sheet_tile_scale,
               sheet_tile_scale, sheet_tile_scale, sheet_shades[colour]);
      }
    }
  }
  // The palette view: the tiles as the renderer colours them (colour number c in colour c of
  // the tile's palette, before BGP or OBP), numbered with their palette.
  c.text(palette_sheet_x, 2, "PALETTES THE SCRIPT GAVE (PALETTE NUMBER; CUSTOM TILES AS DRAWN)",
         info_text);
  for (int t = 0; t < 384; ++t) {
    const int x0 = palette_sheet_x + (t % sheet_columns) * sheet_cell_width;
    const int y0 = sheet_y + (t / sheet_columns) * sheet_cell_height;
    // Palettes lie end to end, four colours each: palette 5, colour 2 is entry 22 of
    // ColorIt_palette.
    const int palette = ColorIt_tilePalette[t];
    c.label(x0, y0, palette, tilemap_background_box, info_text);
    const uint8_t* pattern = drawn_pattern(vram, t);
    for (int row = 0; row < 8; ++row)
      for (int k = 0; k < 8; ++k)
        c.fill(x0 + k * sheet_tile_scale, y0 + tilemap_label_height + 2 + row * sheet_tile_scale,
               sheet_tile_scale, sheet_tile_scale,
               ColorIt_palette[4 * palette + colour_number(pattern, k, row)]);
  }
  // The result is whatever the PNG writer returns.
  return png_write_rgb565(path, c.data(), width, height, width);
}
