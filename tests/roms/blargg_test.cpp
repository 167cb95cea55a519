// Blargg's test ROMs run headless: their link-port text and their final screens.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "headless/png_writer.hpp"
#include "support/headless.hpp"
#include "support/shared.hpp"

namespace {

enum class result_from { serial, screen };

struct rom_case {
  const char* name;  // test name
  const char* rom;   // below testroms/blargg
  int frames;
  result_from how;
  const char* expected;  // text the ROM prints, or the expected PNG below testroms/blargg
  bool battery = false;  // runs from a copy, so its battery file lands in the build tree
};

// One row per ROM run; a known failure would be marked here rather than removed.
const rom_case rom_cases[] = {
    {"special", "cpu_instrs/individual/01-special.gb", 1200, result_from::serial, "Passed"},
    {"interrupts", "cpu_instrs/individual/02-interrupts.gb", 600, result_from::serial, "Passed"},
    {"op_sp_hl", "cpu_instrs/individual/03-op_sp_hl.gb", 1200, result_from::serial, "Passed"},
    {"op_r_imm", "cpu_instrs/individual/04-op_r_imm.gb", 1200, result_from::serial, "Passed"},
    {"op_rp", "cpu_instrs/individual/05-op_rp.gb", 1200, result_from::serial, "Passed"},
    {"ld_r_r", "cpu_instrs/individual/06-ld_r_r.gb", 600, result_from::serial, "Passed"},
    {"jr_jp_call_ret_rst", "cpu_instrs/individual/07-jr_jp_call_ret_rst.gb", 600,
     result_from::serial, "Passed"},
    {"misc_instrs", "cpu_instrs/individual/08-misc_instrs.gb", 600, result_from::serial, "Passed"},
    {"op_r_r", "cpu_instrs/individual/09-op_r_r.gb", 1800, result_from::serial, "Passed"},
    {"bit_ops", "cpu_instrs/individual/10-bit_ops.gb", 1800, result_from::serial, "Passed"},
    {"op_a_hl", "cpu_instrs/individual/11-op_a_hl.gb", 2400, result_from::serial, "Passed"},
    {"cpu_instrs", "cpu_instrs/cpu_instrs.gb", 3600, result_from::serial, "Passed all tests"},
    {"instr_timing", "instr_timing/instr_timing.gb", 300, result_from::serial, "Passed"},
    {"cpu_instrs_screen", "cpu_instrs/cpu_instrs.gb", 3600, result_from::screen,
     "expected/cpu_instrs-dmg-cgb.png"},
    {"instr_timing_screen", "instr_timing/instr_timing.gb", 300, result_from::screen,
     "expected/instr_timing-dmg-cgb.png"},
    // The sound registers as the CPU sees them: lengths, triggers, sweep, power, wave RAM.
    {"dmg_sound_screen", "dmg_sound/dmg_sound.gb", 2400, result_from::screen,
     "expected/dmg_sound-dmg.png", true},
};

std::string blargg_dir() {
  const char* shared = std::getenv("MARVELO_SHARED");
  return std::string(shared && *shared ? shared : MARVELO_SHARED_DIR) + "/testroms/blargg/";
}

// Shade 0-3 of a pixel of the emulator's picture: without a script every tile uses palette 0,
// the four standard screen colours, written to the PNG with each channel widened.
int shade_of_emulator_pixel(const uint8_t* rgb) {
  constexpr std::array<uint16_t, 4> screen_colours = {0xD6C6, 0xA585, 0x7403, 0x2A08};
  for (int s = 0; s < 4; ++s) {
    const unsigned c = screen_colours[s];
    const unsigned r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    if (rgb[0] == ((r << 3) | (r >> 2)) && rgb[1] == ((g << 2) | (g >> 4)) &&
        rgb[2] == ((b << 3) | (b >> 2)))
      return s;
  }
  return -1;
}

// Shade of a pixel of the published screens: #FFFFFF, #AAAAAA, #555555, #000000.
int shade_of_expected_pixel(const uint8_t* rgb) {
  switch (rgb[0]) {
    case 0xFF:
      return 0;
    case 0xAA:
      return 1;
    case 0x55:
      return 2;
    case 0x00:
      return 3;
    default:
      return -1;
  }
}

void PrintTo(const rom_case& c, std::ostream* os) { *os << c.rom; }

class BlarggRom : public testing::TestWithParam<rom_case> {};

TEST_P(BlarggRom, ProducesTheExpectedResult) {
  const rom_case& c = GetParam();
  std::string rom = blargg_dir() + c.rom;
  MARVELO_NEED_SHARED(rom);
  if (c.battery) {
    const std::string copy = std::string(MARVELO_BINARY_DIR) + "/blargg-" + c.name + ".gb";
    std::ifstream in(rom, std::ios::binary);
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    ASSERT_TRUE(out.good()) << copy;
    out.close();
    std::remove((std::string(MARVELO_BINARY_DIR) + "/blargg-" + c.name + ".sav").c_str());
    rom = copy;
  }
  const std::string frames = std::to_string(c.frames);
  if (c.how == result_from::serial) {
    const auto [status, out] = test_support::run_headless({rom, "--frames", frames, "--serial"});
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_EQ(out.find("Failed"), std::string::npos) << out;
    return;
  }
  const std::string png = std::string(MARVELO_BINARY_DIR) + "/blargg-" + c.name + ".png";
  std::remove(png.c_str());
  ASSERT_EQ(test_support::run_headless({rom, "--frames", frames, "--png", png}).status, 0);
  std::vector<uint8_t> got, want;
  int gw = 0, gh = 0, ww = 0, wh = 0;
  ASSERT_TRUE(png_read_rgb8(png.c_str(), &got, &gw, &gh));
  ASSERT_TRUE(png_read_rgb8((blargg_dir() + c.expected).c_str(), &want, &ww, &wh));
  ASSERT_EQ(gw, 160);
  ASSERT_EQ(gh, 144);
  ASSERT_EQ(ww, gw);
  ASSERT_EQ(wh, gh);
  int mismatches = 0, first_x = -1, first_y = -1;
  for (int i = 0; i < gw * gh; ++i) {
    if (shade_of_emulator_pixel(&got[3 * i]) != shade_of_expected_pixel(&want[3 * i])) {
      if (mismatches++ == 0) first_x = i % gw, first_y = i / gw;
    }
  }
  EXPECT_EQ(mismatches, 0) << "first differing pixel at " << first_x << "," << first_y
                           << "; picture in " << png;
}

INSTANTIATE_TEST_SUITE_P(Blargg, BlarggRom, testing::ValuesIn(rom_cases),
                         [](const testing::TestParamInfo<rom_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
