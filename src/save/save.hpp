#pragma once

void replace_extension(char* destination, const char* source, const char* suffix);
void load_sram();
void save_sram();
void save_state(int slot);
int load_state(int slot);
