#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "colorit/colorit.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "lcd/lcd.hpp"

namespace {

constexpr int32_t line_cycles = 456;
constexpr int32_t frame_cycles = 70224;
constexpr uint8_t if_vblank = 0x01, if_stat = 0x02;
constexpr uint8_t stat_coincidence = 0x04;

struct lcd_point {
  uint8_t ly;
  uint8_t stat;
  uint8_t interrupt_flags;
  int32_t cycles_left;
  bool operator==(const lcd_point&) const = default;
};

lcd_point now() { return {mem_io[io_ly], mem_io[io_stat], mem_io[io_if], lcd_cycles_left}; }

int mode() { return mem_io[io_stat] & 3; }

class LcdTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fill(std::begin(mem_io), std::end(mem_io), 0);
    lcd_init();
    mem_io[io_lcdc] = 0x91;
    mem_io[io_lyc] = 200;  // never matches unless a test sets it
    lcd_frame_end_flag = 0;
    start_of_line_0();
  }

  // The state one clock cycle into line 0, as the wrap from line 153 leaves it.
  static void start_of_line_0() {
    mem_io[io_stat] = 1;  // V-blank
    mem_io[io_ly] = 153;
    lcd_cycles_left = 0;
    lcd_tick(1, 1);
    mem_io[io_if] = 0;
  }

  // Ticks in steps of `step` clock cycles and records every state reached.
  static std::vector<lcd_point> run(int32_t total, int32_t step, int draw) {
    std::vector<lcd_point> trace;
    for (int32_t done = 0; done < total; done += step) {
      lcd_tick(step, draw);
      trace.push_back(now());
    }
    return trace;
  }
};

TEST_F(LcdTiming, LineZeroStartsInOamSearchOneCycleIn) {
  EXPECT_EQ(mem_io[io_ly], 0);
  EXPECT_EQ(mode(), 2);
  EXPECT_EQ(lcd_cycles_left, 79);
}

// Clock cycles after the start of line 0 at which the LCD enters each (line, mode).
TEST_F(LcdTiming, ModesFollowEachOtherAtTheirLengths) {
  struct change {
    int32_t cycle;
    uint8_t ly;
    int mode;
  };
  const std::array<change, 10> expected = {{
      {80, 0, 3},
      {80 + 172, 0, 0},
      {456, 1, 2},
      {456 + 80, 1, 3},
      {143 * 456 + 252, 143, 0},
      {144 * 456, 144, 1},
      {145 * 456, 145, 1},
      {153 * 456, 153, 1},
      {frame_cycles, 0, 2},
      {frame_cycles + 80, 0, 3},
  }};
  int32_t cycle = 0;
  for (const change& c : expected) {
    for (; cycle < c.cycle; ++cycle) lcd_tick(1, 0);
    EXPECT_EQ(mem_io[io_ly], c.ly) << "at cycle " << cycle;
    EXPECT_EQ(mode(), c.mode) << "at cycle " << cycle;
  }
}

TEST_F(LcdTiming, FrameReturnsToItsStartAndEndsOnceAfterLine143) {
  const lcd_point start = now();
  int32_t flag_cycle = -1;
  for (int32_t cycle = 1; cycle <= frame_cycles; ++cycle) {
    lcd_tick(1, 1);
    if (lcd_frame_end_flag && flag_cycle < 0) flag_cycle = cycle;
    if (cycle == flag_cycle) lcd_frame_end_flag = 0;
    ASSERT_FALSE(lcd_frame_end_flag) << "set again at cycle " << cycle;
  }
  EXPECT_EQ(flag_cycle, 143 * line_cycles + 80 + 172);
  lcd_point end = now();
  end.interrupt_flags = start.interrupt_flags;
  EXPECT_EQ(end, start);
}

TEST_F(LcdTiming, OneTickPerformsEveryModeEndItCrosses) {
  lcd_cycles_left = 80;  // start of mode 2 of line 0
  lcd_tick(500, 1);
  EXPECT_EQ(mem_io[io_ly], 1);
  EXPECT_EQ(mode(), 2);
  EXPECT_EQ(lcd_cycles_left, 80 + 172 + 204 + 80 - 500);
}

TEST_F(LcdTiming, VBlankIsRequestedOncePerFrameOnEntryToLine144) {
  std::vector<uint8_t> lines;
  for (int32_t cycle = 0; cycle < 2 * frame_cycles; cycle += 4) {
    lcd_tick(4, 1);
    if (mem_io[io_if] & if_vblank) {
      lines.push_back(mem_io[io_ly]);
      mem_io[io_if] = 0;
    }
  }
  EXPECT_EQ(lines, (std::vector<uint8_t>{144, 144}));
}

TEST_F(LcdTiming, StatIsRequestedOnlyWhenALine0To144BeginsAtLyc) {
  struct lyc_case {
    uint8_t lyc;
    std::vector<uint8_t> request_lines;
  };
  const std::vector<lyc_case> cases = {
      {0, {0}},  {5, {5}},  {143, {143}}, {144, {144}}, {145, {}},
      {150, {}}, {153, {}}, {154, {}},    {255, {}},
  };
  for (const lyc_case& c : cases) {
    SetUp();
    mem_io[io_lyc] = c.lyc;
    std::vector<uint8_t> lines;
    // From line 1 through line 0 of the next frame.
    lcd_tick(line_cycles, 1);
    mem_io[io_if] = 0;
    for (int32_t cycle = 0; cycle < frame_cycles; cycle += 4) {
      lcd_tick(4, 1);
      if (mem_io[io_if] & if_stat) {
        lines.push_back(mem_io[io_ly]);
        EXPECT_TRUE(mem_io[io_stat] & stat_coincidence);
        if (c.lyc == 144) {
          EXPECT_TRUE(mem_io[io_if] & if_vblank);
        }
      }
      mem_io[io_if] = 0;
    }
    EXPECT_EQ(lines, c.request_lines) << "LYC " << int(c.lyc);
  }
}

TEST_F(LcdTiming, CoincidenceBitStaysSetFromLycUntilVBlank) {
  mem_io[io_lyc] = 5;
  std::array<int, 154> set_on_line{};
  std::array<int, 154> clear_on_line{};
  for (int32_t cycle = 0; cycle < frame_cycles; cycle += 4) {
    lcd_tick(4, 1);
    ((mem_io[io_stat] & stat_coincidence) ? set_on_line : clear_on_line)[mem_io[io_ly]]++;
  }
  for (int ly = 0; ly < 154; ++ly) {
    const bool expect_set = ly >= 5 && ly < 144;
    EXPECT_EQ(set_on_line[ly] > 0, expect_set) << "line " << ly;
    EXPECT_EQ(clear_on_line[ly] > 0, !expect_set) << "line " << ly;
  }
}

TEST_F(LcdTiming, ModeWritesKeepTheOtherStatBits) {
  mem_io[io_stat] = static_cast<uint8_t>(0x78 | 2);
  lcd_tick(80, 1);
  EXPECT_EQ(mem_io[io_stat], 0x78 | 3);
  lcd_tick(172 + 204, 1);
  EXPECT_EQ(mem_io[io_stat], 0x78 | 2);
}

TEST_F(LcdTiming, SwitchedOffLcdKeepsTimingAndDrawingButRequestsNothing) {
  mem_io[io_lcdc] = 0x11;
  mem_io[io_lyc] = 10;
  std::fill(lcd_frame_buffer, lcd_frame_buffer + lcd_height * lcd_buffer_width, 0x1111);
  int frame_ends = 0;
  for (int32_t cycle = 0; cycle < 2 * frame_cycles; cycle += 4) {
    lcd_tick(4, 1);
    ASSERT_EQ(mem_io[io_if], 0);
    ASSERT_FALSE(mem_io[io_stat] & stat_coincidence);
    frame_ends += lcd_frame_end_flag;
    lcd_frame_end_flag = 0;
  }
  EXPECT_EQ(frame_ends, 2);
  for (int ly = 0; ly < lcd_height; ++ly) {
    EXPECT_NE(lcd_frame_buffer[ly * lcd_buffer_width + lcd_margin], 0x1111) << "line " << ly;
  }
}

TEST_F(LcdTiming, DrawFlagChangesNothingButThePicture) {
  mem_io[io_lyc] = 7;
  const std::vector<lcd_point> drawn = run(2 * frame_cycles, 12, 1);
  SetUp();
  mem_io[io_lyc] = 7;
  std::fill(lcd_frame_buffer, lcd_frame_buffer + lcd_height * lcd_buffer_width, 0x1111);
  const std::vector<lcd_point> undrawn = run(2 * frame_cycles, 12, 0);
  EXPECT_EQ(drawn, undrawn);
  EXPECT_TRUE(std::all_of(lcd_frame_buffer, lcd_frame_buffer + lcd_height * lcd_buffer_width,
                          [](uint16_t p) { return p == 0x1111; }));
}

TEST_F(LcdTiming, LyNeverShowsTheWrapValues) {
  for (const lcd_point& p : run(frame_cycles + line_cycles, 4, 1)) {
    ASSERT_LT(p.ly, 154);
  }
  for (const lcd_point& p : run(3 * frame_cycles, 1000, 1)) {
    ASSERT_LT(p.ly, 154);
  }
}

TEST_F(LcdTiming, BeginResetsTheWindowLineAndTheFrameWrapCallsIt) {
  lcd_window_line = 40;
  lcd_begin();
  EXPECT_EQ(lcd_window_line, 0);
  lcd_window_line = 40;
  run(frame_cycles, 4, 0);
  EXPECT_EQ(lcd_window_line, 0);
}

TEST_F(LcdTiming, InitLeavesAnExpiredHBlankSoTheFirstFrameStartsWithLine1) {
  mem_io[io_stat] = 0;
  mem_io[io_ly] = 77;
  lcd_init();
  EXPECT_EQ(lcd_cycles_left, 0);
  EXPECT_EQ(mem_io[io_ly], 0);
  EXPECT_NE(lcd_frame_buffer, nullptr);
  EXPECT_EQ(lcd_draw_init(), lcd_frame_buffer);
  lcd_tick(4, 1);
  EXPECT_EQ(mem_io[io_ly], 1);
  EXPECT_EQ(mode(), 2);
}

TEST_F(LcdTiming, SwitchOnDuringVBlankRunsAPassWithoutVisibleLines) {
  // What the LCDC switch-on leaves: LY 0 while mode 1 runs out.
  mem_io[io_stat] = 1;
  mem_io[io_ly] = 0;
  lcd_cycles_left = line_cycles;
  int32_t cycle = 0;
  while (!lcd_frame_end_flag && cycle < 3 * frame_cycles) {
    lcd_tick(4, 1);
    cycle += 4;
    if (cycle < 153 * line_cycles) {
      ASSERT_EQ(mode(), 1);
    }
  }
  EXPECT_GT(cycle, 154 * line_cycles + 143 * line_cycles);
  EXPECT_LT(cycle, 155 * line_cycles + 143 * line_cycles);
}

}  // namespace

namespace {

TEST(LcdInit, LeavesABlankFrameBufferForEveryCartridge) {
  uint16_t* buffer = lcd_draw_init();
  std::fill_n(buffer, lcd_height * lcd_buffer_width, uint16_t{0x1234});
  lcd_init();
  EXPECT_EQ(lcd_draw_init(), buffer);
  EXPECT_EQ(std::count(buffer, buffer + lcd_height * lcd_buffer_width, uint16_t{0}),
            lcd_height * lcd_buffer_width);
}

}  // namespace
