#pragma once
#include <cstdint>

#include "lcd/lcd.hpp"
#include "mbc/mbc.hpp"

// Bound inside the program or library that links the core, so position-independent builds
// address these names directly instead of through the global offset table.
#pragma GCC visibility push(hidden)

constexpr uint32_t mem_vram_size = 8192;
constexpr uint32_t mem_wram_size = 8192;
constexpr uint32_t mem_oam_size = 256;
constexpr uint32_t mem_io_size = 256;

extern uint8_t* mem_rom;  // ROM image: whole 16 KiB banks, at least 32 KiB
extern uint8_t mem_vram[mem_vram_size];
extern uint8_t mem_wram[mem_wram_size];
extern uint8_t mem_oam[mem_oam_size];
extern uint8_t mem_io[mem_io_size];  // image of 0xFF00-0xFFFF

// Video RAM written since the tile-set match last looked, one bit per 128 bytes: bits 0-47 the
// tile patterns (8 tiles a bit), bits 48-55 and 56-63 the maps at 0x9800 and 0x9C00 (4 rows
// a bit). One OR per write keeps the write path free of branches.
extern uint64_t mem_vram_written;
constexpr uint64_t mem_vram_map_chunks = 0xFFFF000000000000u;

[[gnu::always_inline]] inline void mem_vram_store(uint16_t address, uint8_t value) {
  mem_vram[address - 0x8000] = value;
  mem_vram_written |= uint64_t{1} << ((address >> 7) & 63);
  lcd_vram_written(address);
}

void mem_init();

// Stores to work RAM and video RAM take the inline path of mem_writeb unless OAM DMA holds
// their bus, whose check they then reach.
extern uint8_t mem_wram_held;
extern uint8_t mem_vram_held;
constexpr uint16_t mem_external_bus_pages = 0x7CFF;  // 0x0000-0x7FFF, 0xA000-0xEFFF
constexpr uint16_t mem_video_bus_pages = 0x0300;     // 0x8000-0x9FFF
// Reads of the pages in the mask (bit n: 0xN000-0xNFFF) go through code, whatever the mapper
// maps there, and the inline stores of their bus stop; 0 gives them back.
void mem_hold_bus(uint16_t page_mask);
// A read as the bus gives it with OAM DMA left out: what the copy itself reads.
uint8_t mem_read_unheld(uint16_t address);

// Access time of a CPU access: the clock cycles of its instruction before it. The I/O registers
// 0xFF00-0xFF7F are reached only after the clock has brought the timed units up to that cycle.
// Other callers (OAM DMA, the debugger, state code) pass mem_untimed and see the units as
// they stand.
constexpr int32_t mem_untimed = -1;

// The routes mem_readb and mem_writeb take out of line: ROM and cartridge RAM whose reads need
// the mapper's code, the last 4 KiB of the echo, the sprite table and the I/O page.
uint8_t mem_read_other(uint16_t address, int32_t access_cycles);
void mem_write_other(uint16_t address, uint8_t value, int32_t access_cycles);

// An I/O register 0x00-0x7F of the page at 0xFF00, reached after the clock sync its access
// time asks for.
uint8_t mem_read_io(uint8_t index, int32_t access_cycles);
void mem_write_io(uint8_t index, uint8_t value, int32_t access_cycles);

// The page at 0xFF00 by its low byte, for the instructions that can reach nothing else (LDH,
// LD (C)): high RAM and IE in place, the I/O registers out of line.
[[gnu::always_inline]] inline uint8_t mem_read_high(uint8_t index, int32_t access_cycles) {
  if (index >= 0x80) return mem_io[index];
  return mem_read_io(index, access_cycles);
}
[[gnu::always_inline]] inline void mem_write_high(uint8_t index, uint8_t value,
                                                  int32_t access_cycles) {
  if (index >= 0x80)
    mem_io[index] = value;
  else
    mem_write_io(index, value, access_cycles);
}

// Read pages: for each 4 KiB page of the bus, where its bytes lie less the page's own start
// address, so that the byte at an address is at the page value plus the address; 0 where a read
// needs code (0xF000-0xFFFF, and cartridge pages whose mapper computes the byte). No array lies
// below 0x10000, so a mapped page is never 0. High RAM is read out of line too: an inline test
// in front of the table costs more than it saves.
constexpr uint32_t mem_page_count = 16;
constexpr uint32_t mem_page_size = 0x1000;
extern uintptr_t mem_read_pages[mem_page_count];

// Points the read pages of [start, start + length) at bytes, or at the code when bytes is
// null. Whole pages only; the mapper calls this on every change of what the cartridge shows.
void mem_map_read(uint16_t start, uint32_t length, const uint8_t* bytes);

// Plain memory is read through its page, the rest where mem_read_other sends it.
[[gnu::always_inline]] inline uint8_t mem_readb(uint16_t address,
                                                int32_t access_cycles = mem_untimed) {
  const uint32_t offset = address;
  const uintptr_t page = mem_read_pages[offset >> 12];
  if (page) [[likely]]
    return *reinterpret_cast<const uint8_t*>(page + offset);
  return mem_read_other(address, access_cycles);
}

[[gnu::always_inline]] inline void mem_writeb(uint16_t address, uint8_t value,
                                              int32_t access_cycles = mem_untimed) {
  if (address >= 0xFF80) {
    mem_io[address - 0xFF00] = value;
  } else if (address >= 0xC000 && address < 0xE000 && !mem_wram_held) {
    mem_wram[address - 0xC000] = value;
  } else if (address >= 0x8000 && address < 0xA000 && !mem_vram_held) {
    mem_vram_store(address, value);
  } else {
    mem_write_other(address, value, access_cycles);
  }
}

[[gnu::always_inline]] inline uint16_t mem_readw(uint16_t address) {
  const uint8_t low = mem_readb(address);
  const uint8_t high = mem_readb(static_cast<uint16_t>(address + 1));
  return static_cast<uint16_t>(low | high << 8);
}

[[gnu::always_inline]] inline void mem_writew(uint16_t address, uint16_t value) {
  mem_writeb(address, static_cast<uint8_t>(value));
  mem_writeb(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

// Areas for save states: 0 work RAM, 1 video RAM, 2 I/O image, 3 sprite table (160 bytes).
uint32_t mem_get_data(void* destination, int area, uint32_t max_length);
void mem_set_data(const void* source, int area, uint32_t length);

#pragma GCC visibility pop
