#pragma once
#include <cstdint>

constexpr int ColorIt_tileCount = 384;        // video-RAM tile numbers
constexpr int ColorIt_customTileCount = 512;  // custom tile numbers a script may use
constexpr int ColorIt_mapSize = 32;           // background map cells each way

extern uint16_t ColorIt_palette[256 * 4];
extern uint8_t ColorIt_tilePalette[ColorIt_tileCount];
extern uint16_t ColorIt_tileCustom[ColorIt_tileCount];
extern uint8_t ColorIt_tileData[ColorIt_customTileCount * 16];
extern uint8_t ColorIt_tileIncluded[ColorIt_tileCount / 8];
// Background-map cells hashed after the tiles: bit x of row y for the cell at column x.
extern uint32_t ColorIt_mapIncluded[ColorIt_mapSize];
extern int ColorIt_enabled;
// Game Boy address ranges hashed after the map cells (addmemcrc): the first
// ColorIt_memRangeCount pairs of ColorIt_memRanges, each {first, last} inclusive, in address
// order, neither overlapping nor touching. What a save state keeps of the selection, with
// ColorIt_tileIncluded, ColorIt_mapIncluded and ColorIt_matchingOnVblank().
constexpr int ColorIt_memRangeCapacity = 32;
extern uint16_t ColorIt_memRanges[ColorIt_memRangeCapacity][2];
extern uint8_t ColorIt_memRangeCount;

uint32_t crc32(uint32_t crc, const uint8_t* bytes, uint32_t length);
int ColorIt_init(const char* rom_path, const uint8_t* rom);
// Closes the script and turns colorization off, so nothing of it runs for the next cartridge.
void ColorIt_exit();
// Closes the script and puts every colour table back to its default, so the game shows the
// default palette from the next line drawn (a front end's "script off").
void ColorIt_stopScript();
// The four colours (0x00BBGGRR as ColorIt_setPalette takes them, lightest first) of palette 0
// without a script, from the next ColorIt_init or ColorIt_stopScript on; null restores the
// standard four.
void ColorIt_setDefaultPalette(const uint32_t colours[4]);
void ColorIt_systemInit();
// Matches the selected tiles, then the selected cells of the background map that LCDC selects.
void ColorIt_exitingLcdc(const uint8_t* vram);
// Called by the LCD at the start of every V-blank: matches again, as the LCD switch-on does,
// when matching at V-blank is on and video RAM under the selection was written since the last
// match; otherwise it only tests the written-area bits.
void ColorIt_vblank();
int ColorIt_execCrc(uint32_t crc);
void ColorIt_addTileCrc(unsigned first, unsigned last);
// Adds the map cells of columns x0..x1 and rows y0..y1 (0-31, x0 <= x1, y0 <= y1).
void ColorIt_addMapCrc(unsigned x0, unsigned y0, unsigned x1, unsigned y1);
void ColorIt_matchOnVblank(int flag);
int ColorIt_matchingOnVblank();
// The area of an address that addmemcrc can hash: 0 when it can be, else a text naming it.
const char* ColorIt_memAreaRefused(unsigned address);
// Adds first..last (first <= last, both in hashable areas) to the hashed memory; 0 when the
// range would need more than ColorIt_memRangeCapacity ranges (nothing is changed then).
int ColorIt_addMemCrc(unsigned first, unsigned last);
// Called after ColorIt_memRanges was set from outside (a loaded state): recomputes what the
// matching derives from the selection.
void ColorIt_selectionChanged();
void ColorIt_setPalette(int palette, const uint32_t colours[4]);
void ColorIt_addTileRule(unsigned first, unsigned last, int palette);
void ColorIt_setTile(unsigned first, unsigned last, int custom);
void ColorIt_setTilesetData(int custom, const uint8_t* bytes);
void ColorIt_autoShowVramCrc(int flag);
void ColorIt_messageBox(const char* text);
void ColorIt_ShowError(int line, int column, const char* message);

// Which part of the script colours the screen after a tile-set match.
enum ColorIt_Section : int {
  ColorIt_sectionNone = 0,     // no section has run (or neither it nor [default] exists)
  ColorIt_sectionCrc = 1,      // the section named after the CRC
  ColorIt_sectionDefault = 2,  // [default]
};

// One LCD switch-on (or loaded state), as authoring tools see it: `matched` is 0 when no
// script is running, so nothing was hashed; else the CRC of the selected tiles and the
// section in force after the match (the one run, or the earlier one when the CRC is unchanged).
struct ColorIt_Match {
  const uint8_t* vram;
  int matched;
  uint32_t crc;
  int section;
};
// Called at the end of every ColorIt_exitingLcdc when set; null in the emulator.
extern void (*ColorIt_matchObserver)(const ColorIt_Match& match);

// Called at the start of every V-blank, before its match, when set (authoring tools record
// what a match there would see); null in the emulator.
void ColorIt_setVblankObserver(void (*observer)());

// CRC of the tiles ColorIt_tileIncluded selects, lowest tile first.
uint32_t ColorIt_selectionCrc(const uint8_t* vram);
