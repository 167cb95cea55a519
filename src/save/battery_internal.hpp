#pragma once

// Tells the battery autosave that cartridge RAM changed other than through a game write (a
// loaded save state), so it is written after the usual quiet period.
void save_sram_note_change();
