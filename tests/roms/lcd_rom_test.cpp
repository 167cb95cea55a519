// The project's own LCD test ROMs (tests/roms/*.s), run frame by frame in this process with
// their pictures and work RAM read after each frame; the one that could hang runs headless.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "lcd/lcd.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/headless.hpp"

namespace {

// The standard screen colours by shade, as every tile has them without a script.
constexpr std::array<uint16_t, 4> shade_colours = {0xD6C6, 0xA585, 0x7403, 0x2A08};

std::string rom_path(const std::string& name) {
  return std::string(MARVELO_BINARY_DIR) + "/roms/" + name + ".gb";
}

using picture = std::vector<uint16_t>;

class LcdRom : public ::testing::Test {
 protected:
  void TearDown() override { emu_unload(); }
  void load(const std::string& name) { ASSERT_EQ(emu_load_cart(rom_path(name).c_str()), 1); }
  static picture frame() {
    emu_do_frame(1);
    picture p(lcd_width * lcd_height);
    lcd_copy_to_buffer(p.data(), lcd_width);
    return p;
  }
  static uint8_t wram(uint16_t address) { return mem_wram[address - 0xC000]; }

  test_support::console quiet_;
};

// Each frame splits at line 72: the LY = LYC interrupt enables the H-blank source, whose
// interrupt changes BGP. With only one of them working the frames differ or never split.
TEST_F(LcdRom, HBlankInterruptSplitsEveryFrameAlike) {
  load("hblank_split");
  for (int i = 0; i < 3; ++i) frame();
  const picture first = frame();
  for (int y = 0; y < lcd_height; ++y) {
    const uint16_t expected = shade_colours[y < 72 ? 1 : 2];
    for (int x = 0; x < lcd_width; ++x)
      ASSERT_EQ(first[y * lcd_width + x], expected) << "x " << x << " y " << y;
  }
  for (int i = 0; i < 6; ++i) ASSERT_EQ(frame(), first) << "frame " << i + 1 << " after";
}

// LY and the STAT mode rest at 0 with the LCD off, so a copy that waits on the mode for each
// byte runs at its own speed: 8192 bytes of 80 clock cycles are 9.3 frames of 70224, which end
// on time and show a blank screen meanwhile. A running LCD would make each byte wait.
TEST_F(LcdRom, CopyWaitingOnStatWithTheLcdOffTakesItsOwnTime) {
  load("lcd_off_copy");
  int frames = 0;
  while (wram(0xC000) != 1 && frames < 10) frame(), ++frames;
  ASSERT_EQ(wram(0xC000), 1) << "the LCD was never switched off";
  int off_frames = 0;
  while (wram(0xC000) != 2 && off_frames < 40) {
    const picture p = frame();
    ++off_frames;
    for (size_t i = 0; i < p.size(); ++i)
      ASSERT_EQ(p[i], shade_colours[0]) << "frame " << off_frames << " pixel " << i;
  }
  EXPECT_GE(off_frames, 9);
  EXPECT_LE(off_frames, 10);
  EXPECT_EQ(wram(0xC001), 0) << "LY";
  EXPECT_EQ(wram(0xC002), 0) << "IF: no V-blank or LCD STAT with the LCD off";
  EXPECT_EQ(wram(0xC003), 0xC0) << "STAT: unused bit 7, the LY = LYC source, mode 0";
}

bool all_of_colour(const picture& p, uint16_t colour) {
  for (uint16_t pixel : p)
    if (pixel != colour) return false;
  return true;
}

// Frames end at V-blank while the LCD is on and every 70224 clock cycles while it is off. A
// switch-on partway through a frame lengthens that frame to the next V-blank instead of ending
// it mid-screen; it is not shown, and the next one is whole.
TEST_F(LcdRom, SwitchOnPartwayThroughAFrameLengthensItToVBlank) {
  constexpr int32_t longest_instruction = 6 * 4;  // clock cycles by which a frame may overrun
  load("frame_end_switch_on");
  int frames = 0;
  picture p;
  while (wram(0xC001) != 1 && frames < 10) {
    const bool off = !(mem_io[io_lcdc] & 0x80);
    p = frame();
    ++frames;
    if (off && wram(0xC001) != 1) {
      EXPECT_GE(clock_last_frame_cycles, clock_frame_cycles) << "frame " << frames;
      EXPECT_LT(clock_last_frame_cycles, clock_frame_cycles + longest_instruction);
      EXPECT_TRUE(all_of_colour(p, shade_colours[0])) << "frame " << frames;
    }
  }
  ASSERT_EQ(wram(0xC001), 1) << "the LCD was never switched on";
  ASSERT_TRUE(mem_io[io_lcdc] & 0x80);
  // The frame of the switch-on ran on to V-blank, more than one frame's length in all.
  EXPECT_EQ(mem_io[io_ly], 144);
  EXPECT_GT(clock_last_frame_cycles, clock_frame_cycles + 100 * 456);
  EXPECT_LT(clock_last_frame_cycles, 2 * clock_frame_cycles);
  EXPECT_TRUE(all_of_colour(p, shade_colours[0])) << "the first frame after the switch-on shows";
  const uint8_t vblanks = wram(0xC000);
  for (int i = 1; i <= 3; ++i) {
    p = frame();
    EXPECT_EQ(mem_io[io_ly], 144) << "frame " << i << " after the switch-on";
    EXPECT_GT(clock_last_frame_cycles, clock_frame_cycles - longest_instruction);
    EXPECT_LT(clock_last_frame_cycles, clock_frame_cycles + longest_instruction);
    EXPECT_TRUE(all_of_colour(p, shade_colours[3])) << "frame " << i << " after the switch-on";
    EXPECT_EQ(wram(0xC000), static_cast<uint8_t>(vblanks + i)) << "one V-blank a frame";
  }
}

// During OAM DMA the CPU reading the bus of the copy gets the byte being moved (the first one
// only after the set-up machine cycle), reads of the other bus are served, the sprite table
// reads 0xFF and writes to the copy's bus are lost; a restart copies from its own first byte.
TEST_F(LcdRom, OamDmaTakesItsBusWhileBytesMove) {
  load("oam_dma_bus");
  for (int i = 0; i < 3; ++i) frame();
  struct result {
    const char* what;
    uint16_t address;
    uint8_t expected;
  };
  const result results[] = {
      {"C000 read in the machine cycle after the set-up", 0xC100, 0x40},
      {"C000 read two machine cycles later", 0xC101, 0x42},
      {"video RAM, the other bus", 0xC102, 0x33},
      {"the sprite table", 0xC103, 0xFF},
      {"C0F0 after a write during the copy", 0xC104, 0x11},
      {"C000 read after the restart's set-up", 0xC105, 0x80},
      {"sprite table byte 0 after the restart", 0xC106, 0x80},
      {"sprite table byte 159 after the restart", 0xC107, 0x1F},
      {"DMA read back", 0xC108, 0xC2},
  };
  for (const result& r : results) EXPECT_EQ(wram(r.address), r.expected) << r.what;
}

// Shade of picture pixel (x, y) after the boot ROM: the header's logo bytes as tiles 1-24 on
// map rows 8 and 9 from column 4, every bit and every nibble row doubled, then the registered
// mark in column 16 of row 8; drawn with BGP 0xFC, so set pixels are shade 3.
int boot_picture_shade(const std::vector<uint8_t>& rom, int x, int y) {
  constexpr std::array<uint8_t, 8> mark = {0x3C, 0x42, 0xB9, 0xA5, 0xB9, 0xA5, 0x42, 0x3C};
  const int column = x / 8, map_row = y / 8, row = y % 8;
  if (map_row == 8 && column == 16) return (mark[row] >> (7 - x % 8)) & 1 ? 3 : 0;
  if ((map_row != 8 && map_row != 9) || column < 4 || column >= 16) return 0;
  const int tile = (map_row - 8) * 12 + (column - 4);  // 0-23: tile 1-24
  const uint8_t byte = rom[0x104 + 2 * tile + row / 4];
  const unsigned nibble = (row % 4) < 2 ? byte >> 4 : byte & 0x0F;
  return (nibble >> (3 - (x % 8) / 2)) & 1 ? 3 : 0;
}

TEST_F(LcdRom, RomThatNeverWritesVideoRamShowsTheBootLogo) {
  const std::vector<uint8_t> rom = test_support::read_file(rom_path("boot_logo"));
  ASSERT_GE(rom.size(), 0x150u);
  load("boot_logo");
  frame();
  const picture p = frame();
  int logo_pixels = 0;
  for (int y = 0; y < lcd_height; ++y) {
    for (int x = 0; x < lcd_width; ++x) {
      const int shade = boot_picture_shade(rom, x, y);
      logo_pixels += shade != 0;
      ASSERT_EQ(p[y * lcd_width + x], shade_colours[shade]) << "x " << x << " y " << y;
    }
  }
  EXPECT_GT(logo_pixels, 300) << "the header holds a logo";

  // The registers it started with: F A C B E D L H, SP.
  const uint8_t f = rom[0x14D] ? 0xB0 : 0x80;
  const std::array<uint8_t, 10> expected = {f,    0x01, 0x13, 0x00, 0xD8,
                                            0x00, 0x4D, 0x01, 0xFE, 0xFF};
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(wram(static_cast<uint16_t>(0xC000 + i)), expected[i]) << "byte " << i;
}

// Switching the LCD off and at once on again at LY 144, for ever, still ends frames.
TEST(LcdRomHeadless, OffAndOnAgainAtLine144DoesNotHang) {
  test_support::headless_run run({rom_path("lcd_off_on_loop"), "--frames", "600", "--hash"});
  EXPECT_TRUE(run.wait_for("video_hash=")) << "600 frames did not end: " << run.output();
}

}  // namespace
