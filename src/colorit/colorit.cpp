/*
 * Defines the colour and tile tables as zero-initialised globals, with entry points that leave
 * them untouched: crc32 hands back its seed, and the init and CRC look-up calls return 0.
 */
#include "colorit/colorit.hpp"

uint16_t ColorIt_palette[256 * 4];
uint8_t ColorIt_tilePalette[ColorIt_tileCount];
uint16_t ColorIt_tileCustom[ColorIt_tileCount];
// 16 bytes hold one 8x8 tile at two bits per pixel.
uint8_t ColorIt_tileData[ColorIt_customTileCount * 16];
// Room for one bit per tile; the division truncates, so the tile count must be a multiple of 8.
uint8_t ColorIt_tileIncluded[ColorIt_tileCount / 8];
int ColorIt_enabled = 0;

uint32_t crc32(uint32_t crc, const uint8_t*, uint32_t) { return crc; }
int ColorIt_init(const char*, const uint8_t*) { return 0; }
void ColorIt_systemInit() {}
void ColorIt_exitingLcdc(const uint8_t*) {}
int ColorIt_execCrc(uint32_t) { return 0; }
void ColorIt_addTileCrc(unsigned, unsigned) {}
void ColorIt_setPalette(int, const uint32_t*) {}
void ColorIt_addTileRule(unsigned, unsigned, int) {}
void ColorIt_setTile(unsigned, unsigned, int) {}
void ColorIt_setTilesetData(int, const uint8_t*) {}
void ColorIt_autoShowVramCrc(int) {}
void ColorIt_messageBox(const char*) {}
void ColorIt_ShowError(int, int, const char*) {}
