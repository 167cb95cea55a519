#pragma once
#include <array>
#include <cstdint>

#include "colorit/colorit.hpp"

// What a save state holds of the colouring: the tables the renderer reads, the hashed selection
// and where the matching stands, so a load shows the colours in force at the save and runs no
// section of its own.
struct ColorIt_State {
  std::array<uint16_t, 256 * 4> palette;
  std::array<uint8_t, ColorIt_tileCount> tile_palette;
  std::array<uint16_t, ColorIt_tileCount> tile_custom;
  std::array<uint8_t, ColorIt_customTileCount * 16> tile_data;
  std::array<uint8_t, ColorIt_tileCount / 8> tile_included;
  std::array<uint32_t, ColorIt_mapSize> map_included;
  uint32_t last_crc;
  uint8_t section;  // ColorIt_Section
  uint8_t match_on_vblank;
  uint32_t selected_tiles_crc;
  uint8_t selected_tiles_crc_valid;
  uint64_t vram_written;  // mem_vram_written: video RAM written since the last match
  uint8_t script_running;  // ColorIt_enabled: the tables are a script's
  // The memory hashed after the tiles and cells: ColorIt_memRanges, first and last of each.
  std::array<uint16_t, 2 * ColorIt_memRangeCapacity> mem_ranges;
  uint8_t mem_range_count;
};
void ColorIt_getState(ColorIt_State* state);
// Clears the mark bit from every colour and brings the flags into range; false when a memory
// range is reversed or reaches memory that cannot be hashed.
bool ColorIt_checkState(ColorIt_State* state);
// Takes the state when a script runs now as it did at the save. Otherwise the tables are not a
// script's that runs now: with no script running (none beside the ROM, or switched off by the
// front end) they stay as they are; with one that did not run at the save, the video RAM is
// matched as a switch-on would.
// True when the state's tables were taken (then the copy of the selected memory at the last
// match, ColorIt_setMemoryAtMatch, belongs with them).
bool ColorIt_setState(const ColorIt_State& state);
// The bytes of memory the state's ranges select, for the copy that goes with it.
uint32_t ColorIt_stateMemoryBytes(const ColorIt_State& state);
template <class Visit>
void ColorIt_stateFields(ColorIt_State& s, Visit&& visit) {
  visit(s.palette);
  visit(s.tile_palette);
  visit(s.tile_custom);
  visit(s.tile_data);
  visit(s.tile_included);
  visit(s.map_included);
  visit(s.last_crc);
  visit(s.section);
  visit(s.match_on_vblank);
  visit(s.selected_tiles_crc);
  visit(s.selected_tiles_crc_valid);
  visit(s.vram_written);
  visit(s.script_running);
  visit(s.mem_ranges);
  visit(s.mem_range_count);
}
