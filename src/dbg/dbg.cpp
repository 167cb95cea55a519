#include "dbg/dbg.hpp"

#include <cstdarg>

namespace {
FILE* out_stream = nullptr;
FILE* err_stream = nullptr;
FILE* in_stream = nullptr;
}  // namespace

FILE* dbg_out() { return out_stream ? out_stream : stdout; }
FILE* dbg_err() { return err_stream ? err_stream : stderr; }
FILE* dbg_in() { return in_stream ? in_stream : stdin; }
void dbg_set_streams(FILE* out, FILE* err, FILE* in) {
  out_stream = out;
  err_stream = err;
  in_stream = in;
}

void set_text_color(int) {}

// placeholder until the diagnostics unit lands
void dbg_info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("Info: ", dbg_out());
  std::vfprintf(dbg_out(), format, args);
  std::fputc('\n', dbg_out());
  va_end(args);
}
void dbg_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("Warning: ", dbg_out());
  std::vfprintf(dbg_out(), format, args);
  std::fputc('\n', dbg_out());
  va_end(args);
}
void dbg_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("Error: ", dbg_out());
  std::vfprintf(dbg_out(), format, args);
  std::fputc('\n', dbg_out());
  va_end(args);
}
