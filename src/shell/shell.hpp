#pragma once
#include <cstdint>

// Shuts the program down: lets the sound fall silent, closes SDL, writes the battery file, exits
// with status 0. The SIGSEGV handler; the quit hot key, the menu and a closed window call it
// with 0.
[[noreturn]] void quit_handler(int signal_number);

// Microseconds of the monotonic clock, which the frame schedule counts in.
int64_t get_time_us();
