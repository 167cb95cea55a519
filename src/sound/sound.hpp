#pragma once
#include <cstdint>

void sound_init();
uint8_t sound_read(uint16_t address);
void sound_write(uint16_t address, uint8_t value);
// Fills 2 x frames signed 16-bit values (left, right) at 44100 frames per second.
void sound_render(int16_t* block, int frames);
