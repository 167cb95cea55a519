#pragma once
// Which tile numbers (0-383, as the colour tables number them) the picture shows where, read
// from the LCD registers, the maps and the sprite table as they are at the end of a frame.
#include <cstdint>
#include <vector>

struct tile_cell {
  int x, y;  // picture position of the cell's top-left pixel; may be left of or above the picture
  int tile;
};

struct sprite_cell {
  int x, y;
  int tile;    // the upper tile of an 8x16 sprite
  int height;  // 8 or 16
  int index = 0;      // sprite table entry, 0-39
  uint8_t flags = 0;  // attribute byte: bit 7 behind the background, 6 Y flip, 5 X flip, 4 OBP1
  uint8_t obp = 0;    // the OBP register its flags select, as its first line was drawn
};

// The registers as one visible line was drawn.
struct line_registers {
  bool drawn = false;  // the line was drawn in the frame
  uint8_t lcdc = 0, scy = 0, scx = 0, wy = 0, wx = 0, bgp = 0, obp0 = 0, obp1 = 0;
  uint8_t window_line = 0;  // the window row the line shows
};
struct frame_lines {
  line_registers line[144];
};

struct screen_tiles {
  std::vector<tile_cell> background;  // cells the window does not cover
  std::vector<tile_cell> window;
  std::vector<sprite_cell> sprites;  // sprite table order
};

// vram: 8 KiB from 0x8000; oam: 160 bytes; io: the 256-byte image of 0xFF00-0xFFFF.
screen_tiles visible_tiles(const uint8_t* vram, const uint8_t* oam, const uint8_t* io);
// The same from the registers of every drawn line, so that changes in the middle of a frame
// (scroll, window, LCDC) place each cell where it was drawn. A cell drawn at several places
// is listed at each, at the first line of each.
screen_tiles visible_tiles_by_line(const uint8_t* vram, const uint8_t* oam,
                                   const frame_lines& lines);
