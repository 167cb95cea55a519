// The clock: frames end at V-blank, or after one frame's clock cycles with the LCD off, and a CPU access
// to an I/O register sees the units at its machine cycle.
#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "colorit/colorit.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "cpu/cpu.hpp"
#include "lcd/lcd.hpp"
#include "support/console.hpp"
#include "support/rom_image.hpp"

namespace {

using test_support::loaded_rom;

// A 32 KiB image without mapper with code at 0x0100.
std::vector<uint8_t> rom_with_code(const std::vector<uint8_t>& code) {
  std::vector<uint8_t> rom = test_support::rom_image(0x00, 0x00, 0x00);
  std::copy(code.begin(), code.end(), rom.begin() + 0x100);
  return rom;
}

// With the LCD off a frame ends after one frame's clock cycles; with it on but far from
// V-blank (as after a late switch-on) it goes on, but for no more than two frames' worth.
TEST(Clock, FrameTheLcdDoesNotEndLastsOneFrameOffAndTwoAtMostOn) {
  struct length_case {
    const char* name;
    bool lcd_on;
    int32_t cycles;
  };
  const length_case cases[] = {
      {"off", false, clock_frame_cycles},
      {"on", true, 2 * clock_frame_cycles},
  };
  for (const length_case& c : cases) {
    test_support::console quiet;
    loaded_rom cart(rom_with_code({0x18, 0xFE}));  // JR -2
    ASSERT_TRUE(cart.loaded());
    if (!c.lcd_on) io_write(io_lcdc, 0x11);
    // The LCD is far from its next mode end; only DIV, TIMA and the frame's length fall due.
    lcd_cycles_left = 1 << 24;
    clock_begin_frame(1);
    int32_t cycles = 0;
    while (!clock_frame_ended() && cycles < 3 * clock_frame_cycles) {
      clock_budget -= 4;
      cycles += 4;
      if (clock_budget <= 0) clock_sync();
    }
    clock_end_frame();
    // 70224 is a multiple of 4, so the last step of 4 ends exactly there.
    EXPECT_EQ(cycles, c.cycles) << c.name;
    EXPECT_EQ(clock_last_frame_cycles, c.cycles) << c.name;
    EXPECT_EQ(lcd_cycles_left, (1 << 24) - c.cycles) << c.name;
  }
}

// Waits for LY 144, then switches the LCD off and on again at once, for ever: the LCD then
// counts V-blank lines from 0 and never draws line 143.
const std::vector<uint8_t> lcd_toggle_loop = {
    0xF0, 0x44,  // 0x0100 LDH A,(LY)
    0xFE, 0x90,  // CP 144
    0x20, 0xFA,  // JR NZ,0x0100
    0x3E, 0x11,  // LD A,0x11
    0xE0, 0x40,  // LDH (LCDC),A
    0x3E, 0x91,  // LD A,0x91
    0xE0, 0x40,  // LDH (LCDC),A
    0x18, 0xF0,  // JR 0x0100
};

TEST(Clock, FramesLastAtMostOneFrameOfCyclesWhileTheLcdIsRestartedInVBlank) {
  test_support::console quiet;
  loaded_rom cart(rom_with_code(lcd_toggle_loop));
  ASSERT_TRUE(cart.loaded());
  constexpr int32_t longest_instruction = 6 * 4;  // clock cycles by which a frame may overrun
  for (int frame = 0; frame < 12; ++frame) {
    emu_do_frame(1);
    const int32_t frame_cycles = clock_frame_cycles - clock_frame_cycles_left;
    EXPECT_GT(frame_cycles, 0);
    EXPECT_LT(frame_cycles, clock_frame_cycles + longest_instruction) << "frame " << frame;
  }
}

// A frame the LCD does not end shows the lightest colour; the frame buffer keeps what the LCD
// drew, so the lines drawn after a late switch-on are not lost to the next frame.
TEST(Clock, FrameTheLcdDidNotEndShowsBlankAndKeepsTheFrameBuffer) {
  test_support::console quiet;
  loaded_rom cart(rom_with_code({0x3E, 0x11, 0xE0, 0x40, 0x18, 0xFE}));  // LCD off, JR -2
  ASSERT_TRUE(cart.loaded());
  emu_do_frame(1);  // the LCD goes off during this one
  std::fill(lcd_frame_buffer, lcd_frame_buffer + lcd_height * lcd_buffer_width, 0x1111);
  emu_do_frame(1);
  EXPECT_EQ(clock_frame_cycles_left, 0) << "the clock ended the frame";
  std::vector<uint16_t> picture(lcd_width * lcd_height);
  lcd_copy_to_buffer(picture.data(), lcd_width);
  for (uint16_t pixel : picture) ASSERT_EQ(pixel, ColorIt_palette[0]);
  EXPECT_TRUE(std::all_of(lcd_frame_buffer, lcd_frame_buffer + lcd_height * lcd_buffer_width,
                          [](uint16_t p) { return p == 0x1111; }));
}

// Sets STAT to the given sources and LYC to 5 and enables the LCD STAT interrupt, whose
// handler logs 0xAA; then logs STAT, LY and IF every 92 clock cycles into work RAM, so that
// over three frames the reads fall on every machine cycle of a line.
std::vector<uint8_t> stat_ly_recorder(uint8_t stat) {
  std::vector<uint8_t> rom = rom_with_code({
      0x3E, stat,        // 0x0100 LD A,stat
      0xE0, 0x41,        // LDH (STAT),A
      0x3E, 0x05,        // LD A,5
      0xE0, 0x45,        // LDH (LYC),A
      0x3E, 0x02,        // LD A,2
      0xE0, 0xFF,        // LDH (IE),A
      0xAF,              // XOR A
      0xE0, 0x0F,        // LDH (IF),A
      0x21, 0x00, 0xC0,  // LD HL,0xC000
      0xFB,              // EI
      0xF0, 0x41,        // 0x0113 LDH A,(STAT)
      0x22,              // LD (HL+),A
      0xF0, 0x44,        // LDH A,(LY)
      0x22,              // LD (HL+),A
      0xF0, 0x0F,        // LDH A,(IF)
      0x22,              // LD (HL+),A
      0x00, 0x00,        // NOP, NOP
      0x7C,              // LD A,H
      0xFE, 0xDF,        // CP 0xDF
      0x20, 0xF0,        // JR NZ,0x0113
      0xF3,              // DI
      0x18, 0xFE,        // JR -2
  });
  const uint8_t handler[] = {0xF5, 0x3E, 0xAA, 0x22, 0xF1, 0xD9};  // PUSH AF ... POP AF, RETI
  std::copy(std::begin(handler), std::end(handler), rom.begin() + 0x48);
  return rom;
}

// Work RAM after the recorder has run for four frames, by the frame loop or by a loop that
// brings the units up to date after every instruction and the LCD up to every read's cycle.
std::vector<uint8_t> recorded(uint8_t stat, bool every_instruction) {
  test_support::console quiet;
  loaded_rom cart(stat_ly_recorder(stat));
  if (!cart.loaded()) return {};
  for (int frame = 0; frame < 4; ++frame) {
    if (!every_instruction) {
      emu_do_frame(1);
      continue;
    }
    clock_begin_frame(1);
    do {
      clock_read_limit = clock_budget;  // as if a mode end fell due before every read
      clock_budget -= cpu_exec_instruction() * 4;
    } while (!clock_sync());
    clock_end_frame();
  }
  return std::vector<uint8_t>(mem_wram, mem_wram + 0x1F00);
}

// Mode ends that request nothing are not events of the clock; a read of STAT or LY past one
// must still see it, and one that may request LCD STAT stays an event, whichever sources
// are enabled.
TEST(Clock, ReadsOfStatAndLySeeEveryModeEnd) {
  for (const uint8_t stat : {0x00, 0x08, 0x10, 0x20, 0x40}) {
    const std::vector<uint8_t> fast = recorded(stat, false);
    ASSERT_FALSE(fast.empty());
    EXPECT_EQ(fast, recorded(stat, true)) << "STAT sources " << int(stat);
  }
}

}  // namespace
