#include "shell/upscale.hpp"

void gb_upscale(uint16_t*, const uint16_t*) {}
