#include "core/mem.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/clock.hpp"
#include "core/io.hpp"
#include "mbc/mbc.hpp"

uint8_t* mem_rom = nullptr;
uint8_t mem_vram[mem_vram_size];
uint8_t mem_wram[mem_wram_size];
uint8_t mem_oam[mem_oam_size];
uint8_t mem_io[mem_io_size];
uint64_t mem_vram_written = 0;
uintptr_t mem_read_pages[mem_page_count];
uint8_t mem_wram_held = 0;
uint8_t mem_vram_held = 0;

namespace {

// The pages as mapped, and those OAM DMA holds, whose reads go through code meanwhile.
uintptr_t mapped_pages[mem_page_count];
uint16_t held_pages = 0;

constexpr uint32_t oam_area_size = 160;  // the sprite table; 0xFEA0-0xFEFF is not saved

struct area {
  uint8_t* bytes;
  uint32_t size;
};

// Save-state areas by number: work RAM, video RAM, I/O image, sprite table.
constexpr std::array<area, 4> areas{{
    {mem_wram, mem_wram_size},
    {mem_vram, mem_vram_size},
    {mem_io, mem_io_size},
    {mem_oam, oam_area_size},
}};

// 0xE000-0xFFFF: the echo of work RAM, the sprite table and the I/O page.
uint8_t read_top(uint16_t address, int32_t access_cycles) {
  if (address < 0xFE00) return mem_wram[address - 0xE000];
  if (address < 0xFF00) return mem_oam[address - 0xFE00];
  return mem_read_io(static_cast<uint8_t>(address - 0xFF00), access_cycles);
}

void write_top(uint16_t address, uint8_t value, int32_t access_cycles) {
  if (address < 0xFE00) {
    mem_wram[address - 0xE000] = value;
  } else if (address < 0xFF00) {
    mem_oam[address - 0xFE00] = value;
    lcd_oam_written();
  } else {
    mem_write_io(static_cast<uint8_t>(address - 0xFF00), value, access_cycles);
  }
}

// The pages that do not depend on the cartridge: video RAM, work RAM and the first 4 KiB of its
// echo. The cartridge pages need code until a mapper points them.
[[maybe_unused]] const bool fixed_pages_mapped = [] {
  mem_map_read(0x8000, mem_vram_size, mem_vram);
  mem_map_read(0xC000, mem_wram_size, mem_wram);
  mem_map_read(0xE000, mem_page_size, mem_wram);
  return true;
}();

}  // namespace

void mem_map_read(uint16_t start, uint32_t length, const uint8_t* bytes) {
  for (uint32_t offset = 0; offset < length; offset += mem_page_size) {
    const uint32_t address = start + offset;
    const uint32_t page = address >> 12;
    mapped_pages[page] = bytes ? reinterpret_cast<uintptr_t>(bytes + offset) - address : 0;
    mem_read_pages[page] = (held_pages >> page) & 1 ? 0 : mapped_pages[page];
  }
}

void mem_hold_bus(uint16_t page_mask) {
  held_pages = page_mask;
  for (uint32_t page = 0; page < mem_page_count; ++page)
    mem_read_pages[page] = (page_mask >> page) & 1 ? 0 : mapped_pages[page];
  mem_wram_held = (page_mask >> 0xC) & 1;
  mem_vram_held = (page_mask >> 0x8) & 1;
}

void mem_init() {
  std::memset(mem_wram, 0, sizeof mem_wram);
  std::memset(mem_vram, 0, sizeof mem_vram);
  mem_vram_written = 0;
  std::memset(mem_io, 0, sizeof mem_io);
  std::memset(mem_oam, 0, sizeof mem_oam);
  io_init();
}

uint8_t mem_read_io(uint8_t index, int32_t access_cycles) {
  // The timer's registers and the sound's (its channels and wave RAM) change between events,
  // so their reads bring the frame's count up to the access.
  if (access_cycles != mem_untimed)
    clock_sync_to_read(access_cycles,
                       io_owner[index] == io_unit::timer || io_owner[index] == io_unit::sound);
  return io_read(index);
}

void mem_write_io(uint8_t index, uint8_t value, int32_t access_cycles) {
  if (access_cycles != mem_untimed) clock_sync_to_access(access_cycles);
  io_write(index, value);
}

namespace {

// One jump on the top four address bits, each 4 KiB region to its store.
uint8_t read_region(uint16_t address, int32_t access_cycles) {
  switch (address >> 12) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
      return mbc_read(address);
    case 0x8:
    case 0x9:
      return mem_vram[address - 0x8000];
    case 0xA:
    case 0xB:
      return mbc_sram_read(address);
    case 0xC:
    case 0xD:
      return mem_wram[address - 0xC000];
    default:
      return read_top(address, access_cycles);
  }
}

}  // namespace

uint8_t mem_read_unheld(uint16_t address) {
  const uintptr_t page = mapped_pages[address >> 12];
  if (page) return *reinterpret_cast<const uint8_t*>(page + address);
  return read_region(address, mem_untimed);
}

// High RAM and IE, the reads of the I/O page that need no code, first; while OAM DMA runs, the
// bus it takes.
uint8_t mem_read_other(uint16_t address, int32_t access_cycles) {
  if (address >= 0xFF80) return mem_io[address - 0xFF00];
  if (io_dma_running && address < 0xFF00) [[unlikely]] {
    uint8_t value;
    if (io_dma_takes_bus(address, access_cycles, &value)) return value;
  }
  return read_region(address, access_cycles);
}

void mem_write_other(uint16_t address, uint8_t value, int32_t access_cycles) {
  if (io_dma_running && address < 0xFF00) [[unlikely]] {
    uint8_t unused;
    if (io_dma_takes_bus(address, access_cycles, &unused)) return;
  }
  switch (address >> 12) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
      mbc_write(address, value);
      return;
    case 0x8:
    case 0x9:
      mem_vram_store(address, value);
      return;
    case 0xA:
    case 0xB:
      mbc_sram_write(address, value);
      return;
    case 0xC:
    case 0xD:
      mem_wram[address - 0xC000] = value;
      return;
    default:
      write_top(address, value, access_cycles);
      return;
  }
}

uint32_t mem_get_data(void* destination, int area, uint32_t max_length) {
  if (area < 0 || area >= static_cast<int>(areas.size())) return 0;
  const uint32_t count = std::min(max_length, areas[area].size);
  std::memcpy(destination, areas[area].bytes, count);
  return count;
}

void mem_set_data(const void* source, int area, uint32_t length) {
  if (area < 0 || area >= static_cast<int>(areas.size())) return;
  std::memcpy(areas[area].bytes, source, std::min(length, areas[area].size));
}
