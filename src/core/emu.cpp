#include "core/emu.hpp"

char emu_file_name[256];
int emu_load_cart(const char*) { return 0; }
void emu_do_frame(int) {}
