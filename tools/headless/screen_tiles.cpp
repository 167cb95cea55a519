/*
 * Works out which tile numbers a Game Boy picture shows and at which positions, without drawing a
 * pixel. One function takes a single set of registers as valid for the whole picture; the other
 * goes through the 144 recorded lines and keeps a set of placements, so that a cell met on several
 * lines is listed once. Both turn map bytes into tile numbers through the same helper and return
 * plain lists, which stay empty when the LCD is off.
 */
#include "headless/screen_tiles.hpp"

#include <set>
#include <tuple>

namespace {

constexpr int width = 160, height = 144;
constexpr int lcdc = 0x40, scy = 0x42, scx = 0x43, wy = 0x4A, wx = 0x4B;

// Row and column wrap at 32, so callers may pass scroll plus offset unreduced. In signed mode the
// byte counts from tile 256: 0x00 gives 256, 0x7F gives 383 and 0x80 gives 128.
int map_tile(const uint8_t* vram, int map_offset, int row, int col, bool unsigned_mode) {
  const uint8_t t = vram[map_offset + 32 * (row & 31) + (col & 31)];
  return unsigned_mode ? t : 256 + static_cast<int8_t>(t);
}

}  // namespace

screen_tiles visible_tiles(const uint8_t* vram, const uint8_t* oam, const uint8_t* io) {
  screen_tiles s;
  const uint8_t control = io[lcdc];
  if (!(control & 0x80)) return s;
  const bool unsigned_mode = control & 0x10;
  // WX is the window's left edge plus 7, so 166 puts it at column 159, the last one in the
  // picture.
  const bool window_on = (control & 0x20) && io[wy] < height && io[wx] <= 166;
  const int window_x = io[wx] - 7, window_y = io[wy];
  if (control & 0x01) {
    const int map = (control & 0x08) ? 0x1C00 : 0x1800;
    // One row and one column more than the 18 by 20 that fit, since a scroll that is not a
    // multiple of 8 shows part of a cell at both edges.
    for (int j = 0; j < 19; ++j) {
      for (int i = 0; i < 21; ++i) {
        const int x = 8 * i - (io[scx] & 7), y = 8 * j - (io[scy] & 7);
        if (y >= height || x >= width) continue;
        if (window_on && x >= window_x && y >= window_y) continue;
        s.background.push_back(
            {x, y, map_tile(vram, map, (io[scy] >> 3) + j, (io[scx] >> 3) + i, unsigned_mode)});
      }
    }
  }
  if (window_on) {
    const int map = (control & 0x40) ? 0x1C00 : 0x1800;
    for (int j = 0; window_y + 8 * j < height; ++j)
      for (int i = 0; window_x + 8 * i < width; ++i)
        s.window.push_back(
            {window_x + 8 * i, window_y + 8 * j, map_tile(vram, map, j, i, unsigned_mode)});
  }
  if (control & 0x02) {
    const bool tall = control & 0x04;
    for (int e = 0; e < 40; ++e) {
      const int y = oam[4 * e], x = oam[4 * e + 1];
      if (y == 0 || y >= 160 || x == 0 || x >= 168) continue;
      s.sprites.push_back(
          {x - 8, y - 16, tall ? oam[4 * e + 2] & 0xFE : oam[4 * e + 2], tall ? 16 : 8});
    }
  }
  return s;
}

screen_tiles visible_tiles_by_line(const uint8_t* vram, const uint8_t* oam,
                                   const frame_lines& lines) {
  screen_tiles s;
  // (map offset of the cell, picture x, picture y of its top row): each placement once.
  std::set<std::tuple<int, int, int>> placed;
  for (int y = 0; y < height; ++y) {
    const line_registers& r = lines.line[y];
    if (!r.drawn || !(r.lcdc & 0x80) || !(r.lcdc & 0x01)) continue;
    const bool unsigned_mode = r.lcdc & 0x10;
    const bool window_on = (r.lcdc & 0x20) && y >= r.wy && r.wx <= 166;
    const int window_x = r.wx - 7;
    const int bg_map = (r.lcdc & 0x08) ? 0x1C00 : 0x1800;
    const int v = (r.scy + y) & 255;
    for (int i = 0; i < 21; ++i) {
      const int x = 8 * i - (r.scx & 7);
      if (x >= width || (window_on && x >= window_x)) continue;
      const int row = v >> 3, col = ((r.scx >> 3) + i) & 31;
      const int top = y - (v & 7);
      if (!placed.insert({bg_map + 32 * row + col, x, top}).second) continue;
      s.background.push_back({x, top, map_tile(vram, bg_map, row, col, unsigned_mode)});
    }
    if (window_on) {
      const int map = (r.lcdc & 0x40) ? 0x1C00 : 0x1800;
      const int row = r.window_line >> 3, top = y - (r.window_line & 7);
      for (int i = 0; window_x + 8 * i < width; ++i) {
        if (!placed.insert({map + 32 * row + i, window_x + 8 * i, top}).second) continue;
        s.window.push_back({window_x + 8 * i, top, map_tile(vram, map, row, i, unsigned_mode)});
      }
    }
  }
  // A sprite counts when sprites were on at one of its lines; its size and OBP are those of
  // the first such line.
  for (int e = 0; e < 40; ++e) {
    const int sy = oam[4 * e] - 16, sx = oam[4 * e + 1] - 8;
    const uint8_t flags = oam[4 * e + 3];
    // The height can change from line to line, so the scan covers 16 lines and the check below
    // drops those past an 8-line sprite.
    for (int y = sy < 0 ? 0 : sy; y < sy + 16 && y < height; ++y) {
      const line_registers& r = lines.line[y];
      if (!r.drawn || !(r.lcdc & 0x80) || !(r.lcdc & 0x02)) continue;
      const bool tall = r.lcdc & 0x04;
      if (y >= sy + (tall ? 16 : 8)) continue;
      if (sx <= -8 || sx >= width) break;
      const int tile = tall ? oam[4 * e + 2] & 0xFE : oam[4 * e + 2];
      s.sprites.push_back({sx, sy, tile, tall ? 16 : 8, e, flags, (flags & 0x10) ? r.obp1 : r.obp0});
      break;
    }
  }
  return s;
}
