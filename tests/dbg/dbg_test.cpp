#include "dbg/dbg.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Points the diagnostics at a captured output and a given input while it lives.
class console {
 public:
  explicit console(const char* input) : out_(std::tmpfile()), in_(std::tmpfile()) {
    std::fputs(input, in_);
    std::rewind(in_);
    dbg_set_streams(out_, out_, in_);
  }
  ~console() {
    dbg_set_streams(nullptr, nullptr, nullptr);
    std::fclose(out_);
    std::fclose(in_);
  }
  std::string output() {
    std::fflush(out_);
    std::string text;
    std::rewind(out_);
    for (int c; (c = std::fgetc(out_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  long input_consumed() { return std::ftell(in_); }
  bool input_at_end() { return std::feof(in_); }

 private:
  FILE* out_;
  FILE* in_;
};

struct level_case {
  const char* name;
  void (*emit)();
  const char* expected;
  long consumed;  // characters taken from "xy"
};

const level_case level_cases[] = {
    {"info", [] { dbg_info("MBC1 mapper"); }, "Info: MBC1 mapper\n", 0},
    {"warning", [] { dbg_warning("Unknown cartridge type %02x. Will be emulated as MBC3", 0xfc); },
     "Warning: Unknown cartridge type fc. Will be emulated as MBC3\n", 1},
    {"error", [] { dbg_error("unimplemented!"); }, "Error: unimplemented!\n", 1},
};

TEST(Dbg, Levels_PrintOneLineAndWarningsAndErrorsTakeExactlyOneCharacter) {
  for (const level_case& c : level_cases) {
    SCOPED_TRACE(c.name);
    console io("xy");
    c.emit();
    EXPECT_EQ(io.output(), c.expected);
    EXPECT_EQ(io.input_consumed(), c.consumed);
  }
}

TEST(Dbg, Wait_EndOfInputReturnsAtOnce) {
  console io("");
  dbg_warning("a");
  dbg_error("b");
  EXPECT_EQ(io.output(), "Warning: a\nError: b\n");
  EXPECT_TRUE(io.input_at_end());
}

TEST(Dbg, Format_MessageLongerThan127CharactersIsCutTo127) {
  console io("");
  const std::string long_text(300, 'm');
  dbg_info("%s", long_text.c_str());
  EXPECT_EQ(io.output(), "Info: " + std::string(127, 'm') + "\n");
}

}  // namespace
