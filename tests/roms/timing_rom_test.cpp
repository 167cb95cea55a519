// The project's own timing ROMs run headless; each prints its result on the link port.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/headless.hpp"

namespace {

// What timer_read_cycle.s prints: DIV, then TIMA at 64 clock cycles a step, read 16 * (N + 1)
// clock cycles after a DIV reset for each delay count N of its two tables. On the hardware the
// divider counter restarts from 0 at the write and DIV is its top byte: DIV = cycles / 256;
// TIMA steps when the counter's bit 5 falls, every 64 cycles from the reset.
std::string timer_reads_expected() {
  const std::vector<int> div_counts = {14, 15, 30, 31}, tima_counts = {2, 3, 14, 15};
  std::string text;
  char digits[4];
  for (int n : div_counts) {
    std::snprintf(digits, sizeof digits, "%02X ", 16 * (n + 1) / 256);
    text += digits;
  }
  for (int n : tima_counts) {
    std::snprintf(digits, sizeof digits, "%02X ", 16 * (n + 1) / 64);
    text += digits;
  }
  return text + "\n";
}

struct timing_rom {
  const char* name;  // test name
  const char* rom;   // below the build's roms folder
  int frames;
  std::string expected;   // link-port text
  const char* input = "";  // --input, when not empty
};

const timing_rom timing_roms[] = {
    // Ends only if an LDH read sees LY 144 before the V-blank interrupt is taken.
    {"Ly144WaitWithLongVblankHandlerEnds", "ly144_wait_vblank_irq.gb", 120, "LY 144 seen\n"},
    {"DivAndTimaReadInTheLastCycleOfLdh", "timer_read_cycle.gb", 10, timer_reads_expected()},
    // Taken after the instruction after EI; none between EI and DI or EI and a write of IF;
    // after EI and HALT, in the halt.
    {"EiTakesEffectAfterTheNextInstruction", "ei_delay.gb", 5, "01= -- -- 00= \n"},
    // DIV and TAC writes that make the counted divider bit fall count; TIMA's overflow reads 0
    // for a machine cycle, in which a TIMA write cancels the reload, and a TIMA write in the
    // reload cycle is lost while a TMA write there reaches TIMA.
    {"TimerQuirksOfTheDividerAndTheOverflow", "timer_quirks.gb", 5,
     "02 02 03 02 03 03 00 42 00 AB 04 42 \n"},
    // A HALT with IME clear and an interrupt pending does not halt; the next byte is read twice.
    {"HaltWithImeClearAndARequestReadsTheNextByteTwice", "halt_bug.gb", 5, "02 3E 01 01 \n"},
    // Both groups selected show the AND of both; presses and a selection change wake HALT.
    {"JoypadBothGroupsAndTheirInterrupt", "joypad_both_groups.gb", 20, "C7 CE CD DB 10 \n",
     "2:down,4:-down,6:a,8:-a,10:left,10:b,12:-left,12:-b,14:down,16:select"},
};

void PrintTo(const timing_rom& c, std::ostream* os) { *os << c.rom; }

class TimingRom : public testing::TestWithParam<timing_rom> {};

TEST_P(TimingRom, PrintsTheHardwareResult) {
  const timing_rom& c = GetParam();
  const std::string rom = std::string(MARVELO_BINARY_DIR) + "/roms/" + c.rom;
  ASSERT_TRUE(std::ifstream(rom).good()) << rom << " was not built";
  std::vector<std::string> arguments = {rom, "--frames", std::to_string(c.frames), "--serial"};
  if (*c.input) arguments.insert(arguments.end(), {"--input", c.input});
  const auto [status, out] = test_support::run_headless(arguments);
  EXPECT_EQ(status, 0) << test_support::command_line(arguments);
  const size_t line_start = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
  EXPECT_EQ(out.substr(line_start == std::string::npos ? 0 : line_start + 1), c.expected) << out;
}

INSTANTIATE_TEST_SUITE_P(Roms, TimingRom, testing::ValuesIn(timing_roms),
                         [](const testing::TestParamInfo<timing_rom>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
