#pragma once
#include <cstdint>

// Shuts the program down: closes SDL, writes the battery file, exits with status 0.
// The SIGSEGV handler; the quit hot key calls it with 0.
[[noreturn]] void quit_handler(int signal_number);

// Wall-clock microseconds (gettimeofday).
int64_t get_time_us();
