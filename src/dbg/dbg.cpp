#include "dbg/dbg.hpp"

#include <unistd.h>

#include <cstdarg>

#include "core/emu.hpp"

namespace {

FILE* out_stream = nullptr;
FILE* err_stream = nullptr;
FILE* in_stream = nullptr;
void (*flush_hook)() = nullptr;
void (*message_hook)(const char* level, const char* message) = nullptr;

constexpr int color_info = 10;
constexpr int color_warning = 14;
constexpr int color_error = 12;
constexpr int color_normal = 7;
constexpr int message_capacity = 128;  // longer messages are cut to 127 characters

void dbg_print(int color, const char* level, const char* format, va_list args) {
  char message[message_capacity];
  std::vsnprintf(message, sizeof message, format, args);
  set_text_color(color);
  std::fprintf(dbg_out(), "%s: %s\n", level, message);
  std::fflush(dbg_out());
  set_text_color(color_normal);
  if (message_hook && color != color_info) message_hook(level, message);
}

// The user reads the message before emulation goes on; end of input ends the wait, and so
// does SIGINT or SIGTERM, which interrupts the read. Standard input is read only when it is a
// terminal: a program started by a menu, with a pipe or nothing there, would wait for ever.
void wait_for_key() {
  if (emu_quit_requested) return;
  if (in_stream || isatty(STDIN_FILENO)) std::fgetc(dbg_in());
}

}  // namespace

FILE* dbg_out() { return out_stream ? out_stream : stdout; }
FILE* dbg_err() { return err_stream ? err_stream : stderr; }
FILE* dbg_in() { return in_stream ? in_stream : stdin; }
void dbg_set_streams(FILE* out, FILE* err, FILE* in) {
  out_stream = out;
  err_stream = err;
  in_stream = in;
}

void dbg_flush() {
  std::fflush(dbg_out());
  std::fflush(dbg_err());
  if (flush_hook) flush_hook();
}
void dbg_set_flush_hook(void (*hook)()) { flush_hook = hook; }
void dbg_set_message_hook(void (*hook)(const char* level, const char* message)) {
  message_hook = hook;
}

void set_text_color(int) {}

void dbg_info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  dbg_print(color_info, "Info", format, args);
  va_end(args);
}

void dbg_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  dbg_print(color_warning, "Warning", format, args);
  va_end(args);
  wait_for_key();
}

void dbg_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  dbg_print(color_error, "Error", format, args);
  va_end(args);
  wait_for_key();
}
