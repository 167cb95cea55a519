#pragma once
#include <cstdint>

// Writes RGB565 pixels as an 8-bit RGB PNG, each channel widened by repeating its top bits.
// pitch is the distance between rows in pixels. 1 on success, 0 on failure.
int png_write_rgb565(const char* path, const uint16_t* pixels, int width, int height, int pitch);

#include <vector>

// Reads a PNG as 8-bit RGB (palette, grey and alpha are converted). 1 on success, 0 on failure.
int png_read_rgb8(const char* path, std::vector<uint8_t>* rgb, int* width, int* height);
