#pragma once
#include "libretro/libretro_api.hpp"

// Points the core's console streams at the frontend's log, one log call per line (nowhere when
// log is null), and its console waits at an empty stream so a diagnostic never blocks.
void libretro_console_attach(retro_log_printf_t log);
// Hands over any unfinished line and gives the core its standard streams back.
void libretro_console_detach();
