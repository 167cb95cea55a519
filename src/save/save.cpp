/*
 * Saves and loads nothing: derived names come out empty, load_state gives 0.
 */
#include "save/save.hpp"

void replace_extension(char* destination, const char*, const char*) { destination[0] = 0; }
void load_sram() {}
void save_sram() {}
void save_state(int) {}
int load_state(int) { return 0; }
void save_sram_autosave() {}
