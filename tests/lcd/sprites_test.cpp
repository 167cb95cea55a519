/*
 * Checks where the line renderer puts sprites and how it flips, layers and colours them. The tests
 * build tiles, OAM entries and registers in the emulator's global memory, render with draw, and
 * compare the colours that shown, shown_line or seen read back. Many give a tile a
 * ColorIt_tilePalette entry equal to its own number, so the high byte of a drawn colour names the
 * tile it came from. Registers and tiles must be written after SetUp, which clears them; some
 * table tests call it again for each case.
 */
#include <array>
#include <vector>

#include "lcd/screen_fixture.hpp"

namespace {

// Row r of a test tile has opaque pixels in the pattern row_code[r] (bit 7 leftmost); no code
// is another's mirror image, so a drawn row tells which row it was and whether it was flipped.
constexpr std::array<uint8_t, 8> row_code = {0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F};

// Bit n moves to bit 7 - n, as a horizontal flip does to a row: 0x0B becomes 0xD0.
constexpr uint8_t reversed(uint8_t v) {
  uint8_t r = 0;
  for (int bit = 0; bit < 8; ++bit) r |= ((v >> bit) & 1) << (7 - bit);
  return r;
}

// Both fields take part in the comparison, so expecting {-1, 0} demands eight untouched backdrop
// pixels.
struct seen_row {
  int palette;    // -1 when nothing opaque is there
  uint8_t shape;  // opaque pixels, bit 7 leftmost
  bool operator==(const seen_row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. The cast to
// int keeps shape from printing as a character, and std::hex comes after palette so that -1 stays
// decimal.
void PrintTo(const seen_row& r, std::ostream* os) {
  *os << "{palette " << r.palette << ", shape 0x" << std::hex << int(r.shape) << "}";
}

class SpriteTest : public ScreenTest {
 public:
  // The base SetUp zeroes mem_io and stores 0x91 in LCDC, so the sprite enable bit has to be set
  // after it.
  void SetUp() override {
    ScreenTest::SetUp();
    mem_io[io_lcdc] = 0x93;  // sprites on; background of tile 0, all colour 0
  }
  // A tile whose rows follow row_code with colour number c, in palette `palette`.
  static void coded_tile(uint8_t* tile, int c, uint8_t offset = 0) {
    for (int row = 0; row < 8; ++row) {
      // The offset marks a second tile whose palette would be the same: 0x10 turns code 0x03 into
      // 0x13 and leaves the low four bits readable.
      const uint8_t code = static_cast<uint8_t>(row_code[row] + offset);
      set_tile_row(tile, row, (c & 1) ? code : 0, (c & 2) ? code : 0);
    }
  }
  // What line y shows in picture columns x..x+7, read as palette and opaque pattern.
  static seen_row seen(int y, int x) {
    const std::vector<uint16_t> line = shown_line(y);
    seen_row r{-1, 0};
    for (int k = 0; k < 8; ++k) {
      const uint16_t p = line[x + k];
      // Palette 0, shade 0 counts as backdrop, so a sprite pixel of exactly that colour would go
      // unseen.
      if (p == shade_colour(0, 0)) continue;
      // The shift undoes shade_colour, whose low byte never exceeds 0x46. If the eight columns mix
      // palettes, the rightmost opaque pixel decides.
      r.palette = p >> 8;
      r.shape |= static_cast<uint8_t>(0x80 >> k);
    }
    return r;
  }
};

TEST_F(SpriteTest, SpritesAtTheEdgesAreCutOnlyByTheirXRange) {
  struct x_case {
    uint8_t x;
    int first_column;  // -1: not drawn
    int last_column;
  };
  // OAM X is the sprite's left column plus 8. X 7 starts at column -1 and keeps columns 0-6, X 167
  // leaves just column 159, and X 0 and 168 lie wholly outside.
  const std::array<x_case, 7> cases = {{
      {0, -1, -1},
      {1, 0, 0},
      {7, 0, 6},
      {8, 0, 7},
      {167, 159, 159},
      {168, -1, -1},
      {255, -1, -1},
  }};
  for (const x_case& c : cases) {
    SetUp();
    solid_tile(vram_tile(1), 3);
    ColorIt_tilePalette[1] = 1;
    set_sprite(0, 16, c.x, 1, 0);
    draw(0);
    const std::vector<uint16_t> line = shown_line(0);
    for (int x = 0; x < lcd_width; ++x) {
      const bool inside = c.first_column >= 0 && x >= c.first_column && x <= c.last_column;
      ASSERT_EQ(line[x], inside ? shade_colour(1, 3) : shade_colour(0, 0))
          << "X " << int(c.x) << " column " << x;
    }
  }
}

TEST_F(SpriteTest, SpriteRowsFollowYAndTheSpriteHeight) {
  struct y_case {
    bool tall;
    uint8_t y, ly, tile;
    seen_row expected;
  };
  const std::vector<y_case> cases = {
      {false, 16, 0, 1, {1, row_code[0]}},
      {false, 16, 7, 1, {1, row_code[7]}},
      {false, 16, 8, 1, {-1, 0}},
      {false, 10, 0, 1, {1, row_code[6]}},
      {false, 0, 0, 1, {-1, 0}},
      {false, 160, 143, 1, {-1, 0}},
      {false, 159, 143, 1, {1, row_code[0]}},
      {true, 16, 0, 0x13, {0x12, row_code[0]}},
      {true, 16, 9, 0x13, {0x13, row_code[1]}},
      {true, 16, 15, 0x12, {0x13, row_code[7]}},
      {true, 16, 16, 0x13, {-1, 0}},
      {true, 4, 0, 0x13, {0x13, row_code[4]}},
  };
  for (const y_case& c : cases) {
    SetUp();
    coded_tile(vram_tile(1), 1);
    coded_tile(vram_tile(0x12), 1);
    coded_tile(vram_tile(0x13), 1);
    ColorIt_tilePalette[1] = 1;
    ColorIt_tilePalette[0x12] = 0x12;
    ColorIt_tilePalette[0x13] = 0x13;
    if (c.tall) mem_io[io_lcdc] |= 0x04;
    set_sprite(0, c.y, 8 + 40, c.tile, 0);
    draw(c.ly);
    EXPECT_EQ(seen(c.ly, 40), c.expected)
        << (c.tall ? "tall" : "8x8") << " Y " << int(c.y) << " LY " << int(c.ly);
  }
}

TEST_F(SpriteTest, SpriteAtY0IsNeverDrawn) {
  solid_tile(vram_tile(1), 3);
  // Both heights are tried, since a tall sprite at Y 0 covers lines -16 to -1 and ends just above
  // the screen. Its lower half is the solid tile 1, so a row drawn by mistake would show.
  for (uint8_t lcdc : {0x93, 0x97}) {
    mem_io[io_lcdc] = lcdc;
    set_sprite(0, 0, 20, 1, 0);
    for (int y = 0; y < lcd_height; ++y) {
      draw(static_cast<uint8_t>(y));
      ASSERT_EQ(seen(y, 12).palette, -1) << "line " << y;
    }
  }
}

TEST_F(SpriteTest, FlipsMirrorTheRowAndPickTheOtherHalfOfTallSprites) {
  struct flip_case {
    bool tall;
    uint8_t attributes, ly;
    seen_row expected;
  };
  const std::vector<flip_case> cases = {
      {false, 0x00, 0, {0x12, row_code[0]}}, {false, 0x20, 0, {0x12, reversed(row_code[0])}},
      {false, 0x40, 0, {0x12, row_code[7]}}, {false, 0x60, 2, {0x12, reversed(row_code[5])}},
      {true, 0x00, 0, {0x12, row_code[0]}},  {true, 0x40, 0, {0x13, row_code[7]}},
      {true, 0x40, 15, {0x12, row_code[0]}}, {true, 0x60, 6, {0x13, reversed(row_code[1])}},
  };
  for (const flip_case& c : cases) {
    SetUp();
    coded_tile(vram_tile(0x12), 2);
    coded_tile(vram_tile(0x13), 2);
    ColorIt_tilePalette[0x12] = 0x12;
    ColorIt_tilePalette[0x13] = 0x13;
    if (c.tall) mem_io[io_lcdc] |= 0x04;
    set_sprite(0, 16, 8, 0x12, c.attributes);
    draw(c.ly);
    EXPECT_EQ(seen(c.ly, 0), c.expected)
        << (c.tall ? "tall" : "8x8") << " attributes " << int(c.attributes) << " LY " << int(c.ly);
  }
}

TEST_F(SpriteTest, CustomTilesOfTallSpritesComeInEvenOddPairs) {
  coded_tile(&ColorIt_tileData[16 * 8], 1);
  coded_tile(&ColorIt_tileData[16 * 9], 1, 0x10);
  ColorIt_tilePalette[0x12] = 0x12;
  ColorIt_tilePalette[0x13] = 0x13;
  mem_io[io_lcdc] |= 0x04;
  set_sprite(0, 16, 8, 0x13, 0);
  struct custom_case {
    uint16_t upper, lower;
    uint8_t ly;
    seen_row expected;
  };
  // Each half looks up its own entry, 0x12 or 0x13, and 0xFFFF means no custom tile. The upper
  // half takes the even number of the pair and the lower the odd one, so 9 above reads tile 8 and
  // 8 below reads tile 9. Shapes with 0x10 added come from tile 9.
  const std::vector<custom_case> cases = {
      {0xFFFF, 9, 8, {0x13, row_code[0] + 0x10}},
      {0xFFFF, 8, 9, {0x13, row_code[1] + 0x10}},
      {9, 0xFFFF, 0, {0x12, row_code[0]}},
      {8, 0xFFFF, 7, {0x12, row_code[7]}},
      {9, 0xFFFF, 8, {-1, 0}},  // lower half from video RAM tile 0x13, which is empty
  };
  // Memory is not reset between cases; draw makes the LCD forget what it has drawn, so the changed
  // table entries take effect.
  for (const custom_case& c : cases) {
    ColorIt_tileCustom[0x12] = c.upper;
    ColorIt_tileCustom[0x13] = c.lower;
    draw(c.ly);
    EXPECT_EQ(seen(c.ly, 0), c.expected)
        << "upper " << c.upper << " lower " << c.lower << " LY " << int(c.ly);
  }
}

TEST_F(SpriteTest, CustomTilesOfSmallSpritesUseTheWholeNumber) {
  coded_tile(&ColorIt_tileData[16 * 300], 3);
  // 300 - 256 is 44, so a number cut to eight bits would land here and show 0x27 instead of 0x07.
  // For 700 the video RAM tile is expected, with shape 0x37.
  coded_tile(&ColorIt_tileData[16 * 44], 3, 0x20);
  coded_tile(vram_tile(0x40), 3, 0x30);
  ColorIt_tilePalette[0x40] = 0x40;
  set_sprite(0, 16, 8, 0x40, 0);
  for (const auto& [custom, shape] : std::vector<std::pair<uint16_t, int>>{
           {300, row_code[3]}, {44, row_code[3] + 0x20}, {700, row_code[3] + 0x30}}) {
    ColorIt_tileCustom[0x40] = custom;
    draw(3);
    EXPECT_EQ(seen(3, 0), (seen_row{0x40, static_cast<uint8_t>(shape)})) << custom;
  }
}

TEST_F(SpriteTest, LowerEntryEndsOnTopOfAnOverlappingSprite) {
  set_tile_row(vram_tile(1), 0, 0xF0, 0xF0);  // left half opaque
  solid_tile(vram_tile(2), 1);
  ColorIt_tilePalette[1] = 1;
  ColorIt_tilePalette[2] = 2;
  // Both sprites have the same X, so only the entry number can decide the order. Entry 3 is
  // transparent in columns 4-7, where entry 7 must show through.
  set_sprite(3, 16, 8, 1, 0);
  set_sprite(7, 16, 8, 2, 0);
  draw(0);
  EXPECT_EQ(shown(0, 0), shade_colour(1, 3));
  EXPECT_EQ(shown(0, 3), shade_colour(1, 3));
  EXPECT_EQ(shown(0, 4), shade_colour(2, 1));
  EXPECT_EQ(shown(0, 7), shade_colour(2, 1));
}

TEST_F(SpriteTest, AllFortySpritesShowOnOneLine) {
  // Sprites stand 4 columns apart and overlap, so each has a single opaque pixel at its left edge
  // that no neighbour covers. The last one, entry 39, shows at column 156.
  set_tile_row(vram_tile(1), 0, 0x80, 0);
  for (int e = 0; e < 40; ++e) set_sprite(e, 16, static_cast<uint8_t>(8 + 4 * e), 1, 0);
  draw(0);
  const std::vector<uint16_t> line = shown_line(0);
  for (int e = 0; e < 40; ++e) EXPECT_EQ(line[4 * e], shade_colour(0, 1)) << "entry " << e;
}

TEST_F(SpriteTest, BehindSpriteShowsOnlyThroughBackgroundColourZero) {
  // Background columns 0-7 are colour 0, 8-15 colour 2; the sprite spans columns 4-11.
  mem_vram[0x1800] = 0;
  mem_vram[0x1801] = 1;
  solid_tile(vram_tile(1), 2);
  solid_tile(vram_tile(2), 3);
  ColorIt_tilePalette[2] = 2;
  // Attribute bit 7 puts the sprite behind the background. The checks below take the columns on
  // both sides of each change.
  set_sprite(0, 16, 8 + 4, 2, 0x80);
  draw(0);
  EXPECT_EQ(shown(0, 3), shade_colour(0, 0));
  EXPECT_EQ(shown(0, 4), shade_colour(2, 3));
  EXPECT_EQ(shown(0, 7), shade_colour(2, 3));
  EXPECT_EQ(shown(0, 8), shade_colour(0, 2));
  EXPECT_EQ(shown(0, 11), shade_colour(0, 2));
}

TEST_F(SpriteTest, FrontSpritesCoverBackgroundAndWindow) {
  solid_tile(vram_tile(0), 3);  // background colour 3 everywhere
  std::fill(&mem_vram[0x1C00], &mem_vram[0x2000], 1);
  solid_tile(vram_tile(1), 1);  // window colour 1
  solid_tile(vram_tile(2), 2);
  ColorIt_tilePalette[2] = 2;
  // 0xF3 adds the window (bit 5) and its map at 0x9C00 (bit 6) to 0x93. WX is the window's left
  // column plus 7, so the window starts at column 80, between the two sprites.
  mem_io[io_lcdc] = 0xF3;
  mem_io[io_wx] = 7 + 80;
  set_sprite(0, 16, 8 + 10, 2, 0);
  set_sprite(1, 16, 8 + 100, 2, 0);
  draw(0);
  EXPECT_EQ(shown(0, 10), shade_colour(2, 2));
  EXPECT_EQ(shown(0, 100), shade_colour(2, 2));
  EXPECT_EQ(shown(0, 20), shade_colour(0, 3));
  EXPECT_EQ(shown(0, 90), shade_colour(0, 1));
}

TEST_F(SpriteTest, PaletteBitSelectsObp1AndColourZeroStaysTransparent) {
  for (int row = 0; row < 8; ++row) set_tile_row(vram_tile(1), row, 0x55, 0x33);  // 0,1,2,3,...
  ColorIt_tilePalette[1] = 1;
  mem_io[io_obp0] = 0xE4;
  mem_io[io_obp1] = 0x1B;  // colour numbers 0-3 show shades 3, 2, 1, 0
  // Attribute bit 4 selects OBP1 for the left sprite; the right one uses OBP0.
  set_sprite(0, 16, 8, 1, 0x10);
  set_sprite(1, 16, 8 + 8, 1, 0x00);
  draw(0);
  const std::vector<uint16_t> line = shown_line(0);
  EXPECT_EQ(line[0], shade_colour(0, 0));
  EXPECT_EQ(line[1], shade_colour(1, 2));
  EXPECT_EQ(line[2], shade_colour(1, 1));
  // Transparency goes by colour number, not shade: colour 3 maps to shade 0 here and is still
  // drawn, while colour 0 at column 0 stays clear although OBP1 gives it shade 3.
  EXPECT_EQ(line[3], shade_colour(1, 0));
  EXPECT_EQ(line[8], shade_colour(0, 0));
  EXPECT_EQ(line[9], shade_colour(1, 1));
  EXPECT_EQ(line[11], shade_colour(1, 3));
}

TEST_F(SpriteTest, SpritesOffDrawsNeitherPass) {
  solid_tile(vram_tile(1), 3);
  set_sprite(0, 16, 8, 1, 0x00);
  // A behind sprite would show over this colour 0 background if sprites were on, so both
  // priorities are tested.
  set_sprite(1, 16, 40, 1, 0x80);
  mem_io[io_lcdc] = 0x91;
  draw(0);
  const std::vector<uint16_t> line = shown_line(0);
  for (int x = 0; x < lcd_width; ++x) ASSERT_EQ(line[x], shade_colour(0, 0)) << x;
}

}  // namespace
