#pragma once
#include <cstdint>

constexpr uint32_t mem_vram_size = 8192;
constexpr uint32_t mem_wram_size = 8192;
constexpr uint32_t mem_oam_size = 256;
constexpr uint32_t mem_io_size = 256;

extern uint8_t* mem_rom;  // ROM image: whole 16 KiB banks, at least 32 KiB
extern uint8_t mem_vram[mem_vram_size];
extern uint8_t mem_wram[mem_wram_size];
extern uint8_t mem_oam[mem_oam_size];
extern uint8_t mem_io[mem_io_size];  // image of 0xFF00-0xFFFF

void mem_init();
uint8_t mem_readb(uint16_t address);
void mem_writeb(uint16_t address, uint8_t value);
uint16_t mem_readw(uint16_t address);
void mem_writew(uint16_t address, uint16_t value);

// Areas for save states: 0 work RAM, 1 video RAM, 2 I/O image, 3 sprite table (160 bytes).
uint32_t mem_get_data(void* destination, int area, uint32_t max_length);
void mem_set_data(const void* source, int area, uint32_t length);
