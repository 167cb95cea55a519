/*
 * Silence throughout: registers read 0, writes are ignored, rendered blocks are zeros.
 */
#include "sound/sound.hpp"

void sound_init() {}
uint8_t sound_read(uint16_t) { return 0; }
void sound_write(uint16_t, uint8_t) {}
void sound_render(int16_t* block, int frames) {
  for (int i = 0; i < 2 * frames; ++i) block[i] = 0;
}
