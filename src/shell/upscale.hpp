#pragma once
#include <cstdint>

// Scales the 160x144 RGB565 picture (320-byte rows) to 320x240 (640-byte rows).
void gb_upscale(uint16_t* destination, const uint16_t* source);
