#pragma once
#include <cstdint>

// The tile-set matching's own values beyond the exported tables, for the colour record of a
// save state.
struct ColorIt_MatchValues {
  uint32_t last_crc;
  int section;  // ColorIt_Section
  bool match_on_vblank;
  uint32_t selected_tiles_crc;  // of the selected tiles at the last match
  bool selected_tiles_crc_valid;
};
void ColorIt_getMatchValues(ColorIt_MatchValues* values);
// Takes them with the selection in ColorIt_tileIncluded and ColorIt_mapIncluded as they now are.
void ColorIt_setMatchValues(const ColorIt_MatchValues& values);

// The selected memory as the last match copied it, range by range in ColorIt_memRanges order:
// a V-blank matches again when the memory differs from it. Returns the bytes written, 0 when
// they do not fit.
uint32_t ColorIt_memoryAtMatch(uint8_t* out, uint32_t capacity);
// Takes such a copy for the ranges in force; a copy of another length changes nothing.
void ColorIt_setMemoryAtMatch(const uint8_t* bytes, uint32_t length);
