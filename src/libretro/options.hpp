#pragma once
// The core's options as the frontend shows them, and their values.
#include <cstdint>

#include "libretro/libretro_api.hpp"

struct libretro_options {
  bool colour_script = true;          // run the colour script found for the game
  const uint32_t* palette = nullptr;  // four colours (0x00BBGGRR) without a script; null: standard
};

// Declares the options in the newest form the frontend takes (v2, v1 or plain variables).
void libretro_options_declare(retro_environment_t environment);
// The values the frontend holds now; options it does not know keep their defaults.
libretro_options libretro_options_read(retro_environment_t environment);
// True when the frontend says a value changed since the last read.
bool libretro_options_changed(retro_environment_t environment);
