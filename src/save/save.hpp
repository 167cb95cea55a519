#pragma once

void replace_extension(char* destination, const char* source, const char* suffix);
void load_sram();
void save_sram();
void save_state(int slot);
int load_state(int slot);

// Called once per emulated frame by the front ends: writes the battery file once cartridge RAM
// has been left unchanged for 60 frames after a change.
void save_sram_autosave();
