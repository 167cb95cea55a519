#pragma once
#include <array>
#include <cstdint>

// Mapper state block, stored as these 8 bytes in save states.
struct mbc_params {
  uint16_t rom_bank;
  uint16_t mode;
  uint16_t ram_bank;
  uint16_t ram_enabled;
};
static_assert(sizeof(mbc_params) == 8, "the mapper block is 8 bytes in state files");

// Bound inside the program or library that links the core, so position-independent builds
// address these names directly instead of through the global offset table.
#pragma GCC visibility push(hidden)

constexpr uint32_t mbc_sram_capacity = 32768;

extern uint8_t (*mbc_read)(uint16_t address);
extern void (*mbc_write)(uint16_t address, uint8_t value);
extern uint32_t mbc_rom_size;
extern uint32_t mbc_ram_size;
extern uint8_t mbc_sram[mbc_sram_capacity];

// Counts writes that changed a byte of cartridge RAM; the battery autosave watches it.
extern uint32_t mbc_sram_change_count;

void mbc_init(uint32_t image_size);
// Forgets the cartridge: reads give 0xFF, writes are ignored, no RAM.
void mbc_unload();
uint32_t mbc_get_sram_data(void* destination, uint32_t capacity);
void mbc_set_sram_data(const void* source, uint32_t length);
const mbc_params* mbc_get_params();
// Takes a block read from a file, its bank numbers brought into this cartridge's ranges.
void mbc_set_params(const mbc_params& params);
// Puts a pair of ROM handlers in place, as mbc_init does for the cartridge's mapper.
void mbc_install(uint8_t (*read)(uint16_t address), void (*write)(uint16_t address, uint8_t value));
// True when both bank numbers of the block exist on this cartridge.
bool mbc_banks_exist(const mbc_params& params);

// What a save state holds of the mapper beyond the 8-byte block: the RAM window (banked RAM or
// an MBC3 clock register) and the MBC3 real-time clock.
struct mbc_extras {
  uint8_t window;          // mbc_ram_window
  uint8_t clock_selected;  // 0-4: seconds, minutes, hours, day low, day high
  std::array<uint8_t, 5> clock;    // the counting registers
  std::array<uint8_t, 5> latched;  // what reads of the window give
  uint8_t latch_written;           // last byte written to 0x6000-0x7FFF
  int32_t clock_cycles;            // clock cycles into the current second
};
void mbc_get_state(mbc_extras* state);
// Brings every field into range; false for a window this cartridge's mapper lacks.
bool mbc_check_state(mbc_extras* state);
// Call after mbc_set_params, whose stored block names a RAM bank.
void mbc_set_state(const mbc_extras& state);
template <class Visit>
void mbc_state_fields(mbc_extras& s, Visit&& visit) {
  visit(s.window);
  visit(s.clock_selected);
  visit(s.clock);
  visit(s.latched);
  visit(s.latch_written);
  visit(s.clock_cycles);
}

// The MBC3 real-time clock. It counts emulated time: the frame driver gives it each frame's
// clock cycles. True when the cartridge has one (types 0x0F and 0x10).
bool mbc_has_clock();
void mbc_clock_advance(int32_t clock_cycles);
// Whole seconds of host time that passed while the program was not running.
void mbc_clock_advance_seconds(uint64_t seconds);
// The clock as other emulators keep it after the cartridge RAM in a battery file: the five
// counting registers and the five latched ones as 32-bit little-endian words, then the UNIX
// time of the write as a 64-bit word (an older form has a 32-bit time: 44 bytes).
constexpr uint32_t mbc_clock_block_size = 48;
constexpr uint32_t mbc_clock_block_size_short = 44;
void mbc_get_clock_block(uint8_t* block, int64_t unix_time);
// Takes a block of either size and runs the clock on by the host time since it was written
// (none when that lies in the future). False when the length is neither size.
bool mbc_set_clock_block(const uint8_t* block, uint32_t length, int64_t unix_now);

uint8_t mbc_read_plain(uint16_t address);
uint8_t mbc_read_banked(uint16_t address);
void mbc_write_none(uint16_t address, uint8_t value);
void mbc_write_mbc1(uint16_t address, uint8_t value);
void mbc_write_mbc2(uint16_t address, uint8_t value);
void mbc_write_mbc3(uint16_t address, uint8_t value);
void mbc_write_mbc5(uint16_t address, uint8_t value);
uint8_t mbc_sram_read(uint16_t address);
void mbc_sram_write(uint16_t address, uint8_t value);

#pragma GCC visibility pop
