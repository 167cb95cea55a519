#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "colorit/colorit.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "lcd/lcd.hpp"

namespace {

constexpr int32_t line_cycles = 456;
constexpr int32_t frame_cycles = 70224;
constexpr int32_t frame_end_after_line_0 = 144 * line_cycles;  // the start of V-blank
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

// Where the LCD is: LY as read, and the mode.
struct place {
  int ly, mode;
  bool operator==(const place&) const = default;
};

void PrintTo(const place& p, std::ostream* os) {
  *os << "(LY " << p.ly << ", mode " << p.mode << ")";
}

place here() { return {mem_io[io_ly], mode()}; }

class LcdTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fill(std::begin(mem_io), std::end(mem_io), 0);
    lcd_init();
    mem_io[io_lcdc] = 0x91;
    mem_io[io_lyc] = 200;  // never matches unless a test sets it
    lcd_enter_post_boot_state();
    start_of_line_0();
  }

  // The first clock cycle of line 0: the post-boot state is 4 cycles into line 153.
  static void start_of_line_0() {
    lcd_tick(line_cycles - 4, 1);
    mem_io[io_if] = 0;
    lcd_frame_end_flag = 0;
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

  // Ticks one cycle at a time until the LCD first shows the place.
  static void run_to(place p) {
    for (int32_t cycle = 0; cycle < 2 * frame_cycles && here() != p; ++cycle) lcd_tick(1, 0);
    ASSERT_EQ(here(), p);
  }

  // The places at which LCD STAT was requested, ticking one cycle at a time.
  static std::vector<place> stat_requests(int32_t cycles) {
    std::vector<place> places;
    for (int32_t cycle = 0; cycle < cycles; ++cycle) {
      lcd_tick(1, 0);
      if (mem_io[io_if] & if_stat) places.push_back(here());
      mem_io[io_if] = 0;
    }
    return places;
  }

  // Clock cycles from now to each of the next `count` frame ends.
  static std::vector<int32_t> frame_ends(int count, void (*each_cycle)(int32_t) = nullptr) {
    std::vector<int32_t> ends;
    for (int32_t cycle = 1;
         static_cast<int>(ends.size()) < count && cycle < 4 * count * frame_cycles; ++cycle) {
      lcd_tick(1, 1);
      if (each_cycle) each_cycle(cycle);
      if (lcd_frame_end_flag) ends.push_back(cycle);
      lcd_frame_end_flag = 0;
    }
    return ends;
  }
};

TEST_F(LcdTiming, LineZeroStartsInOamSearchWithItsFirstCycle) {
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
  const std::array<change, 12> expected = {{
      {80, 0, 3},
      {80 + 172, 0, 0},
      {456, 1, 2},
      {456 + 80, 1, 3},
      {143 * 456 + 252, 143, 0},
      {144 * 456, 144, 1},
      {145 * 456, 145, 1},
      {153 * 456, 153, 1},
      {153 * 456 + 4, 0, 1},  // line 153 reads LY 0 after its first 4 cycles
      {frame_cycles - 1, 0, 1},
      {frame_cycles, 0, 2},
      {frame_cycles + 80, 0, 3},
  }};
  int32_t cycle = 0;
  for (const change& c : expected) {
    for (; cycle < c.cycle; ++cycle) lcd_tick(1, 0);
    EXPECT_EQ(mem_io[io_ly], c.ly) << "at cycle " << c.cycle;
    EXPECT_EQ(mode(), c.mode) << "at cycle " << c.cycle;
  }
}

TEST_F(LcdTiming, FrameReturnsToItsStartAndEndsOnceOnEntryToVBlank) {
  const lcd_point start = now();
  EXPECT_EQ(frame_ends(1), std::vector<int32_t>{frame_end_after_line_0});
  lcd_tick(frame_cycles - frame_end_after_line_0, 1);
  lcd_point end = now();
  end.interrupt_flags = start.interrupt_flags;
  EXPECT_EQ(end, start);
  EXPECT_EQ(frame_ends(3),
            (std::vector<int32_t>{frame_end_after_line_0, frame_end_after_line_0 + frame_cycles,
                                  frame_end_after_line_0 + 2 * frame_cycles}));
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

// What each STAT source requests, alone and together, and what STAT and LYC writes request.
TEST_F(LcdTiming, StatIsRequestedWhenTheOrOfItsEnabledSourcesRises) {
  constexpr uint8_t hblank = 0x08, vblank = 0x10, oam = 0x20, lyc = 0x40;
  enum action_kind { frame, write_stat, write_lyc, switched_off };
  struct stat_case {
    const char* name;
    uint8_t sources;  // STAT bits 3-6 written at the start of line 0
    uint8_t lyc;
    action_kind action;
    place at;       // where the write, or the switch-off, happens
    uint8_t value;  // the value written
    int requests;   // over the frame, or by the write alone
    place first, last;
  };
  const std::vector<stat_case> cases = {
      {"no source", 0, 0, frame, {}, 0, 0, {}, {}},
      {"H-blank on every visible line", hblank, 200, frame, {}, 0, 144, {0, 0}, {143, 0}},
      {"V-blank once", vblank, 200, frame, {}, 0, 1, {144, 1}, {144, 1}},
      {"OAM search, and as V-blank begins", oam, 200, frame, {}, 0, 145, {1, 2}, {0, 2}},
      {"LYC 5", lyc, 5, frame, {}, 0, 1, {5, 2}, {5, 2}},
      {"LYC 144", lyc, 144, frame, {}, 0, 1, {144, 1}, {144, 1}},
      {"LYC 150 in V-blank", lyc, 150, frame, {}, 0, 1, {150, 1}, {150, 1}},
      {"LYC 153 in its 4 cycles", lyc, 153, frame, {}, 0, 1, {153, 1}, {153, 1}},
      {"LYC 0 matches early in line 153", lyc, 0, frame, {}, 0, 1, {0, 1}, {0, 1}},
      // The line stays high from H-blank into the next OAM search: one request per line.
      {"H-blank and OAM search", hblank | oam, 200, frame, {}, 0, 145, {0, 0}, {0, 2}},
      {"V-blank blocks line 0's OAM search",
       vblank | oam,
       200,
       frame,
       {},
       0,
       144,
       {1, 2},
       {144, 1}},
      {"line 4's H-blank blocks LYC 5", hblank | lyc, 5, frame, {}, 0, 143, {0, 0}, {143, 0}},
      {"V-blank blocks LYC 150", vblank | lyc, 150, frame, {}, 0, 1, {144, 1}, {144, 1}},
      {"STAT write enabling H-blank in H-blank",
       0,
       200,
       write_stat,
       {10, 0},
       hblank,
       1,
       {10, 0},
       {10, 0}},
      {"STAT write enabling H-blank in mode 3", 0, 200, write_stat, {10, 3}, hblank, 0, {}, {}},
      {"STAT write enabling LYC at LY = LYC", 0, 10, write_stat, {10, 3}, lyc, 1, {10, 3}, {10, 3}},
      {"STAT write while the line is high",
       hblank,
       200,
       write_stat,
       {10, 0},
       hblank | oam,
       0,
       {},
       {}},
      {"DMG STAT write outside mode 3", 0, 200, write_stat, {20, 2}, 0, 1, {20, 2}, {20, 2}},
      {"DMG STAT write in mode 3 at LY = LYC", 0, 20, write_stat, {20, 3}, 0, 1, {20, 3}, {20, 3}},
      {"LYC write matching LY", lyc, 200, write_lyc, {10, 3}, 10, 1, {10, 3}, {10, 3}},
      {"LYC write not matching", lyc, 200, write_lyc, {10, 3}, 11, 0, {}, {}},
      {"LYC write while the line is high", hblank | lyc, 200, write_lyc, {10, 0}, 10, 0, {}, {}},
      {"nothing with the LCD off",
       hblank | vblank | oam | lyc,
       0,
       switched_off,
       {10, 0},
       hblank | lyc,
       0,
       {},
       {}},
  };
  for (const stat_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    lcd_write_lyc(c.lyc);
    lcd_write_stat(c.sources);
    mem_io[io_if] = 0;
    std::vector<place> requests;
    if (c.action == frame) {
      requests = stat_requests(frame_cycles);
    } else {
      run_to(c.at);
      mem_io[io_if] = 0;
      if (c.action == write_stat) lcd_write_stat(c.value);
      if (c.action == write_lyc) lcd_write_lyc(c.value);
      if (c.action == switched_off) {
        lcd_switch_off();
        lcd_write_stat(c.value);
        lcd_write_lyc(0);
        requests = stat_requests(2 * frame_cycles);
      }
      if (mem_io[io_if] & if_stat) requests.push_back(c.at);
    }
    ASSERT_EQ(static_cast<int>(requests.size()), c.requests);
    if (c.requests == 0) continue;
    EXPECT_EQ(requests.front(), c.first);
    EXPECT_EQ(requests.back(), c.last);
  }
}

// STAT bit 2 is LY = LYC on every line; LY reads 153 only for the first cycles of line 153.
TEST_F(LcdTiming, CoincidenceBitIsTheLiveComparisonOnEveryLine) {
  for (const uint8_t lyc : {0, 5, 143, 144, 150, 153}) {
    SCOPED_TRACE(int(lyc));
    SetUp();
    lcd_write_lyc(lyc);
    int32_t matching = 0;
    for (int32_t cycle = 0; cycle < frame_cycles; ++cycle) {
      lcd_tick(1, 0);
      const bool equal = mem_io[io_ly] == lyc;
      ASSERT_EQ((mem_io[io_stat] & stat_coincidence) != 0, equal) << "LY " << int(mem_io[io_ly]);
      matching += equal;
    }
    const int32_t expected = lyc == 0 ? 2 * line_cycles - 4 : lyc == 153 ? 4 : line_cycles;
    EXPECT_EQ(matching, expected);
  }
}

TEST_F(LcdTiming, ModeWritesKeepTheOtherStatBits) {
  mem_io[io_stat] = static_cast<uint8_t>(0x78 | 2);
  lcd_tick(80, 1);
  EXPECT_EQ(mem_io[io_stat], 0x78 | 3);
  lcd_tick(172 + 204, 1);
  EXPECT_EQ(mem_io[io_stat], 0x78 | 2);
}

// Off: LY and the mode rest at 0, nothing is requested, and the LCD ends no frame (the clock
// ends them, each 70224 cycles long).
TEST_F(LcdTiming, SwitchedOffLcdRestsAtZeroAndEndsNoFrame) {
  lcd_write_lyc(0);
  lcd_write_stat(0x78);
  frame_ends(1);
  run_to({20, 3});
  mem_io[io_lcdc] = 0x11;
  lcd_switch_off();
  EXPECT_EQ(mem_io[io_ly], 0);
  EXPECT_EQ(mem_io[io_stat] & 7, 0);
  mem_io[io_if] = 0;
  const std::vector<int32_t> ends = frame_ends(1, [](int32_t) {
    ASSERT_EQ(mem_io[io_ly], 0);
    ASSERT_EQ(mem_io[io_stat] & 7, 0);
    ASSERT_EQ(mem_io[io_if], 0);
  });
  EXPECT_TRUE(ends.empty());
}

// On: line 0 from its beginning, without OAM search (mode 0 for its time), and no H-blank
// request for that stretch; the frame ends on entry to V-blank as usual.
TEST_F(LcdTiming, SwitchOnStartsLine0FromItsBeginning) {
  run_to({150, 1});
  lcd_frame_end_flag = 0;
  lcd_switch_off();
  lcd_tick(1000, 1);
  lcd_write_stat(0x08);
  mem_io[io_if] = 0;
  lcd_switch_on();
  EXPECT_EQ(here(), (place{0, 0}));
  EXPECT_EQ(mem_io[io_if], 0);
  lcd_tick(79, 1);
  EXPECT_EQ(here(), (place{0, 0}));
  lcd_tick(1, 1);
  EXPECT_EQ(here(), (place{0, 3}));
  EXPECT_EQ(mem_io[io_if], 0);
  lcd_tick(172, 1);
  EXPECT_EQ(here(), (place{0, 0}));
  EXPECT_EQ(mem_io[io_if], if_stat);
  lcd_tick(204, 1);
  EXPECT_EQ(here(), (place{1, 2}));
  EXPECT_EQ(frame_ends(1), std::vector<int32_t>{frame_end_after_line_0 - line_cycles});
}

// A program that waits for LY 144 and then switches the LCD off and at once on again still
// gets its frames, each 144 lines from the switch-on, a little shorter than one of the LCD
// running on.
TEST_F(LcdTiming, OffAndOnAgainAtLine144KeepsEndingFrames) {
  const std::vector<int32_t> ends = frame_ends(5, [](int32_t) {
    if (mem_io[io_ly] != 144) return;
    lcd_switch_off();
    lcd_switch_on();
  });
  ASSERT_EQ(ends.size(), 5u);
  for (size_t i = 1; i < ends.size(); ++i)
    EXPECT_EQ(ends[i] - ends[i - 1], frame_end_after_line_0) << i;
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

// The boot ROM leaves the LCD in line 153 reading LY 0 (STAT mode 1 with LY = LYC = 0), so the
// first frame draws every line 0-143.
TEST_F(LcdTiming, PostBootStateIsLine153ReadingLy0) {
  std::fill(std::begin(mem_io), std::end(mem_io), 0);
  lcd_init();
  mem_io[io_lcdc] = 0x91;
  lcd_enter_post_boot_state();
  EXPECT_EQ(mem_io[io_ly], 0);
  EXPECT_EQ(mem_io[io_stat], 0x05);
  EXPECT_EQ(mem_io[io_if], 0);
  std::fill(lcd_frame_buffer, lcd_frame_buffer + lcd_height * lcd_buffer_width, 0x1111);
  EXPECT_EQ(frame_ends(1), std::vector<int32_t>{line_cycles - 4 + frame_end_after_line_0});
  for (int ly = 0; ly < lcd_height; ++ly)
    EXPECT_NE(lcd_frame_buffer[ly * lcd_buffer_width + lcd_margin], 0x1111) << "line " << ly;
}

// A loaded state brings LCDC, STAT and LY; the LCD takes its state from them.
TEST_F(LcdTiming, RestoreDerivesTheLcdStateFromItsRegisters) {
  mem_io[io_lcdc] = 0x11;
  mem_io[io_ly] = 77;
  mem_io[io_stat] = 0x42;
  lcd_restore();
  EXPECT_EQ(here(), (place{0, 0}));
  EXPECT_TRUE(frame_ends(1).empty()) << "switched off, the LCD ends no frame";

  // An older state could hold LY 0 in V-blank after a switch-on; it goes on with line 0.
  mem_io[io_lcdc] = 0x91;
  mem_io[io_ly] = 0;
  mem_io[io_lyc] = 0;
  mem_io[io_stat] = 0x41;  // LYC source, V-blank
  lcd_cycles_left = 5000;
  mem_io[io_if] = 0;
  lcd_restore();
  EXPECT_EQ(mem_io[io_stat], 0x45);
  EXPECT_EQ(mem_io[io_if], 0) << "a load requests nothing";
  lcd_tick(line_cycles, 1);
  EXPECT_EQ(here(), (place{0, 2}));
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
