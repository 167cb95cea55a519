#pragma once
#include <cstdint>

// The ROM path as given to emu_load_cart; battery and state names derive from it.
extern char emu_file_name[256];

// Loads the cartridge and brings every unit to its power-on state. 1 on success, 0 when the
// file cannot be read or the path does not fit emu_file_name.
int emu_load_cart(const char* path);

// Runs the machine until the LCD has finished the last visible line of a frame.
void emu_do_frame(int draw);
