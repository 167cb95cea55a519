// The clock: frames end after one frame's clock cycles whatever the LCD does, and a CPU access
// to an I/O register sees the units at its machine cycle.
#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(Clock, FrameEndsAfter70224CyclesWhenTheLcdDoesNotEndIt) {
  test_support::console quiet;
  loaded_rom cart(rom_with_code({0x18, 0xFE}));  // JR -2
  ASSERT_TRUE(cart.loaded());
  // The LCD is far from its next mode end; only DIV, TIMA and the frame's length fall due.
  lcd_cycles_left = 1 << 24;
  clock_begin_frame(1);
  int32_t cycles = 0;
  while (!clock_frame_ended() && cycles < 2 * clock_frame_cycles) {
    clock_budget -= 4;
    cycles += 4;
    if (clock_budget <= 0) clock_sync();
  }
  // 70224 is a multiple of 4, so the last step of 4 ends exactly there.
  EXPECT_EQ(cycles, clock_frame_cycles);
  EXPECT_EQ(lcd_cycles_left, (1 << 24) - clock_frame_cycles);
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

}  // namespace
