/*
 * Moves the colouring tables, the matching values and the selected memory ranges between the live
 * globals and a ColorIt_State record. A record from outside goes through ColorIt_checkState before
 * the other two functions read it, because they use its range count and bounds unchecked.
 * ColorIt_setState overwrites the live tables only when a script runs both now and in the record.
 */
#include "colorit/state.hpp"

#include <algorithm>

#include "colorit/colorit.hpp"
#include "colorit/match_state.hpp"
#include "core/mem.hpp"
#include "lcd/lcd.hpp"

void ColorIt_getState(ColorIt_State* state) {
  std::copy(std::begin(ColorIt_palette), std::end(ColorIt_palette), state->palette.begin());
  std::copy(std::begin(ColorIt_tilePalette), std::end(ColorIt_tilePalette),
            state->tile_palette.begin());
  std::copy(std::begin(ColorIt_tileCustom), std::end(ColorIt_tileCustom),
            state->tile_custom.begin());
  std::copy(std::begin(ColorIt_tileData), std::end(ColorIt_tileData), state->tile_data.begin());
  std::copy(std::begin(ColorIt_tileIncluded), std::end(ColorIt_tileIncluded),
            state->tile_included.begin());
  std::copy(std::begin(ColorIt_mapIncluded), std::end(ColorIt_mapIncluded),
            state->map_included.begin());
  ColorIt_MatchValues values;
  ColorIt_getMatchValues(&values);
  state->last_crc = values.last_crc;
  state->section = static_cast<uint8_t>(values.section);
  state->match_on_vblank = values.match_on_vblank;
  state->selected_tiles_crc = values.selected_tiles_crc;
  state->selected_tiles_crc_valid = values.selected_tiles_crc_valid;
  state->vram_written = mem_vram_written;
  state->script_running = ColorIt_enabled != 0;
  // Slots past the count are copied too, so the whole array is filled whatever the count is.
  for (int r = 0; r < ColorIt_memRangeCapacity; ++r) {
    state->mem_ranges[2 * r] = ColorIt_memRanges[r][0];
    state->mem_ranges[2 * r + 1] = ColorIt_memRanges[r][1];
  }
  state->mem_range_count = ColorIt_memRangeCount;
}

// Repairs are made in place, so a record that is refused may already have been changed.
bool ColorIt_checkState(ColorIt_State* state) {
  // The renderer's mark bit is never part of a colour.
  for (uint16_t& colour : state->palette) colour &= static_cast<uint16_t>(~0x0020);
  if (state->section > ColorIt_sectionDefault) state->section = ColorIt_sectionNone;
  state->match_on_vblank = state->match_on_vblank != 0;
  state->selected_tiles_crc_valid = state->selected_tiles_crc_valid != 0;
  state->script_running = state->script_running != 0;
  // Tested before the loop because the count indexes mem_ranges.
  if (state->mem_range_count > ColorIt_memRangeCapacity) return false;
  for (int r = 0; r < state->mem_range_count; ++r) {
    // Wider than the stored 16 bits: with last at 0xFFFF, a 16-bit address would wrap to 0 and the
    // loop below would never end.
    const unsigned first = state->mem_ranges[2 * r], last = state->mem_ranges[2 * r + 1];
    if (first > last) return false;
    for (unsigned address = first; address <= last; ++address)
      if (ColorIt_memAreaRefused(address)) return false;
  }
  return true;
}

uint32_t ColorIt_stateMemoryBytes(const ColorIt_State& state) {
  uint32_t total = 0;
  // Both ends are inclusive: 0xC000 to 0xC0FF gives 0xC100 - 0xC000 = 256 bytes.
  for (int r = 0; r < state.mem_range_count; ++r)
    total += state.mem_ranges[2 * r + 1] + 1u - state.mem_ranges[2 * r];
  return total;
}

bool ColorIt_setState(const ColorIt_State& state) {
  if (!ColorIt_enabled) {
    lcd_forget_drawing();
    return false;
  }
  if (!state.script_running) {
    // Hashes the present video RAM and runs the section for it if the CRC differs from the last
    // one.
    ColorIt_exitingLcdc(mem_vram);
    return false;
  }
  std::copy(state.palette.begin(), state.palette.end(), ColorIt_palette);
  std::copy(state.tile_palette.begin(), state.tile_palette.end(), ColorIt_tilePalette);
  std::copy(state.tile_custom.begin(), state.tile_custom.end(), ColorIt_tileCustom);
  std::copy(state.tile_data.begin(), state.tile_data.end(), ColorIt_tileData);
  std::copy(state.tile_included.begin(), state.tile_included.end(), ColorIt_tileIncluded);
  std::copy(state.map_included.begin(), state.map_included.end(), ColorIt_mapIncluded);
  for (int r = 0; r < ColorIt_memRangeCapacity; ++r) {
    ColorIt_memRanges[r][0] = state.mem_ranges[2 * r];
    ColorIt_memRanges[r][1] = state.mem_ranges[2 * r + 1];
  }
  ColorIt_memRangeCount = state.mem_range_count;
  // Must follow the tables and ranges, from which it rebuilds the watched video RAM bits and the
  // memory stretches.
  ColorIt_setMatchValues({state.last_crc, state.section, state.match_on_vblank != 0,
                          state.selected_tiles_crc, state.selected_tiles_crc_valid != 0});
  // Writes not yet matched at the save stay pending, so a later V-blank can still match them.
  mem_vram_written = state.vram_written;
  return true;
}
