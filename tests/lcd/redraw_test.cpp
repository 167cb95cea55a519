// A line drawn again after a change must show it: the decoded tile rows, the per-line sprite
// lists and the lines kept from the last drawing all follow the write paths of the bus, OAM
// DMA and the script commands.
#include <array>
#include <functional>
#include <vector>

#include "lcd/screen_fixture.hpp"

namespace {

constexpr int line = 2;  // the line looked at; lines 1 and 3 are drawn around it

class RedrawTest : public ScreenTest {
 public:
  void SetUp() override {
    ScreenTest::SetUp();
    mem_io[io_lcdc] = 0x93;  // on, sprites on (8 x 8), unsigned tiles, background on
    fill_map(0x1800, 1);
    for (int row = 0; row < 8; ++row)
      set_tile_row(vram_tile(1), row, static_cast<uint8_t>(0x11 << (row & 3)), 0xC3);
    solid_tile(vram_tile(3), 2);
    ColorIt_tilePalette[1] = 1;
    ColorIt_tilePalette[3] = 3;
    // Sprite 0 crosses lines 0-7 at picture column 32; sprite 1 is 8 x 16 with its top at
    // line -8, so only its lower half reaches line 2, and only with tall sprites.
    solid_tile(vram_tile(2), 3);
    ColorIt_tilePalette[2] = 2;
    set_sprite(0, 16, 40, 2, 0);
    solid_tile(vram_tile(5), 1);
    ColorIt_tilePalette[5] = 5;
    set_sprite(1, 8, 100, 4, 0);
  }

  // Draws as the LCD does in a frame, keeping whatever it may keep.
  static void draw_kept(int ly) {
    mem_io[io_ly] = static_cast<uint8_t>(ly);
    lcd_draw_line();
  }
  // Lines 0 to last of a new frame.
  static void draw_frame_to(int last) {
    lcd_begin();
    for (int ly = 0; ly <= last; ++ly) draw_kept(ly);
  }
};

struct change_case {
  const char* name;
  std::function<void()> before;  // runs before the first drawing
  std::function<void()> change;
};

void dma_from_work_ram() {
  std::copy_n(mem_oam, 160, mem_wram);
  mem_wram[1] = 120;  // sprite 0 moves
  mem_writeb(0xFF46, 0xC0);
  io_dma_end();  // the copy has run its course
}

const std::array<uint32_t, 4> new_colours = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
const std::array<uint8_t, 16> checker = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55,
                                         0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
const std::array<uint8_t, 16> stripes = {0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F,
                                         0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F};

TEST_F(RedrawTest, ALineDrawnAgainShowsEveryChangeMadeSinceItsLastDrawing) {
  const auto nothing = [] {};
  const std::vector<change_case> cases = {
      {"tile row written", nothing, [] { mem_writeb(0x8010 + 2 * line, 0x0F); }},
      {"map cell written", nothing, [] { mem_writeb(0x9800 + 3, 3); }},
      {"window map cell written",
       [] {
         mem_writeb(0xFF40, 0xF3);  // window on, from the map at 0x9C00
         mem_writeb(0xFF4B, 7 + 80);
         fill_map(0x1C00, 1);
       },
       [] { mem_writeb(0x9C00 + 32 * 0 + 2, 3); }},
      {"BGP written", nothing, [] { mem_writeb(0xFF47, 0x1B); }},
      {"OBP0 written", nothing, [] { mem_writeb(0xFF48, 0x1B); }},
      {"sprite moved by the CPU", nothing, [] { mem_writeb(0xFE01, 80); }},
      {"sprite moved by OAM DMA", nothing, dma_from_work_ram},
      {"sprite height", nothing, [] { mem_writeb(0xFF40, 0x97); }},
      {"sprites switched off", nothing, [] { mem_writeb(0xFF40, 0x91); }},
      {"palette set by the script", nothing,
       [] { ColorIt_setPalette(1, new_colours.data()); }},
      {"tile rule by the script", nothing, [] { ColorIt_addTileRule(1, 1, 7); }},
      {"custom tile by the script", [] { ColorIt_setTilesetData(9, checker.data()); },
       [] { ColorIt_setTile(1, 1, 9); }},
      {"custom tile pattern redefined",
       [] {
         ColorIt_setTilesetData(9, checker.data());
         ColorIt_setTile(1, 1, 9);
       },
       [] { ColorIt_setTilesetData(9, stripes.data()); }},
      {"sprite colours by the script", nothing, [] { ColorIt_addTileRule(2, 2, 8); }},
      {"state loaded",
       nothing,
       [] {
         std::vector<uint8_t> vram(mem_vram, mem_vram + mem_vram_size);
         vram[0x1800 + 10] = 3;  // map row 0, column 10
         mem_set_data(vram.data(), 1, mem_vram_size);
         ColorIt_exitingLcdc(mem_vram);
       }},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.before();
    draw_frame_to(line);
    const std::vector<uint16_t> before = shown_line(line);
    c.change();
    // A later line of the same frame first, then the line in the next frame.
    draw_kept(line + 1);
    draw_frame_to(line);
    const std::vector<uint16_t> kept = shown_line(line);
    lcd_forget_drawing();
    draw_frame_to(line);
    const std::vector<uint16_t> fresh = shown_line(line);
    EXPECT_NE(fresh, before) << "the change does not show on the line";
    EXPECT_EQ(kept, fresh);
  }
}

// A line whose inputs are unchanged keeps what was drawn, and the window still counts it.
TEST_F(RedrawTest, AKeptWindowLineStillAdvancesTheWindowLineCounter) {
  mem_io[io_lcdc] = 0xB1;  // window on, map at 0x9800
  mem_io[io_wx] = 7;
  mem_io[io_wy] = 0;
  for (int frame = 0; frame < 2; ++frame) {
    draw_frame_to(3);
    EXPECT_EQ(lcd_window_line, 4) << "frame " << frame;
  }
}

}  // namespace
