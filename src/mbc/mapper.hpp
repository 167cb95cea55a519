#pragma once
#include <array>
#include <cstdint>

#include "mbc/mbc.hpp"

// State shared by the header code and the bank handlers of this unit only.

// What 0xA000-0xBFFF reaches besides plain banked RAM.
enum class mbc_ram_window : uint8_t {
  banked,          // mbc_sram at ram_bank
  mbc2_nibbles,    // the MBC2's built-in 512 x 4 bits
  clock_register,  // an MBC3 clock register selected by 0x08-0x0C
};

extern mbc_params mbc_state;
extern mbc_ram_window mbc_window;
extern uint8_t mbc_clock_selected;  // 0-4: seconds, minutes, hours, day low, day high

// The MBC3 real-time clock: counting registers, the copy latched for reads, the latch's last
// written byte and the clock cycles into the current second.
struct mbc_rtc {
  std::array<uint8_t, 5> clock;
  std::array<uint8_t, 5> latched;
  uint8_t latch_written;
  int32_t cycles;
};
extern mbc_rtc mbc_clock;
extern bool mbc_clock_present;  // the cartridge type has a clock (0x0F, 0x10)

// Reads of the clock window give the latched register; writes set the counting one.
uint8_t mbc_clock_read();
void mbc_clock_write(uint8_t value);
// A write to 0x6000-0x7FFF: 0 then 1 latches the counting registers.
void mbc_clock_latch(uint8_t value);

uint32_t mbc_rom_bank_count();
uint32_t mbc_ram_bank_count();
// Brings a bank number into 0..count-1; 0 when there is no bank to select.
uint16_t mbc_wrap_bank(uint32_t bank, uint32_t count);
// Points the memory map's cartridge pages at what the handlers, the block and the RAM window
// select; to be called after every change of them.
void mbc_map_pages();
// The MBC3 clock state after a cartridge load: no register selected, all zero; present says
// whether it counts and is kept in the battery file.
void mbc_reset_clock(bool present);
