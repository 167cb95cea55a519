/*
 * Supplies the cartridge interface with no cartridge behind it: the read functions give 0xFF,
 * writes are dropped and both sizes are 0. It defines the same names as the real mapper code, so a
 * program can link only one of the two.
 */
#include "mbc/mbc.hpp"

uint8_t (*mbc_read)(uint16_t) = mbc_read_plain;
void (*mbc_write)(uint16_t, uint8_t) = mbc_write_none;
uint32_t mbc_rom_size = 0;
uint32_t mbc_ram_size = 0;
uint8_t mbc_sram[mbc_sram_capacity];
uint32_t mbc_sram_change_count = 0;
namespace {
mbc_params params;
}
void mbc_init(uint32_t) {}
uint32_t mbc_get_sram_data(void*, uint32_t) { return 0; }
void mbc_set_sram_data(const void*, uint32_t) {}
mbc_params* mbc_get_params() { return &params; }
void mbc_clamp_params() {}
uint8_t mbc_read_plain(uint16_t) { return 0xFF; }
uint8_t mbc_read_banked(uint16_t) { return 0xFF; }
void mbc_write_none(uint16_t, uint8_t) {}
void mbc_write_mbc1(uint16_t, uint8_t) {}
void mbc_write_mbc2(uint16_t, uint8_t) {}
void mbc_write_mbc3(uint16_t, uint8_t) {}
void mbc_write_mbc5(uint16_t, uint8_t) {}
uint8_t mbc_sram_read(uint16_t) { return 0xFF; }
void mbc_sram_write(uint16_t, uint8_t) {}
