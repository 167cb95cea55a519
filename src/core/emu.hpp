#pragma once
#include <csignal>
#include <cstdint>

// The ROM path as given to emu_load_cart; battery and state names derive from it.
extern char emu_file_name[256];

// Loads the cartridge and brings every unit to its power-on state. 1 on success, 0 when the
// file cannot be read or the path does not fit emu_file_name (nothing changes then). A second
// call replaces the cartridge and resets every unit again.
int emu_load_cart(const char* path);

// Frees the ROM image and detaches the mapper; nothing may run until the next load.
void emu_unload();

// Runs the machine until the LCD has finished the last visible line of a frame, or for one
// frame's clock cycles when the LCD does not end it, or until emu_quit_requested is set (then
// at the next event of a timed unit).
void emu_do_frame(int draw);

// Set when SIGINT or SIGTERM has arrived; the front end then writes the battery file and ends.
extern volatile std::sig_atomic_t emu_quit_requested;
// Installs the handler that sets emu_quit_requested for SIGINT and SIGTERM. A read the signal
// interrupts (a wait for a key) returns instead of being restarted.
void emu_catch_quit_signals();
