/*
 * Checks gb_upscale, which turns a 160x144 picture into a 320x240 one: each source pixel covers
 * two columns, and three source rows become five screen rows with two blended rows between the
 * originals. Each test fills a source picture, passes it through the upscale helper and compares
 * the returned screen with values worked out beforehand.
 */
#include "shell/upscale.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr int source_width = 160, source_height = 144;
constexpr int screen_width = 320, screen_height = 240;

std::vector<uint16_t> upscale(const std::vector<uint16_t>& source) {
  // Prefilled with 0x1234, so a pixel left unwritten does not read as 0 and pass where black is
  // expected.
  std::vector<uint16_t> screen(screen_width * screen_height, 0x1234);
  gb_upscale(screen.data(), source.data());
  return screen;
}

TEST(Upscale, AverageRowsHalveEachColourField) {
  struct pair_case {
    uint16_t a, b, average;
  };
  // Each field loses its lowest bit before it is halved, so nothing spills into the field below:
  // 0xFFFF halves to 0x7BEF, and two of those add up to 0xF7DE, not 0xFFFF.
  const std::array<pair_case, 6> cases = {{
      {0xFFFF, 0xFFFF, 0xF7DE},
      {0x0000, 0xFFFF, 0x7BEF},
      {0xF800, 0x0000, 0x7800},
      {0x07E0, 0x0000, 0x03E0},
      {0x001F, 0x001F, 0x001E},
      {0x8410, 0x0000, 0x4208},
  }};
  for (const pair_case& c : cases) {
    std::vector<uint16_t> source(source_width * source_height);
    for (int x = 0; x < source_width; ++x) {
      source[x] = c.a;                 // row 0
      source[source_width + x] = c.b;  // row 1
    }
    const std::vector<uint16_t> screen = upscale(source);
    EXPECT_EQ(screen[0], c.a);
    EXPECT_EQ(screen[screen_width + 7], c.average) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(screen[2 * screen_width + 319], c.b);
  }
}

// Source pixel values whose colour fields all have their lowest bit clear, so an average row is
// exactly (a + b) / 2; every row and column gets its own value.
uint16_t tag(int row, int x) {
  return static_cast<uint16_t>(((row % 32) & ~1) << 11 | ((row / 32) << 7) | ((x % 32) & ~1));
}

TEST(Upscale, EveryThreeRowsBecomeFiveWithAveragesInsideTheGroupOnly) {
  std::vector<uint16_t> source(source_width * source_height);
  for (int row = 0; row < source_height; ++row) {
    // Adding row shifts the low field by one pixel per row: rows 0 and 1 share their other fields,
    // yet hold 0 and 2 at x = 1.
    for (int x = 0; x < source_width; ++x) source[row * source_width + x] = tag(row, x + row);
  }
  const std::vector<uint16_t> screen = upscale(source);
  for (int g = 0; g < 48; ++g) {
    for (int x = 0; x < source_width; ++x) {
      const uint16_t s0 = source[(3 * g) * source_width + x];
      const uint16_t s1 = source[(3 * g + 1) * source_width + x];
      const uint16_t s2 = source[(3 * g + 2) * source_width + x];
      // The sums are computed as int, so they cannot overflow 16 bits. Row 4 of a group is s2 and
      // the next screen row is the next group's s0, with no blend between them.
      const std::array<uint16_t, 5> expected = {s0, static_cast<uint16_t>((s0 + s1) / 2), s1,
                                                static_cast<uint16_t>((s1 + s2) / 2), s2};
      for (int r = 0; r < 5; ++r) {
        const int line = (5 * g + r) * screen_width;
        ASSERT_EQ(screen[line + 2 * x], expected[r]) << "group " << g << " row " << r << " x " << x;
        ASSERT_EQ(screen[line + 2 * x + 1], expected[r])
            << "group " << g << " row " << r << " x " << x;
      }
    }
  }
}

TEST(Upscale, FirstAndLastSourceRowsLandOnFirstAndLastScreenRows) {
  std::vector<uint16_t> source(source_width * source_height, 0);
  for (int x = 0; x < source_width; ++x) {
    source[x] = 0xF800;
    source[143 * source_width + x] = 0x001F;
  }
  const std::vector<uint16_t> screen = upscale(source);
  for (int x = 0; x < screen_width; ++x) {
    ASSERT_EQ(screen[x], 0xF800) << x;
    ASSERT_EQ(screen[239 * screen_width + x], 0x001F) << x;
    ASSERT_EQ(screen[238 * screen_width + x], 0x000F) << x;  // average of rows 142 and 143
    ASSERT_EQ(screen[237 * screen_width + x], 0) << x;
  }
}

}  // namespace
