#pragma once
#include <cstdint>

// Derives a file name from a ROM path: the extension of the last path component (a '.' that is
// not the first character of the path) is replaced by the suffix, or the suffix is appended.
// Returns 1 when the name fits the 256-character buffer, else 0 with an empty destination.
int replace_extension(char* destination, const char* source, const char* suffix);

// Battery RAM file (ROM path with ".sav"): read while the cartridge loads, written at shutdown.
void load_sram();
void save_sram();
// Off: load_sram reads no file and the writes write none (cartridge RAM starts as the mapper
// leaves it), so that runs of a tool repeat exactly. On by default.
void save_set_battery_file(bool on);

// Called once per emulated frame by the front ends: writes the battery file once cartridge RAM
// has been left unchanged for 60 frames after a change.
void save_sram_autosave();

// Save state in slot N (ROM path with ".stN"). load_state returns 0 when the file cannot be
// opened and 1 otherwise, also when the file is refused and nothing was changed.
void save_state(int slot);
int load_state(int slot);

// The same for front ends that show the outcome. save_state_report returns 1 when the file was
// written. load_state_report returns 1 when the state was loaded, 0 when the slot has no file,
// -1 when the file was refused (nothing changed). Otherwise reason receives a short text.
int save_state_report(int slot, char* reason, uint32_t reason_size);
int load_state_report(int slot, char* reason, uint32_t reason_size);
// True when slot N has a state file (for a slot chooser).
bool state_slot_exists(int slot);

// In-memory forms with the same bytes as the file.
uint32_t save_state_size();
// Returns the byte count written, 0 when the state does not fit the capacity.
uint32_t save_state_to_buffer(uint8_t* buffer, uint32_t capacity);
// Returns 1 when the state was applied, 0 when it was refused and nothing was changed.
int load_state_from_buffer(const uint8_t* data, uint32_t size);
