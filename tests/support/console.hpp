#pragma once
// Captures the diagnostics streams of dbg_out(), dbg_err() and dbg_in() while it lives.
#include <cstdio>
#include <string>

#include "dbg/dbg.hpp"

namespace test_support {

// Tag: keep the out and err streams apart and leave the waits on the real standard input.
struct split_streams {};

class console {
 public:
  // Out and err land in one capture; waits read the given text, then end of input.
  explicit console(const char* input = "") : out_(std::tmpfile()), in_(std::tmpfile()) {
    std::fputs(input, in_);
    std::rewind(in_);
    dbg_set_streams(out_, out_, in_);
  }
  explicit console(split_streams) : out_(std::tmpfile()), err_(std::tmpfile()) {
    dbg_set_streams(out_, err_, nullptr);
  }
  ~console() {
    dbg_set_streams(nullptr, nullptr, nullptr);
    for (FILE* f : {out_, err_, in_})
      if (f) std::fclose(f);
  }
  console(const console&) = delete;
  console& operator=(const console&) = delete;

  // What the out stream got (and the err stream, unless they are split).
  std::string output() { return read_all(out_); }
  // What the err stream got; empty unless the streams are split.
  std::string errors() { return read_all(err_); }
  long input_consumed() { return in_ ? std::ftell(in_) : 0; }
  bool input_at_end() { return in_ && std::feof(in_); }

 private:
  static std::string read_all(FILE* f) {
    std::string text;
    if (!f) return text;
    std::fflush(f);
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  FILE* out_ = nullptr;
  FILE* err_ = nullptr;
  FILE* in_ = nullptr;
};

}  // namespace test_support
