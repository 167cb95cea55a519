/*
 * Runs the debug message functions against a console with scripted input, then compares the
 * captured output and the number of characters read with exact expectations.
 */
#include "dbg/dbg.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/console.hpp"

namespace {

using test_support::console;

struct level_case {
  const char* name;
  // A plain function pointer suffices because the lambdas in the table capture nothing.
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
    // Two characters are on offer, so a call that read too many would show as 2 instead of 1.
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
  // The limit covers the message alone: 6 characters of prefix, 127 of text and the newline make
  // 134.
  EXPECT_EQ(io.output(), "Info: " + std::string(127, 'm') + "\n");
}

}  // namespace
