#pragma once
// The tile map picture for script authors: the last frame enlarged four times with the tile
// number (0-383, as the colour tables number it) on every background and window cell and on
// every outlined sprite, the 384 tiles of video RAM as a numbered sheet, the tile
// selection's CRC with the section it picks, and the palette registers.
#include <cstdint>

struct frame_lines;

// Layout, shared with the tests that read the picture back.
constexpr int tilemap_scale = 4;       // frame pixels per picture pixel
constexpr int tilemap_text_scale = 2;  // font pixels per picture pixel
constexpr int tilemap_char_advance = 8;
constexpr int tilemap_label_height = 12;  // box: text 10 high, 1 pixel around it
constexpr uint16_t tilemap_background_box = 0x0000, tilemap_background_text = 0xFFFF;
constexpr uint16_t tilemap_window_box = 0x0010, tilemap_window_text = 0xFFE0;
constexpr uint16_t tilemap_sprite_colour = 0xF81F, tilemap_sprite_text = 0xFFFF;

// The palette view: a second sheet, each tile drawn in the colours of the palette the script
// gave it (its custom pattern where it has one), with the palette number under it.
constexpr int tilemap_sheet_columns = 16, tilemap_sheet_cell_width = 36,
              tilemap_sheet_cell_height = 40, tilemap_sheet_tile_scale = 3;
constexpr int tilemap_sheet_x = 160 * tilemap_scale + 16, tilemap_sheet_y = 16;
constexpr int tilemap_palette_sheet_x =
    tilemap_sheet_x + tilemap_sheet_columns * tilemap_sheet_cell_width + 16;

// frame: the 160 x 144 picture; vram, oam and io as the machine holds them; lines: the
// registers of every line of that frame (null: those at the end of the frame).
int write_tilemap(const char* path, const uint16_t* frame, const uint8_t* vram, const uint8_t* oam,
                  const uint8_t* io, const frame_lines* lines = nullptr);
