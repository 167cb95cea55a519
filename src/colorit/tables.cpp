#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "colorit/colorit.hpp"
#include "colorit/script.hpp"
#include "dbg/dbg.hpp"

uint16_t ColorIt_palette[256 * 4];
uint8_t ColorIt_tilePalette[ColorIt_tileCount];
uint16_t ColorIt_tileCustom[ColorIt_tileCount];
uint8_t ColorIt_tileData[ColorIt_customTileCount * 16];
uint8_t ColorIt_tileIncluded[ColorIt_tileCount / 8];
int ColorIt_enabled = 0;

namespace {

constexpr int palette_count = 256;
constexpr int tile_bytes = 16;
constexpr uint16_t no_custom_tile = 0xFFFF;
constexpr std::array<uint16_t, 4> default_palette = {0xD6C6, 0xA585, 0x7403, 0x2A08};
constexpr char script_suffix[] = ".pal.ini";
constexpr char default_section[] = "[default]";

uint32_t ColorIt_lastCrc = 0;

constexpr std::array<uint32_t, 256> crc_table = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t value = n;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    table[n] = value;
  }
  return table;
}();

void ColorIt_setDefaults() {
  std::fill(std::begin(ColorIt_tilePalette), std::end(ColorIt_tilePalette), 0);
  std::fill(std::begin(ColorIt_tileCustom), std::end(ColorIt_tileCustom), no_custom_tile);
  std::copy(default_palette.begin(), default_palette.end(), ColorIt_palette);
}

// One past the last tile of a range that lies in the table; a range with last below first
// stays empty.
unsigned range_end(unsigned last) {
  return std::min(last, static_cast<unsigned>(ColorIt_tileCount - 1)) + 1;
}

// 0x00BBGGRR to RGB565 with the lowest green bit clear: the renderer's mark bit.
uint16_t rgb565(uint32_t word) {
  const uint32_t red = word & 0xFF, green = (word >> 8) & 0xFF, blue = (word >> 16) & 0xFF;
  return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 3) << 6) | (blue >> 3));
}

}  // namespace

uint32_t crc32(uint32_t crc, const uint8_t* bytes, uint32_t length) {
  if (length == 0 || bytes == nullptr) return crc;
  crc = ~crc;
  for (uint32_t i = 0; i < length; ++i) crc = crc_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

int ColorIt_init(const char* rom_path, const uint8_t*) {
  ColorIt_systemInit();
  // A second cartridge starts from the same tables as the first one did.
  std::fill(std::begin(ColorIt_palette), std::end(ColorIt_palette), 0);
  std::fill(std::begin(ColorIt_tileData), std::end(ColorIt_tileData), 0);
  ColorIt_setDefaults();
  if (rom_path == nullptr) rom_path = "";
  std::array<char, 256 + sizeof script_suffix> script_path;
  const int length =
      std::snprintf(script_path.data(), script_path.size(), "%s%s", rom_path, script_suffix);
  std::fill(std::begin(ColorIt_tileIncluded), std::end(ColorIt_tileIncluded), 0);
  std::fprintf(dbg_out(), "The file name should be \"%s\".\n", script_path.data());
  // A cut path would name some other file.
  const bool fits = length >= 0 && static_cast<size_t>(length) < script_path.size();
  ColorIt_enabled = fits ? ColorIt_execScript(script_path.data(), "init") : 0;
  return ColorIt_enabled;
}

void ColorIt_exit() {
  ColorIt_enabled = 0;
  ColorIt_closeScript();
}

void ColorIt_systemInit() { ColorIt_lastCrc = 0; }

void ColorIt_exitingLcdc(const uint8_t* vram) {
  if (!ColorIt_enabled || vram == nullptr) return;
  uint32_t crc = 0;
  for (unsigned t = 0; t < ColorIt_tileCount; ++t) {
    if (ColorIt_tileIncluded[t / 8] & (1u << (t % 8)))
      crc = crc32(crc, vram + tile_bytes * t, tile_bytes);
  }
  if (crc != ColorIt_lastCrc) ColorIt_execCrc(crc);
  ColorIt_lastCrc = crc;
}

int ColorIt_execCrc(uint32_t crc) {
  std::array<char, 16> label;
  std::snprintf(label.data(), label.size(), "[%08x]", static_cast<unsigned>(crc));
  ColorIt_setDefaults();
  const int result = ColorIt_execScript(nullptr, label.data());
  return result ? result : ColorIt_execScript(nullptr, default_section);
}

void ColorIt_addTileCrc(unsigned first, unsigned last) {
  for (unsigned t = first, end = range_end(last); t < end; ++t) {
    ColorIt_tileIncluded[t / 8] |= static_cast<uint8_t>(1u << (t % 8));
  }
}

void ColorIt_setPalette(int palette, const uint32_t colours[4]) {
  if (palette < 0 || palette >= palette_count || colours == nullptr) return;
  for (int shade = 0; shade < 4; ++shade)
    ColorIt_palette[4 * palette + shade] = rgb565(colours[shade]);
}

void ColorIt_addTileRule(unsigned first, unsigned last, int palette) {
  for (unsigned t = first, end = range_end(last); t < end; ++t) {
    ColorIt_tilePalette[t] = static_cast<uint8_t>(palette);
  }
}

void ColorIt_setTile(unsigned first, unsigned last, int custom) {
  for (unsigned t = first, end = range_end(last); t < end; ++t) {
    ColorIt_tileCustom[t] = static_cast<uint16_t>(custom + (t - first));
  }
}

void ColorIt_setTilesetData(int custom, const uint8_t* bytes) {
  if (custom < 0 || custom >= ColorIt_customTileCount || bytes == nullptr) return;
  std::memcpy(&ColorIt_tileData[tile_bytes * custom], bytes, tile_bytes);
}

void ColorIt_autoShowVramCrc(int) {}

void ColorIt_messageBox(const char* text) {
  if (text != nullptr) std::fputs(text, dbg_err());
}

void ColorIt_ShowError(int line, int column, const char* message) {
  std::array<char, 1024> text;
  std::snprintf(text.data(), text.size(), "At line %i, col %i: %s\n", line, column,
                message ? message : "");
  std::fputs(text.data(), dbg_err());
}
