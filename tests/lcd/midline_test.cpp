// What happens to a line while it is being output: register writes during its pixel transfer
// (the columns already output keep the old values, the rest take the new ones) and OAM DMA
// during its OAM search.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/io.hpp"
#include "core/mem.hpp"
#include "lcd/lcd.hpp"
#include "lcd/screen_fixture.hpp"

namespace {

constexpr int32_t line_cycles = 456;
constexpr int32_t oam_search_cycles = 80, transfer_cycles = 172;
constexpr uint8_t test_line = 5;

class MidLineTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    solid_tile(vram_tile(1), 1);
    fill_map(0x1800, 1);
    lcd_init();
    lcd_enter_post_boot_state();
    lcd_tick(line_cycles - 4, 1);  // the start of line 0
  }
  // Runs to `dot` clock cycles into the pixel transfer of the test line.
  static void run_to_transfer_dot(int32_t dot) {
    lcd_tick(test_line * line_cycles + oam_search_cycles + dot, 1);
    ASSERT_EQ(mem_io[io_ly], test_line);
    ASSERT_EQ(mem_io[io_stat] & 3, 3);
  }
  static void finish_transfer(int32_t dot) { lcd_tick(transfer_cycles - dot, 1); }
  // The first column of the line whose colour differs from column 0's, or 160.
  static int first_change(const std::vector<uint16_t>& line) {
    for (int x = 1; x < lcd_width; ++x)
      if (line[x] != line[0]) return x;
    return lcd_width;
  }
};

// BGP written at a dot of the transfer changes the line from the column output then: the dot
// less the 12-dot first fetch and SCX's fine scroll.
TEST_F(MidLineTest, PaletteWriteTakesEffectFromTheColumnBeingOutput) {
  struct palette_case {
    uint8_t scx;
    int32_t dot;
    int first_new;  // 0: the whole line new, 160: none of it
  };
  const palette_case cases[] = {
      {0, 52, 40}, {3, 60, 45}, {0, 100, 88}, {0, 5, 0}, {7, 171, 152},
  };
  for (const palette_case& c : cases) {
    SetUp();
    mem_io[io_scx] = c.scx;
    run_to_transfer_dot(c.dot);
    io_write(io_bgp, 0x1B);  // colour 1 shows shade 2
    finish_transfer(c.dot);
    const std::vector<uint16_t> line = shown_line(test_line);
    const uint16_t old_colour = shade_colour(0, 1), new_colour = shade_colour(0, 2);
    for (int x = 0; x < lcd_width; ++x)
      ASSERT_EQ(line[x], x < c.first_new ? old_colour : new_colour)
          << "SCX " << int(c.scx) << " dot " << c.dot << " x " << x;
    // The next line is drawn whole with the new value.
    lcd_tick(line_cycles, 1);
    EXPECT_EQ(first_change(shown_line(test_line + 1)), lcd_width);
    EXPECT_EQ(shown(test_line + 1, 0), new_colour);
  }
}

// The window on from the line's start and switched off at column 60 leaves the background
// from there; switched on after its start column it waits for the next line, whose window row
// is its first.
TEST_F(MidLineTest, WindowSwitchedMidLine) {
  solid_tile(vram_tile(2), 3);
  fill_map(0x1C00, 2);
  mem_io[io_wx] = 7;
  mem_io[io_wy] = 0;
  mem_io[io_lcdc] = 0xF1;  // window on, its map at 0x9C00
  run_to_transfer_dot(72);
  io_write(io_lcdc, 0xD1);
  finish_transfer(72);
  const std::vector<uint16_t> off = shown_line(test_line);
  EXPECT_EQ(off[0], shade_colour(0, 3));
  EXPECT_EQ(first_change(off), 60);
  EXPECT_EQ(off[60], shade_colour(0, 1));
  EXPECT_EQ(lcd_window_line, test_line + 1) << "the line counted once for the window";

  lcd_tick(line_cycles - transfer_cycles + oam_search_cycles + 30, 1);  // line 6, dot 30
  io_write(io_lcdc, 0xF1);
  lcd_tick(transfer_cycles - 30, 1);
  EXPECT_EQ(first_change(shown_line(test_line + 1)), lcd_width);
  EXPECT_EQ(shown(test_line + 1, 0), shade_colour(0, 1)) << "no window on this line";
  EXPECT_EQ(lcd_window_line, test_line + 1);
}

// Writing the value a register holds changes nothing and splits nothing.
TEST_F(MidLineTest, WritingTheSameValueKeepsTheLineWhole) {
  run_to_transfer_dot(80);
  io_write(io_bgp, mem_io[io_bgp]);
  io_write(io_scx, mem_io[io_scx]);
  mem_io[io_bgp] = 0x1B;  // stored without a write: the whole line shows it
  finish_transfer(80);
  EXPECT_EQ(first_change(shown_line(test_line)), lcd_width);
  EXPECT_EQ(shown(test_line, 0), shade_colour(0, 2));
}

}  // namespace

namespace {

// Lines whose OAM search falls while OAM DMA moves bytes show no sprites; once the copy has
// ended they show the copied table.
TEST_F(MidLineTest, LinesSearchedDuringOamDmaShowNoSprites) {
  const uint8_t sprite[4] = {16 + test_line, 8 + 40, 1, 0};  // lines 5-12, columns 40-47
  std::copy(sprite, sprite + 4, mem_oam);
  std::copy(sprite, sprite + 4, &mem_wram[0]);
  solid_tile(vram_tile(1), 1);
  mem_io[io_lcdc] = 0x93;  // sprites on
  mem_io[io_obp0] = 0xFF;  // sprite colour 1 shows shade 3
  // Machine cycle by machine cycle, as the clock brings both up to each line's end.
  const auto advance = [](int32_t cycles) {
    for (; cycles > 0; cycles -= 4) {
      const int32_t step = std::min(cycles, 4);
      io_dma_tick(step);
      lcd_tick(step, 1);
    }
  };
  advance(test_line * line_cycles - 10);  // H-blank of the line before
  io_write(io_dma, 0xC0);
  advance(4 * line_cycles);
  const uint16_t sprite_colour = shade_colour(0, 3), background = shade_colour(0, 1);
  EXPECT_EQ(shown(test_line, 40), background) << "searched during the copy";
  EXPECT_EQ(shown(test_line + 1, 40), background) << "searched during the copy";
  EXPECT_EQ(shown(test_line + 2, 40), sprite_colour) << "searched after the copy";
  EXPECT_EQ(shown(test_line + 3, 40), sprite_colour);
  io_dma_stop();
}

}  // namespace
