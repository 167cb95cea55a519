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
};

struct screen_tiles {
  std::vector<tile_cell> background;  // cells the window does not cover
  std::vector<tile_cell> window;
  std::vector<sprite_cell> sprites;  // sprite table order
};

// vram: 8 KiB from 0x8000; oam: 160 bytes; io: the 256-byte image of 0xFF00-0xFFFF.
screen_tiles visible_tiles(const uint8_t* vram, const uint8_t* oam, const uint8_t* io);
