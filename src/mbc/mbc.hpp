#pragma once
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
