#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "colorit/colorit.hpp"
#include "colorit/match_state.hpp"
#include "colorit/script.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "dbg/dbg.hpp"
#include "lcd/lcd.hpp"
#include "lcd/registers.hpp"

uint16_t ColorIt_palette[256 * 4];
uint8_t ColorIt_tilePalette[ColorIt_tileCount];
uint16_t ColorIt_tileCustom[ColorIt_tileCount];
uint8_t ColorIt_tileData[ColorIt_customTileCount * 16];
uint8_t ColorIt_tileIncluded[ColorIt_tileCount / 8];
uint32_t ColorIt_mapIncluded[ColorIt_mapSize];
int ColorIt_enabled = 0;
uint16_t ColorIt_memRanges[ColorIt_memRangeCapacity][2];
uint8_t ColorIt_memRangeCount = 0;
void (*ColorIt_matchObserver)(const ColorIt_Match& match) = nullptr;

namespace {

constexpr int palette_count = 256;
constexpr int tile_bytes = 16;
constexpr uint16_t no_custom_tile = 0xFFFF;
constexpr std::array<uint16_t, 4> standard_palette = {0xD6C6, 0xA585, 0x7403, 0x2A08};
// Palette 0 before a script sets it: the standard four unless a front end chose others.
std::array<uint16_t, 4> default_palette = standard_palette;
constexpr char script_suffix[] = ".pal.ini";
constexpr char default_section[] = "[default]";

uint32_t ColorIt_lastCrc = 0;
int last_section = ColorIt_sectionNone;

// The bits of mem_vram_written under the selection: the selected tiles, and the rows with
// selected cells of each background map.
uint64_t selected_tile_chunks = 0;
std::array<uint64_t, 2> selected_map_chunks{};
// The bits whose writes start a match at V-blank, 0 while matching at V-blank is off: the
// V-blank test is then a load, an AND and a branch.
uint64_t vblank_watch = 0;
bool match_on_vblank = false;
// The CRC of the selected tiles of mem_vram at the last match; a V-blank match after writes
// to map cells only goes on from it. Selecting more tiles makes it stale.
uint32_t selected_tiles_crc = 0;
bool selected_tiles_crc_valid = false;
// Matching at V-blank with memory selected: every V-blank compares the selected bytes with
// their copy taken at the last match (indexed by address), as memory writes are not tracked.
bool memory_watch = false;
void (*vblank_observer)() = nullptr;
// The V-blank test's one flag for everything besides video RAM writes.
bool vblank_slow_path = false;
std::array<uint8_t, 0x10000> memory_at_match{};

constexpr unsigned tiles_per_chunk = 8;     // 128 bytes of tile patterns
constexpr unsigned map_rows_per_chunk = 4;  // 128 bytes of a map
constexpr unsigned first_map_chunk = 48;    // 0x9800
constexpr unsigned low_map_offset = 0x1800, high_map_offset = 0x1C00;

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
  lcd_forget_drawing();
}

void update_memory_stretches();

void update_selection() {
  selected_tile_chunks = 0;
  for (unsigned byte = 0; byte < ColorIt_tileCount / tiles_per_chunk; ++byte)
    if (ColorIt_tileIncluded[byte]) selected_tile_chunks |= uint64_t{1} << byte;
  selected_map_chunks = {};
  for (unsigned y = 0; y < ColorIt_mapSize; ++y) {
    if (!ColorIt_mapIncluded[y]) continue;
    const unsigned chunk = first_map_chunk + y / map_rows_per_chunk;
    selected_map_chunks[0] |= uint64_t{1} << chunk;
    selected_map_chunks[1] |= uint64_t{1} << (chunk + 8);
  }
  vblank_watch =
      match_on_vblank ? selected_tile_chunks | selected_map_chunks[0] | selected_map_chunks[1] : 0;
  memory_watch = match_on_vblank && ColorIt_memRangeCount > 0;
  vblank_slow_path = memory_watch || vblank_observer;
  selected_tiles_crc_valid = false;
  update_memory_stretches();
}

// The bytes behind a hashable address and how many follow it in the same array; null for an
// address addmemcrc refuses.
const uint8_t* memory_at(unsigned address, unsigned* length) {
  struct Area {
    unsigned first, last;
    uint8_t* bytes;
  };
  const std::array<Area, 5> areas = {{
      {0x8000, 0x9FFF, mem_vram},
      {0xC000, 0xDFFF, mem_wram},
      {0xE000, 0xFDFF, mem_wram},  // echo of work RAM
      {0xFE00, 0xFE9F, mem_oam},
      {0xFF00, 0xFFFF, mem_io},
  }};
  for (const Area& a : areas) {
    if (address < a.first || address > a.last) continue;
    *length = a.last + 1 - address;
    return a.bytes + (address - a.first);
  }
  return nullptr;
}

// The selected memory as stretches of one array each, lowest address first; derived from
// ColorIt_memRanges by update_selection. A range splits where work RAM's echo begins.
struct MemoryStretch {
  unsigned address;
  const uint8_t* bytes;
  unsigned length;
};
std::array<MemoryStretch, 2 * ColorIt_memRangeCapacity> memory_stretches;
unsigned memory_stretch_count = 0;

void update_memory_stretches() {
  memory_stretch_count = 0;
  for (unsigned r = 0; r < ColorIt_memRangeCount; ++r) {
    for (unsigned address = ColorIt_memRanges[r][0], last = ColorIt_memRanges[r][1];
         address <= last && memory_stretch_count < memory_stretches.size();) {
      unsigned available = 0;
      const uint8_t* bytes = memory_at(address, &available);
      if (!bytes) break;  // refused when added; only a bad loaded state gets here
      const unsigned length = std::min(available, last + 1 - address);
      memory_stretches[memory_stretch_count++] = {address, bytes, length};
      address += length;
    }
  }
}

// Calls visit(address, bytes, length) for every stretch of the selected memory.
template <typename Visit>
void for_each_selected_stretch(Visit visit) {
  for (unsigned i = 0; i < memory_stretch_count; ++i)
    visit(memory_stretches[i].address, memory_stretches[i].bytes, memory_stretches[i].length);
}

uint32_t hash_selected_memory(uint32_t crc) {
  for_each_selected_stretch([&](unsigned, const uint8_t* bytes, unsigned length) {
    crc = crc32(crc, bytes, length);
  });
  return crc;
}

void copy_selected_memory() {
  for_each_selected_stretch([](unsigned address, const uint8_t* bytes, unsigned length) {
    std::memcpy(&memory_at_match[address], bytes, length);
  });
}

bool selected_memory_changed() {
  for (unsigned i = 0; i < memory_stretch_count; ++i) {
    const MemoryStretch& m = memory_stretches[i];
    if (std::memcmp(&memory_at_match[m.address], m.bytes, m.length) != 0) return true;
  }
  return false;
}

bool tile_selected(unsigned t) { return ColorIt_tileIncluded[t / 8] & (1u << (t % 8)); }

bool high_map_selected() { return mem_io[io_lcdc] & lcdc_bg_map_high; }

// The selected tiles' patterns, lowest tile first; runs of tiles are hashed in one call each.
uint32_t hash_selected_tiles(const uint8_t* vram) {
  uint32_t crc = 0;
  for (unsigned t = 0; t < ColorIt_tileCount;) {
    if (!tile_selected(t)) {
      ++t;
      continue;
    }
    const unsigned first = t;
    while (t < ColorIt_tileCount && tile_selected(t)) ++t;
    crc = crc32(crc, vram + tile_bytes * first, tile_bytes * (t - first));
  }
  return crc;
}

// Continues the CRC with the tile numbers of the selected cells of the background map that
// LCDC selects, in row order.
uint32_t hash_selected_cells(uint32_t crc, const uint8_t* vram) {
  const uint8_t* map = vram + (high_map_selected() ? high_map_offset : low_map_offset);
  for (unsigned y = 0; y < ColorIt_mapSize; ++y) {
    const uint8_t* cells = map + ColorIt_mapSize * y;
    for (uint32_t row = ColorIt_mapIncluded[y]; row != 0;) {
      const int first = std::countr_zero(row);
      const int length = std::countr_one(row >> first);
      crc = crc32(crc, cells + first, static_cast<uint32_t>(length));
      row = first + length >= 32 ? 0 : row & (~uint32_t{0} << (first + length));
    }
  }
  return crc;
}

// Runs the section of a changed CRC and tells the observer, if any, what was matched. The CRC
// so far covers the tiles and the map cells; the selected memory comes last.
void match(uint32_t crc, const uint8_t* vram) {
  if (ColorIt_memRangeCount) {
    crc = hash_selected_memory(crc);
    copy_selected_memory();
  }
  if (crc != ColorIt_lastCrc) ColorIt_execCrc(crc);
  ColorIt_lastCrc = crc;
  if (ColorIt_matchObserver) ColorIt_matchObserver({vram, 1, crc, last_section});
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
  std::fill(std::begin(ColorIt_mapIncluded), std::end(ColorIt_mapIncluded), 0);
  ColorIt_memRangeCount = 0;
  // Nor does the copy of the selected memory that a V-blank compares with carry over.
  memory_at_match.fill(0);
  ColorIt_matchOnVblank(0);
  std::fprintf(dbg_out(), "The file name should be \"%s\".\n", script_path.data());
  // A cut path would name some other file.
  const bool fits = length >= 0 && static_cast<size_t>(length) < script_path.size();
  ColorIt_enabled = fits ? ColorIt_execScript(script_path.data(), "init") : 0;
  if (!ColorIt_enabled && ColorIt_scriptIsOpen())
    std::fprintf(dbg_out(), "The script has no init: label, so it never runs; the game keeps the "
                            "default colours.\n");
  return ColorIt_enabled;
}

void ColorIt_exit() {
  ColorIt_enabled = 0;
  ColorIt_closeScript();
}

void ColorIt_stopScript() {
  ColorIt_exit();
  ColorIt_systemInit();
  ColorIt_setDefaults();
}

void ColorIt_setDefaultPalette(const uint32_t colours[4]) {
  if (colours == nullptr) {
    default_palette = standard_palette;
    return;
  }
  for (int shade = 0; shade < 4; ++shade) default_palette[shade] = rgb565(colours[shade]);
}

void ColorIt_systemInit() {
  ColorIt_lastCrc = 0;
  last_section = ColorIt_sectionNone;
}

uint32_t ColorIt_selectionCrc(const uint8_t* vram) {
  return hash_selected_memory(hash_selected_cells(hash_selected_tiles(vram), vram));
}

void ColorIt_exitingLcdc(const uint8_t* vram) {
  // A switch-on or a loaded state: the LCD takes nothing from what it drew before.
  lcd_forget_drawing();
  if (!ColorIt_enabled || vram == nullptr) {
    if (ColorIt_matchObserver && vram) ColorIt_matchObserver({vram, 0, 0, ColorIt_sectionNone});
    return;
  }
  mem_vram_written = 0;  // the CRC below sees every write made so far
  selected_tiles_crc = hash_selected_tiles(vram);
  selected_tiles_crc_valid = vram == mem_vram;
  match(hash_selected_cells(selected_tiles_crc, vram), vram);
}

namespace {
// The part of the V-blank test that runs when something selected may have changed.
[[gnu::noinline]] void vblank_match() {
  if (vblank_observer) vblank_observer();
  uint64_t written = 0;
  if (mem_vram_written & vblank_watch) {
    written = mem_vram_written;
    mem_vram_written = 0;
  }
  // Writes to the map that LCDC does not show change nothing hashed; a later switch of the
  // map counts as a write to every map row.
  const bool vram_changed =
      written & (selected_tile_chunks | selected_map_chunks[high_map_selected()]);
  if (!ColorIt_enabled || (!vram_changed && !(memory_watch && selected_memory_changed())))
    return;
  if ((written & selected_tile_chunks) || !selected_tiles_crc_valid) {
    selected_tiles_crc = hash_selected_tiles(mem_vram);
    selected_tiles_crc_valid = true;
  }
  match(hash_selected_cells(selected_tiles_crc, mem_vram), mem_vram);
}
}  // namespace

void ColorIt_vblank() {
  if ((mem_vram_written & vblank_watch) || vblank_slow_path) [[unlikely]]
    vblank_match();
}

void ColorIt_setVblankObserver(void (*observer)()) {
  vblank_observer = observer;
  update_selection();
}

int ColorIt_execCrc(uint32_t crc) {
  std::array<char, 16> label;
  std::snprintf(label.data(), label.size(), "[%08x]", static_cast<unsigned>(crc));
  ColorIt_setDefaults();
  int result = ColorIt_execScript(nullptr, label.data());
  last_section = ColorIt_sectionCrc;
  if (!result) {
    result = ColorIt_execScript(nullptr, default_section);
    last_section = result ? ColorIt_sectionDefault : ColorIt_sectionNone;
    if (ColorIt_scriptIsOpen())
      std::fprintf(dbg_out(),
                   result ? "The script has no section %s:, so [default] colours this screen.\n"
                          : "The script has no section %s: and no [default]:, so this screen "
                            "keeps the default colours.\n",
                   label.data());
  }
  return result;
}

void ColorIt_addTileCrc(unsigned first, unsigned last) {
  for (unsigned t = first, end = range_end(last); t < end; ++t) {
    ColorIt_tileIncluded[t / 8] |= static_cast<uint8_t>(1u << (t % 8));
  }
  update_selection();
}

void ColorIt_addMapCrc(unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
  if (x0 > x1 || y0 > y1 || x1 >= ColorIt_mapSize || y1 >= ColorIt_mapSize) return;
  const uint32_t columns = (~uint32_t{0} >> (ColorIt_mapSize - 1 - (x1 - x0))) << x0;
  for (unsigned y = y0; y <= y1; ++y) ColorIt_mapIncluded[y] |= columns;
  update_selection();
}

void ColorIt_matchOnVblank(int flag) {
  match_on_vblank = flag != 0;
  update_selection();
}

int ColorIt_matchingOnVblank() { return match_on_vblank ? 1 : 0; }

const char* ColorIt_memAreaRefused(unsigned address) {
  unsigned length = 0;
  if (address > 0xFFFF) return "past 0xFFFF";
  if (memory_at(address, &length)) return nullptr;
  if (address < 0x8000) return "cartridge ROM";
  if (address < 0xC000) return "cartridge RAM";
  return "the unusable area after the sprite table";
}

int ColorIt_addMemCrc(unsigned first, unsigned last) {
  if (first > last || last > 0xFFFF) return 0;
  // Merge with every range it overlaps or touches; keep address order.
  std::array<std::array<uint16_t, 2>, ColorIt_memRangeCapacity + 1> merged;
  unsigned count = 0;
  bool placed = false;
  for (unsigned r = 0; r < ColorIt_memRangeCount; ++r) {
    const unsigned a = ColorIt_memRanges[r][0], b = ColorIt_memRanges[r][1];
    if (b + 1 < first) {
      merged[count++] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b)};
    } else if (a > last + 1) {
      if (!placed) merged[count++] = {static_cast<uint16_t>(first), static_cast<uint16_t>(last)};
      placed = true;
      merged[count++] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b)};
    } else {
      first = std::min(first, a);
      last = std::max(last, b);
    }
  }
  if (!placed) merged[count++] = {static_cast<uint16_t>(first), static_cast<uint16_t>(last)};
  if (count > ColorIt_memRangeCapacity) return 0;
  for (unsigned r = 0; r < count; ++r) {
    ColorIt_memRanges[r][0] = merged[r][0];
    ColorIt_memRanges[r][1] = merged[r][1];
  }
  ColorIt_memRangeCount = static_cast<uint8_t>(count);
  update_selection();
  return 1;
}

void ColorIt_selectionChanged() {
  if (ColorIt_memRangeCount > ColorIt_memRangeCapacity) ColorIt_memRangeCount = 0;
  update_selection();
}

void ColorIt_setPalette(int palette, const uint32_t colours[4]) {
  if (palette < 0 || palette >= palette_count || colours == nullptr) return;
  for (int shade = 0; shade < 4; ++shade)
    ColorIt_palette[4 * palette + shade] = rgb565(colours[shade]);
  lcd_forget_drawing();
}

void ColorIt_addTileRule(unsigned first, unsigned last, int palette) {
  for (unsigned t = first, end = range_end(last); t < end; ++t) {
    ColorIt_tilePalette[t] = static_cast<uint8_t>(palette);
  }
  lcd_forget_drawing();
}

void ColorIt_setTile(unsigned first, unsigned last, int custom) {
  for (unsigned t = first, end = range_end(last); t < end; ++t) {
    ColorIt_tileCustom[t] = static_cast<uint16_t>(custom + (t - first));
  }
  lcd_forget_drawing();
}

void ColorIt_setTilesetData(int custom, const uint8_t* bytes) {
  if (custom < 0 || custom >= ColorIt_customTileCount || bytes == nullptr) return;
  std::memcpy(&ColorIt_tileData[tile_bytes * custom], bytes, tile_bytes);
  lcd_forget_drawing();
}

void ColorIt_getMatchValues(ColorIt_MatchValues* values) {
  values->last_crc = ColorIt_lastCrc;
  values->section = last_section;
  values->match_on_vblank = match_on_vblank;
  values->selected_tiles_crc = selected_tiles_crc;
  values->selected_tiles_crc_valid = selected_tiles_crc_valid;
}

void ColorIt_setMatchValues(const ColorIt_MatchValues& values) {
  ColorIt_lastCrc = values.last_crc;
  last_section = values.section;
  match_on_vblank = values.match_on_vblank;
  update_selection();
  selected_tiles_crc = values.selected_tiles_crc;
  selected_tiles_crc_valid = values.selected_tiles_crc_valid;
  lcd_forget_drawing();
}

uint32_t ColorIt_memoryAtMatch(uint8_t* out, uint32_t capacity) {
  uint32_t total = 0;
  for (unsigned r = 0; r < ColorIt_memRangeCount; ++r) {
    const unsigned first = ColorIt_memRanges[r][0], length = ColorIt_memRanges[r][1] + 1u - first;
    if (capacity - total < length) return 0;
    std::memcpy(out + total, &memory_at_match[first], length);
    total += length;
  }
  return total;
}

void ColorIt_setMemoryAtMatch(const uint8_t* bytes, uint32_t length) {
  uint32_t used = 0;
  for (unsigned r = 0; r < ColorIt_memRangeCount; ++r) {
    const unsigned first = ColorIt_memRanges[r][0], count = ColorIt_memRanges[r][1] + 1u - first;
    if (length - used < count) return;
    std::memcpy(&memory_at_match[first], bytes + used, count);
    used += count;
  }
}

void ColorIt_autoShowVramCrc(int) {}

void ColorIt_messageBox(const char* text) {
  if (text != nullptr) std::fputs(text, dbg_err());
}

void ColorIt_ShowError(int line, int column, const char* message) {
  std::array<char, 1024> text;
  std::snprintf(text.data(), text.size(), "At line %i, col %i: %s\n", line, column,
                message ? message : "");
  // Named after the script, as several programs may print to one console.
  if (const char* script = ColorIt_scriptName()) std::fprintf(dbg_err(), "%s: ", script);
  std::fputs(text.data(), dbg_err());
}
