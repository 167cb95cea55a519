#include "core/mem.hpp"

uint8_t* mem_rom = nullptr;
uint8_t mem_vram[mem_vram_size];
uint8_t mem_wram[mem_wram_size];
uint8_t mem_oam[mem_oam_size];
uint8_t mem_io[mem_io_size];

void mem_init() {}
uint8_t mem_readb(uint16_t) { return 0xFF; }
void mem_writeb(uint16_t, uint8_t) {}
uint16_t mem_readw(uint16_t) { return 0xFFFF; }
void mem_writew(uint16_t, uint16_t) {}
uint32_t mem_get_data(void*, int, uint32_t) { return 0; }
void mem_set_data(const void*, int, uint32_t) {}
