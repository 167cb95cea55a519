#include "libretro/console.hpp"

#include <sys/types.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "dbg/dbg.hpp"

namespace {

constexpr size_t line_capacity = 1024;  // a longer line is handed over in pieces

// A stream that collects characters into lines and hands each one to the frontend's log.
struct log_sink {
  retro_log_printf_t log = nullptr;
  int level = retro_log_info;  // for lines without a level word
  std::array<char, line_capacity> line{};
  size_t used = 0;
};

log_sink out_sink;
log_sink err_sink;
FILE* out_stream = nullptr;
FILE* err_stream = nullptr;
FILE* in_stream = nullptr;

// Diagnostics start with their level word; the log shows it as the level instead.
int line_level(const log_sink& sink) {
  if (std::strncmp(sink.line.data(), "Warning: ", 9) == 0) return retro_log_warn;
  if (std::strncmp(sink.line.data(), "Error: ", 7) == 0) return retro_log_error;
  return sink.level;
}

void emit_line(log_sink* sink) {
  sink->line[sink->used] = '\0';
  if (sink->log) sink->log(line_level(*sink), "%s\n", sink->line.data());
  sink->used = 0;
}

ssize_t sink_write(void* cookie, const char* bytes, size_t size) {
  auto* sink = static_cast<log_sink*>(cookie);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n') {
      emit_line(sink);
      continue;
    }
    sink->line[sink->used++] = bytes[i];
    if (sink->used == line_capacity - 1) emit_line(sink);
  }
  return static_cast<ssize_t>(size);
}

int sink_close(void* cookie) {
  auto* sink = static_cast<log_sink*>(cookie);
  if (sink->used > 0) emit_line(sink);
  return 0;
}

ssize_t empty_read(void*, char*, size_t) { return 0; }

FILE* open_sink(log_sink* sink, retro_log_printf_t log, int level) {
  sink->log = log;
  sink->level = level;
  sink->used = 0;
  cookie_io_functions_t functions{};
  functions.write = sink_write;
  functions.close = sink_close;
  FILE* stream = fopencookie(sink, "w", functions);
  // The sink assembles lines itself, so every write reaches it at once.
  if (stream) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

FILE* open_empty_input() {
  cookie_io_functions_t functions{};
  functions.read = empty_read;
  return fopencookie(nullptr, "r", functions);
}

void close_stream(FILE** stream) {
  if (*stream) std::fclose(*stream);
  *stream = nullptr;
}

// The end of a script run: what a msgbox wrote without a line end goes out as a line.
void emit_unfinished_lines() {
  for (log_sink* sink : {&out_sink, &err_sink})
    if (sink->used > 0) emit_line(sink);
}

// From the moment the library is loaded the core has no console: whatever the frontend calls
// first, nothing reaches the process's standard output or waits on its standard input.
struct console_at_load {
  console_at_load() { libretro_console_attach(nullptr); }
};
const console_at_load console_at_load_instance;

}  // namespace

void libretro_console_attach(retro_log_printf_t log) {
  libretro_console_detach();
  out_stream = open_sink(&out_sink, log, retro_log_info);
  err_stream = open_sink(&err_sink, log, retro_log_warn);
  in_stream = open_empty_input();
  // The frontend's console is not the core's: a stream that cannot be made goes nowhere.
  if (!out_stream) out_stream = std::fopen("/dev/null", "w");
  if (!err_stream) err_stream = std::fopen("/dev/null", "w");
  if (!in_stream) in_stream = std::fopen("/dev/null", "r");
  dbg_set_streams(out_stream, err_stream, in_stream);
  dbg_set_flush_hook(emit_unfinished_lines);
}

void libretro_console_detach() {
  dbg_set_streams(nullptr, nullptr, nullptr);
  dbg_set_flush_hook(nullptr);
  close_stream(&out_stream);
  close_stream(&err_stream);
  close_stream(&in_stream);
}
