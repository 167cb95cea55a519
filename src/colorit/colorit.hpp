#pragma once
#include <cstdint>

constexpr int ColorIt_tileCount = 384;        // video-RAM tile numbers
constexpr int ColorIt_customTileCount = 512;  // custom tile numbers a script may use

extern uint16_t ColorIt_palette[256 * 4];
extern uint8_t ColorIt_tilePalette[ColorIt_tileCount];
extern uint16_t ColorIt_tileCustom[ColorIt_tileCount];
extern uint8_t ColorIt_tileData[ColorIt_customTileCount * 16];
extern uint8_t ColorIt_tileIncluded[ColorIt_tileCount / 8];
extern int ColorIt_enabled;

uint32_t crc32(uint32_t crc, const uint8_t* bytes, uint32_t length);
int ColorIt_init(const char* rom_path, const uint8_t* rom);
// Closes the script and turns colorization off, so nothing of it runs for the next cartridge.
void ColorIt_exit();
void ColorIt_systemInit();
void ColorIt_exitingLcdc(const uint8_t* vram);
int ColorIt_execCrc(uint32_t crc);
void ColorIt_addTileCrc(unsigned first, unsigned last);
void ColorIt_setPalette(int palette, const uint32_t colours[4]);
void ColorIt_addTileRule(unsigned first, unsigned last, int palette);
void ColorIt_setTile(unsigned first, unsigned last, int custom);
void ColorIt_setTilesetData(int custom, const uint8_t* bytes);
void ColorIt_autoShowVramCrc(int flag);
void ColorIt_messageBox(const char* text);
void ColorIt_ShowError(int line, int column, const char* message);
