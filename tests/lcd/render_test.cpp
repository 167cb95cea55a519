/*
 * Sets up video memory, LCD registers and ColorIt tables by hand, draws chosen lines with the
 * fixture's draw, and compares the pixels with expected palette and shade pairs. Tiles are solid
 * or carry a simple pattern, and many get a palette of their own, so a pixel's colour tells which
 * map cell, tile and row it came from. Checks through shown and shown_line use screen columns,
 * while raw reads the frame buffer, where screen column 0 is at index 8 and opaque pixels carry
 * LCD_MARK_BIT. Window tests must draw their lines in order, because the window keeps its own line
 * counter.
 */
#include <array>
#include <vector>

#include "lcd/screen_fixture.hpp"

namespace {

using RenderTest = ScreenTest;

// Offsets into mem_vram, which starts at bus address 0x8000, so the map at 0x9800 begins at
// 0x1800.
constexpr uint16_t map_9800 = 0x1800, map_9C00 = 0x1C00;

// Map column j names tile j, tile j is solid colour 3 in palette j: a pixel names its column.
void number_map_columns() {
  for (int j = 0; j < 32; ++j) {
    for (int row = 0; row < 32; ++row) mem_vram[map_9800 + 32 * row + j] = static_cast<uint8_t>(j);
    ScreenTest::solid_tile(ScreenTest::vram_tile(j), 3);
    ColorIt_tilePalette[j] = static_cast<uint8_t>(j);
  }
}

TEST_F(RenderTest, BackgroundScrollsHorizontallyAndWrapsAtColumn32) {
  number_map_columns();
  for (uint8_t scx : {0, 3, 7, 8, 100, 255}) {
    mem_io[io_scx] = scx;
    draw(0);
    const std::vector<uint16_t> line = shown_line(0);
    for (int x = 0; x < lcd_width; ++x) {
      // The pixel position may run past 255 and the mask brings it back to column 0: with SCX 255,
      // x = 0 gives 255 >> 3 = 31, and x = 1 gives 256 >> 3 = 32, masked to 0.
      const int column = ((scx + x) >> 3) & 31;
      ASSERT_EQ(line[x], shade_colour(column, 3)) << "SCX " << int(scx) << " x " << x;
    }
  }
}

TEST_F(RenderTest, ScrolledFirstTileStartsInTheMarginAnd21TilesReachPixel172) {
  number_map_columns();
  mem_io[io_scx] = 3;
  draw(0);
  // With SCX 3 the first tile begins 3 pixels left of the screen, at raw column 8 - 3 = 5, and
  // ends at 12. The 21 tiles cover 21 * 8 = 168 pixels, columns 5 to 172, and column 173 must stay
  // untouched.
  EXPECT_EQ(raw(0, 5) & ~LCD_MARK_BIT, shade_colour(0, 3));
  EXPECT_EQ(raw(0, 12) & ~LCD_MARK_BIT, shade_colour(0, 3));
  EXPECT_EQ(raw(0, 13) & ~LCD_MARK_BIT, shade_colour(1, 3));
  EXPECT_EQ(raw(0, 172) & ~LCD_MARK_BIT, shade_colour(20, 3));
  EXPECT_EQ(raw(0, 173), 0);
}

TEST_F(RenderTest, VerticalScrollPicksMapRowAndTileRowWithoutReducingFirst) {
  // SCY 200 on line 100: v = 300, map row 37 & 31 = 5, tile row 4.
  mem_io[io_scy] = 200;
  std::fill(&mem_vram[map_9800 + 32 * 5], &mem_vram[map_9800 + 32 * 6], 7);
  solid_tile(vram_tile(7), 2);
  // Only row 4 has colour 1 (low plane set, high plane clear); the other rows keep colour 2, so a
  // wrong tile row shows as shade 2 and a wrong map row as palette 0.
  set_tile_row(vram_tile(7), 4, 0xFF, 0);
  ColorIt_tilePalette[7] = 7;
  draw(100);
  EXPECT_EQ(shown(100, 0), shade_colour(7, 1));
  EXPECT_EQ(shown(100, 159), shade_colour(7, 1));
  draw(101);  // map row 5, tile row 5
  EXPECT_EQ(shown(101, 0), shade_colour(7, 2));
  draw(92);  // v = 292: map row 4
  EXPECT_EQ(shown(92, 0), shade_colour(0, 0));
}

TEST_F(RenderTest, MapEntriesNameTilesByTheTileDataMode) {
  struct mode_case {
    uint8_t lcdc;
    uint8_t entry;
    int tile;
  };
  // With LCDC bit 4 set, the entry is the tile number itself. With it clear, entries from 0x80 up
  // still name tiles 128-255, but those below count from 256: 0x7F gives 256 + 127 = 383.
  const std::array<mode_case, 6> cases = {{
      {0x91, 0x80, 128},
      {0x91, 0x7F, 127},
      {0x91, 0x00, 0},
      {0x81, 0x80, 128},
      {0x81, 0x7F, 383},
      {0x81, 0x00, 256},
  }};
  for (const mode_case& c : cases) {
    // Each case starts again from the fixture's state, so the tile and palette set for an earlier
    // case cannot make this one pass.
    SetUp();
    mem_io[io_lcdc] = c.lcdc;
    fill_map(map_9800, c.entry);
    solid_tile(vram_tile(c.tile), 1);
    ColorIt_tilePalette[c.tile] = 9;
    draw(3);
    EXPECT_EQ(shown(3, 80), shade_colour(9, 1))
        << "LCDC " << int(c.lcdc) << " entry " << int(c.entry);
  }
}

TEST_F(RenderTest, BackgroundMapFollowsLcdcBit3) {
  fill_map(map_9800, 1);
  fill_map(map_9C00, 2);
  solid_tile(vram_tile(1), 1);
  solid_tile(vram_tile(2), 2);
  draw(0);
  EXPECT_EQ(shown(0, 0), shade_colour(0, 1));
  mem_io[io_lcdc] |= 0x08;
  draw(0);
  EXPECT_EQ(shown(0, 0), shade_colour(0, 2));
}

TEST_F(RenderTest, BgpChoosesTheShadeOfEachColourNumber) {
  // Row pattern: pixel k has colour number k & 3.
  fill_map(map_9800, 1);
  // The two bytes are the low and high bit planes, leftmost pixel in bit 7: 0x55 is 01010101 and
  // 0x33 is 00110011, so pixels 0-3 read 0, 1, 2, 3 and the pattern repeats.
  for (int row = 0; row < 8; ++row) set_tile_row(vram_tile(1), row, 0x55, 0x33);
  ColorIt_tilePalette[1] = 4;
  mem_io[io_bgp] = 0x1B;  // colour numbers 0-3 show shades 3, 2, 1, 0
  draw(0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(shown(0, x), shade_colour(4, 3 - x)) << x;
}

TEST_F(RenderTest, FillUsesPaletteZeroForBgpColourZero) {
  mem_io[io_bgp] = 0xE6;   // colour 0 shows shade 2
  mem_io[io_lcdc] = 0x80;  // background, window and sprites off
  // Y 16 and X 8 place the sprite at the top left corner of the screen, columns 0-7, so column 10
  // below sees the fill alone. Attribute bit 7 puts it behind the background.
  set_sprite(0, 16, 8, 1, 0x80);
  solid_tile(vram_tile(1), 3);
  mem_io[io_lcdc] |= 0x02;
  draw(0);
  EXPECT_EQ(shown(0, 10), shade_colour(0, 2));
  EXPECT_EQ(shown(0, 0), shade_colour(0, 3));  // behind-background sprite shows with bg off
}

TEST_F(RenderTest, SwitchedOffLcdShowsOnlyTheFillColour) {
  fill_map(map_9800, 1);
  solid_tile(vram_tile(1), 3);
  set_sprite(0, 16, 8, 1, 0);
  mem_io[io_lcdc] = 0x73;  // everything on but the display
  mem_io[io_wx] = 7;
  draw(0);
  const std::vector<uint16_t> line = shown_line(0);
  for (int x = 0; x < lcd_width; ++x) ASSERT_EQ(line[x], shade_colour(0, 0)) << x;
}

TEST_F(RenderTest, CopyClearsTheMarkBitThatOpaquePixelsCarry) {
  fill_map(map_9800, 1);
  for (int row = 0; row < 8; ++row) set_tile_row(vram_tile(1), row, 0xF0, 0);  // 4 of colour 1
  draw(0);
  // The mark goes with the colour number, not the shade: colour 1 pixels at raw columns 8-11 have
  // it, colour 0 pixels from column 12 do not. The copied picture must hold plain colours in both
  // places.
  EXPECT_EQ(raw(0, 8), shade_colour(0, 1) | LCD_MARK_BIT);
  EXPECT_EQ(raw(0, 12), shade_colour(0, 0));
  EXPECT_EQ(shown(0, 0), shade_colour(0, 1));
  EXPECT_EQ(shown(0, 4), shade_colour(0, 0));
}

TEST_F(RenderTest, CopyAdvancesByTheEvenPartOfThePitchAndRefusesShortOnes) {
  fill_map(map_9800, 1);
  solid_tile(vram_tile(1), 2);
  for (int y = 0; y < lcd_height; ++y) draw(static_cast<uint8_t>(y));
  struct pitch_case {
    int pitch;
    int step;
  };
  // An odd pitch is rounded down, so 161 steps by 160. A pitch of 159 cannot hold a line, and the
  // whole buffer must keep its 0x1234 filler.
  for (const pitch_case c : {pitch_case{159, 0}, {160, 160}, {161, 160}, {162, 162}, {200, 200}}) {
    std::vector<uint16_t> screen(250 * lcd_height, 0x1234);
    lcd_copy_to_buffer(screen.data(), c.pitch);
    if (c.step == 0) {
      EXPECT_TRUE(
          std::all_of(screen.begin(), screen.end(), [](uint16_t p) { return p == 0x1234; }));
      continue;
    }
    // The start of the last line is where a wrong step shows most, as the error adds up over 143
    // lines. The entry after its 160 pixels must still be filler.
    const int last = 143 * c.step;
    EXPECT_EQ(screen[last], shade_colour(0, 2)) << c.pitch;
    EXPECT_EQ(screen[last + 159], shade_colour(0, 2)) << c.pitch;
    EXPECT_EQ(screen[last + 160], 0x1234) << c.pitch;
    // Pitches wider than the picture leave a gap at the end of each line, which the copy must not
    // write.
    if (c.step > 160) {
      EXPECT_EQ(screen[c.step - 1], 0x1234) << c.pitch;
    }
  }
}

// The window: map 0x9C00 of tile 2 (colour 2, palette 2) over a background of colour 0.
class WindowTest : public ScreenTest {
 protected:
  // The base SetUp has to run first, since the window registers and tiles are laid over the state
  // it prepares.
  void SetUp() override {
    ScreenTest::SetUp();
    mem_io[io_lcdc] = 0xF1;  // window on from map 0x9C00
    fill_map(map_9C00, 2);
    solid_tile(vram_tile(2), 2);
    ColorIt_tilePalette[2] = 2;
  }
  // Finds the window by palette 2, shade 2, which the background does not use here; -1 means that
  // the window is not on the line.
  static int first_window_column(int y) {
    const std::vector<uint16_t> line = shown_line(y);
    for (int x = 0; x < lcd_width; ++x) {
      if (line[x] == shade_colour(2, 2)) return x;
    }
    return -1;
  }
};

TEST_F(WindowTest, WindowStartsAtWxMinus7AndStaysToTheRightEdge) {
  struct wx_case {
    uint8_t wx, wy, ly;
    int first_column;
  };
  const std::array<wx_case, 9> cases = {{
      {7, 0, 0, 0},
      {50, 0, 0, 43},
      {166, 0, 0, 159},
      {167, 0, 0, -1},
      {255, 0, 0, -1},
      {0, 0, 0, 0},
      {3, 0, 0, 0},
      {7, 10, 9, -1},
      {7, 10, 10, 0},
  }};
  for (const wx_case& c : cases) {
    SetUp();
    mem_io[io_wx] = c.wx;
    mem_io[io_wy] = c.wy;
    draw(c.ly);
    const int first = first_window_column(c.ly);
    EXPECT_EQ(first, c.first_column) << "WX " << int(c.wx) << " WY " << int(c.wy);
    if (first >= 0) {
      const std::vector<uint16_t> line = shown_line(c.ly);
      for (int x = first; x < lcd_width; ++x) ASSERT_EQ(line[x], shade_colour(2, 2)) << x;
    }
  }
}

TEST_F(WindowTest, WindowAtWx0Draws21TilesFromPixel1) {
  mem_io[io_lcdc] = 0xF0;  // background off: nothing else reaches the margin
  mem_io[io_wx] = 0;
  draw(0);
  // WX 0 starts the window at raw column 8 - 7 = 1, and 21 tiles of 8 pixels end at column 168.
  EXPECT_EQ(raw(0, 1) & ~LCD_MARK_BIT, shade_colour(2, 2));
  EXPECT_EQ(raw(0, 168) & ~LCD_MARK_BIT, shade_colour(2, 2));
  EXPECT_EQ(raw(0, 169), 0);
}

TEST_F(WindowTest, WindowCountsOnlyTheLinesItIsDrawnOn) {
  // Window row 0 of tile 3 has colour 1, its other rows colour 2.
  fill_map(map_9C00, 3);
  solid_tile(vram_tile(3), 2);
  set_tile_row(vram_tile(3), 0, 0xFF, 0);
  mem_io[io_wx] = 7;
  mem_io[io_lcdc] &= ~0x20;
  for (int y = 0; y < 80; ++y) draw(static_cast<uint8_t>(y));
  // The counter itself is checked because the picture cannot tell: row 80 of the window would also
  // be row 0 of a tile 3.
  EXPECT_EQ(lcd_window_line, 0);
  mem_io[io_lcdc] |= 0x20;
  draw(80);
  EXPECT_EQ(shown(80, 0), shade_colour(0, 1));
  mem_io[io_wx] = 167;  // hidden: does not count
  draw(81);
  mem_io[io_wx] = 7;
  draw(82);
  EXPECT_EQ(shown(82, 0), shade_colour(0, 2));
  EXPECT_EQ(lcd_window_line, 2);
}

TEST_F(WindowTest, WindowRowsComeFromItsOwnLineCounter) {
  // Window map row 1 names tile 4 (colour 3): reached on the window's ninth line.
  std::fill(&mem_vram[map_9C00 + 32], &mem_vram[map_9C00 + 64], 4);
  solid_tile(vram_tile(4), 3);
  mem_io[io_wx] = 7;
  mem_io[io_wy] = 50;
  mem_io[io_scy] = 77;  // the background scroll does not move the window
  for (int y = 50; y < 58; ++y) draw(static_cast<uint8_t>(y));
  EXPECT_EQ(shown(57, 0), shade_colour(2, 2));
  draw(58);
  EXPECT_EQ(shown(58, 0), shade_colour(0, 3));
}

TEST_F(WindowTest, WindowIsDrawnWithTheBackgroundOffAndHidesBehindSprites) {
  mem_io[io_lcdc] = 0xF2;  // background off, sprites on
  fill_map(map_9C00, 5);   // tile 5 is all colour 0
  solid_tile(vram_tile(6), 3);
  set_sprite(0, 16, 8 + 60, 6, 0x80);  // behind, under the window
  set_sprite(1, 16, 8 + 20, 6, 0x80);  // behind, left of the window
  mem_io[io_wx] = 7 + 50;
  draw(0);
  // The window's colour 0 covers the sprite here. The second sprite, left of the window start at
  // column 50, does show, so it is the window and not the fill that hides the first.
  EXPECT_EQ(shown(0, 60), shade_colour(0, 0));
  EXPECT_EQ(shown(0, 20), shade_colour(0, 3));
}

TEST_F(RenderTest, CustomTileReplacesGraphicsButKeepsTheTilesOwnPalette) {
  struct custom_case {
    uint16_t custom;
    int expected_colour;  // colour number drawn
  };
  // VRAM tile 1 is colour 1; custom tiles 5 and 400 colour 3; number 600 is past the table.
  const std::array<custom_case, 4> cases = {{{0xFFFF, 1}, {5, 3}, {400, 3}, {600, 1}}};
  for (const custom_case& c : cases) {
    SetUp();
    fill_map(map_9800, 1);
    solid_tile(vram_tile(1), 1);
    solid_tile(&ColorIt_tileData[16 * 5], 3);
    solid_tile(&ColorIt_tileData[16 * 400], 3);
    ColorIt_tileCustom[1] = c.custom;
    ColorIt_tilePalette[1] = 12;
    // Custom tile 5 shares its number with a VRAM tile that has palette 13, so taking the palette
    // from the replacement instead of tile 1 would show.
    ColorIt_tilePalette[5] = 13;
    draw(0);
    EXPECT_EQ(shown(0, 0), shade_colour(12, c.expected_colour)) << c.custom;
  }
}

TEST_F(RenderTest, LastCustomTileIsDrawnFromItsLastRow) {
  fill_map(map_9800, 1);
  ColorIt_tileCustom[1] = 511;
  // Row 7 of tile 511 is bytes 8190 and 8191, the last two of 512 tiles of 16 bytes. Only the high
  // plane is set, which gives colour 2.
  set_tile_row(&ColorIt_tileData[16 * 511], 7, 0, 0xFF);
  draw(7);
  EXPECT_EQ(shown(7, 0), shade_colour(0, 2));
}

}  // namespace
