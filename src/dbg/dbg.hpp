#pragma once
#include <cstdio>

// One-line console messages at three levels: "Info", "Warning", "Error".
// Warnings and errors wait for one character on the input stream before returning: on a stream
// set with dbg_set_streams, or on standard input only when it is a terminal.
void dbg_info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dbg_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dbg_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Console colour hook; empty on this platform.
void set_text_color(int code);

// Streams the core writes its console lines to and reads its waits from. They start as
// stdout, stderr and stdin; a front end without a console (the libretro core) re-points them.
FILE* dbg_out();
FILE* dbg_err();
FILE* dbg_in();
void dbg_set_streams(FILE* out, FILE* err, FILE* in);
// Hands over text still waiting in the streams (a message without its line end): flushes them
// and calls the hook a front end set, which may hold unfinished lines of its own.
void dbg_flush();
void dbg_set_flush_hook(void (*hook)());
// Called with the level word and the text of every warning and error after it is printed, for a
// front end that also shows them on its screen; null by default.
void dbg_set_message_hook(void (*hook)(const char* level, const char* message));
