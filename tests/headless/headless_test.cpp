// marvelo-headless's authoring options: the tile map picture, the script check and the help.
#include "support/headless.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "headless/font.hpp"
#include "headless/png_writer.hpp"
#include "headless/screen_tiles.hpp"
#include "headless/tilemap.hpp"
#include "support/files.hpp"
#include "support/shared.hpp"

namespace {

struct rgb8 {
  unsigned r, g, b;
  bool operator==(const rgb8&) const = default;
};

// An RGB565 colour as the PNG writer widens it.
rgb8 widened(uint16_t c) {
  const unsigned r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

struct picture {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  rgb8 at(int x, int y) const {
    const size_t i = 3 * (static_cast<size_t>(y) * width + x);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Pixels of the label box at (x, y) that differ from the number drawn with the font.
int label_mismatches(const picture& pic, int x, int y, int number, uint16_t box, uint16_t text) {
  const std::string digits = std::to_string(number);
  int wrong = 0;
  for (int j = 0; j < tilemap_label_height; ++j) {
    for (int i = 0; i < static_cast<int>(digits.size()) * tilemap_char_advance; ++i) {
      uint16_t want = box;
      const int gx = (i - 1) % tilemap_char_advance, gy = j - 1;
      const int n = (i - 1) / tilemap_char_advance;
      if (i >= 1 && gy >= 0 && gx < font_width * tilemap_text_scale &&
          gy < font_height * tilemap_text_scale && n < static_cast<int>(digits.size()) &&
          (font_rows(digits[n])[gy / tilemap_text_scale] & (4 >> (gx / tilemap_text_scale))))
        want = text;
      wrong += !(pic.at(x + i, y + j) == widened(want));
    }
  }
  return wrong;
}

TEST(HeadlessTilemap, LabelsEveryLayerWithTheTileNumbersOfTheColourTables) {
  const std::string rom = MARVELO_BINARY_DIR "/roms/tilemap_cells.gb";
  const std::string out = testing::TempDir() + "tilemap_" + std::to_string(getpid()) + ".png";
  const auto run = test_support::run_headless({rom, "--frames", "30", "--tilemap", out});
  ASSERT_EQ(run.status, 0);
  picture pic;
  ASSERT_EQ(png_read_rgb8(out.c_str(), &pic.rgb, &pic.width, &pic.height), 1);
  std::remove(out.c_str());
  ASSERT_GE(pic.width, 160 * tilemap_scale);
  ASSERT_GE(pic.height, 144 * tilemap_scale);
  struct cell {
    const char* name;
    int x, y, number;  // frame position of the label's cell
    uint16_t box, text;
  };
  const int s = tilemap_scale;
  const cell cells[] = {
      {"background 0x05 in 0x8800 mode", 0, 0, 261, tilemap_background_box,
       tilemap_background_text},
      {"background 0x00", 8, 0, 256, tilemap_background_box, tilemap_background_text},
      {"background 0x80", 24, 16, 128, tilemap_background_box, tilemap_background_text},
      {"background 0x7F", 152, 80, 383, tilemap_background_box, tilemap_background_text},
      {"window 0x2C", 80, 120, 300, tilemap_window_box, tilemap_window_text},
  };
  for (const cell& c : cells) {
    EXPECT_EQ(label_mismatches(pic, c.x * s, c.y * s, c.number, c.box, c.text), 0) << c.name;
  }
  // The sprite's label sits at the bottom-left of its outline; under the window no
  // background label is drawn.
  EXPECT_EQ(label_mismatches(pic, 64 * s, 48 * s - tilemap_label_height, 66, tilemap_sprite_colour,
                             tilemap_sprite_text),
            0);
  EXPECT_EQ(pic.at(64 * s, 40 * s), widened(tilemap_sprite_colour));
  EXPECT_NE(
      label_mismatches(pic, 88 * s, 120 * s, 256, tilemap_background_box, tilemap_background_text),
      0);
  EXPECT_EQ(label_mismatches(pic, 88 * s, 120 * s, 256, tilemap_window_box, tilemap_window_text),
            0);
}

TEST(HeadlessCheckScript, ExitsWithOneOnAnErrorAndZeroOnWarningsOnly) {
  test_support::scratch_folder folder;
  const std::string bad = folder.file("bad.pal.ini"), warned = folder.file("warned.pal.ini");
  ASSERT_TRUE(test_support::write_file(bad, "init:\n  setpalete 1\n  end\n[default]:\n"));
  ASSERT_TRUE(test_support::write_file(warned, "init:\n  addtilecrc 9, 1\n  end\n"));
  const auto b = test_support::run_headless({"--check-script", bad});
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(b.output, bad + ":2:3: error: unknown instruction 'setpalete'\n");
  const auto w = test_support::run_headless({"--check-script", warned});
  EXPECT_EQ(w.status, 0);
  EXPECT_NE(w.output.find(warned + ":2:14: warning: reversed range 9, 1"), std::string::npos)
      << w.output;
  EXPECT_EQ(test_support::run_headless({"--check-script", folder.file("none")}).status, 1);
}

// With --no-battery a run reads no battery file and writes none, so two runs repeat exactly
// whatever lies beside the ROM; without it the game's battery RAM is written.
TEST(HeadlessRun, NoBatteryReadsAndWritesNoBatteryFile) {
  test_support::scratch_folder folder;
  const std::string rom = folder.file("game.gb"), sav = folder.file("game.sav");
  ASSERT_TRUE(test_support::write_file(
      rom, test_support::read_file(MARVELO_BINARY_DIR "/roms/sram_writer_battery.gb")));
  const std::vector<std::string> run = {rom, "--frames", "120", "--hash", "--no-battery"};
  const auto clean = test_support::run_headless(run);
  ASSERT_EQ(clean.status, 0);
  EXPECT_FALSE(test_support::exists(sav));
  const std::string junk(8192, '\x5A');
  ASSERT_TRUE(test_support::write_file(sav, junk));
  const auto beside_junk = test_support::run_headless(run);
  EXPECT_EQ(beside_junk.output, clean.output);
  EXPECT_EQ(test_support::read_text(sav), junk);
  ASSERT_TRUE(std::remove(sav.c_str()) == 0);
  EXPECT_EQ(test_support::run_headless({rom, "--frames", "120"}).status, 0);
  EXPECT_TRUE(test_support::exists(sav));
}

// Options that would do nothing are refused: a state frame at or past the last frame (exit 2,
// no state file), a --png-every prefix in a missing folder (exit 1, no picture).
TEST(HeadlessRun, RefusesOptionsThatWouldDoNothing) {
  test_support::scratch_folder folder;
  const std::string rom = folder.file("game.gb");
  ASSERT_TRUE(test_support::write_file(
      rom, test_support::read_file(MARVELO_BINARY_DIR "/roms/tilemap_cells.gb")));
  for (const char* option : {"--save-state-at", "--load-state-at"}) {
    for (const char* frame : {"10", "11"}) {
      EXPECT_EQ(test_support::run_headless({rom, "--frames", "10", option, frame}).status, 2)
          << option << " " << frame;
    }
  }
  EXPECT_FALSE(test_support::exists(folder.file("game.st0")));
  EXPECT_EQ(test_support::run_headless({rom, "--frames", "10", "--save-state-at", "9"}).status, 0);
  EXPECT_TRUE(test_support::exists(folder.file("game.st0")));
  const std::string missing = folder.file("no/such/folder/shot");
  EXPECT_EQ(test_support::run_headless({rom, "--frames", "4", "--png-every", "1", missing}).status,
            1);
  EXPECT_FALSE(test_support::exists(folder.file("no")));
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(start, 0) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A program whose two screens share tiles and map and differ only by SCY, switched every 64
// frames with the LCD on: --screens picks the scroll register (a switch counter in work RAM
// tells them apart as well, but changes as often and comes later), the script it writes
// tells the screens apart at every switch, and --diff-frames names the register.
TEST(HeadlessScreens, SkeletonTellsScreensApartByWhatStaysConstantInEachRange) {
  test_support::scratch_folder folder;
  const std::string rom = folder.file("game.gb"), script = rom + ".pal.ini";
  ASSERT_TRUE(test_support::write_file(
      rom, test_support::read_file(MARVELO_BINARY_DIR "/roms/screens_by_scroll.gb")));
  const auto made = test_support::run_headless({rom, "--no-battery", "--frames", "300",
                                                "--script-skeleton", script, "--screens",
                                                "10-60,80-120"});
  ASSERT_EQ(made.status, 0);
  const std::string text = test_support::read_text(script);
  EXPECT_NE(text.find("    matchonvblank = true\n    addmemcrc 0xFF42  # SCY\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("addtilecrc"), std::string::npos) << text;
  const std::vector<std::string> sections = lines_starting(text, "[");
  ASSERT_EQ(sections.size(), 3u) << text;  // two screens and [default]
  EXPECT_EQ(test_support::run_headless({"--check-script", script}).output, "");

  const auto run = test_support::run_headless({rom, "--no-battery", "--frames", "300", "--sections"});
  const std::vector<std::string> matched = lines_starting(run.output, "frame=");
  ASSERT_EQ(matched.size(), 5u) << run.output;  // at start and at the four switches
  for (size_t i = 0; i < matched.size(); ++i) {
    const std::string section = matched[i].substr(matched[i].find("section=") + 8);
    EXPECT_EQ(section, sections[i % 2].substr(0, 10)) << matched[i];
  }
  // Every screen's picture stays still for its 64 frames (the last one to the end of the run).
  const std::vector<std::string> still = lines_starting(run.output, "screen frame=");
  ASSERT_EQ(still.size(), 5u) << run.output;
  for (size_t i = 0; i + 1 < still.size(); ++i)
    EXPECT_NE(still[i].find(" frames=6"), std::string::npos) << still[i];
  // The second screen is still from the frame of its match on.
  const std::string second = matched[1].substr(6, matched[1].find(' ') - 6);
  EXPECT_NE(still[1].find("screen frame=" + second + " crc=" + sections[1].substr(1, 8) +
                          " still_from=" + second + " "),
            std::string::npos)
      << still[1] << " / " << matched[1];

  // One range: nothing to tell apart, but the screen's constant tile is hashed so that its
  // section runs.
  ASSERT_EQ(test_support::run_headless({rom, "--no-battery", "--frames", "100",
                                        "--script-skeleton", script, "--screens", "10-60"})
                .status,
            0);
  EXPECT_NE(test_support::read_text(script).find("    matchonvblank = true\n    addtilecrc 1\n"),
            std::string::npos);

  // Ranges that each hold a switch: nothing stays constant in them that tells them apart.
  const auto mixed = test_support::run_headless({rom, "--no-battery", "--frames", "300",
                                                 "--script-skeleton", script, "--screens",
                                                 "50-80,180-210"});
  EXPECT_EQ(mixed.status, 0);
  EXPECT_NE(test_support::read_text(script).find("# frames 50-80 and 180-210 cannot be told apart"),
            std::string::npos);

  const auto diff =
      test_support::run_headless({rom, "--no-battery", "--frames", "100", "--diff-frames", "10,80"});
  EXPECT_EQ(diff.status, 0);
  EXPECT_NE(diff.output.find("diff frames 10 and 80\ntiles: none\nmap 0x9800 cells "
                             "(column-column,row): none\nmap 0x9C00 cells (column-column,row): "
                             "none\nregisters:"),
            std::string::npos)
      << diff.output;
  EXPECT_NE(diff.output.find(" SCY/0xFF42=00->40"), std::string::npos) << diff.output;
  for (const char* bad : {"0-60", "60-10", "10-60,50-70", "10-400"})
    EXPECT_EQ(test_support::run_headless({rom, "--frames", "300", "--script-skeleton", script,
                                          "--screens", bad})
                  .status,
              2)
        << bad;
}

// Cells are placed by the registers of the line that drew them: a scroll change at line 72
// moves the cells below it, the window starts where WY was met with the row its counter gives,
// a sprite counts when sprites were on at one of its lines, with the OBP of that line.
TEST(HeadlessTilemap, CellsFollowTheRegistersOfEachLine) {
  std::vector<uint8_t> vram(0x2000, 0), oam(160, 0);
  for (int i = 0; i < 0x400; ++i) vram[0x1800 + i] = static_cast<uint8_t>(i & 0x7F);
  for (int i = 0; i < 0x400; ++i) vram[0x1C00 + i] = static_cast<uint8_t>(0x80 + (i & 0x3F));
  frame_lines lines;
  for (int y = 0; y < 144; ++y) {
    line_registers& r = lines.line[y];
    r.drawn = true;
    r.lcdc = y < 100 ? 0x93 : 0xF1;  // sprites on above line 100, the window (0x9C00) below
    r.scx = y < 72 ? 0 : 4;
    r.scy = y < 72 ? 0 : 8;
    r.wx = 7 + 80;
    r.wy = 100;
    r.window_line = static_cast<uint8_t>(y >= 100 ? y - 100 : 0);
    r.obp0 = y < 50 ? 0xE4 : 0x1B;
  }
  oam[0] = 16 + 60;  // entry 0 at picture y 60 (OBP0 0x1B there), x 20, tile 9
  oam[1] = 8 + 20;
  oam[2] = 9;
  oam[4] = 16 + 120;  // entry 1 at y 120, where sprites are off
  oam[5] = 8 + 30;
  oam[6] = 5;
  const screen_tiles s = visible_tiles_by_line(vram.data(), oam.data(), lines);
  auto find = [](const std::vector<tile_cell>& cells, int x, int y) {
    for (const tile_cell& c : cells)
      if (c.x == x && c.y == y) return c.tile;
    return -1;
  };
  EXPECT_EQ(find(s.background, 8, 64), (8 * 32 + 1) & 0x7F);  // row 8, column 1
  // Line 72 shows map row (72 + 8) / 8 = 10 from 4 pixels left: the cell at x 4 is column 1.
  EXPECT_EQ(find(s.background, 4, 72), (10 * 32 + 1) & 0x7F);
  EXPECT_EQ(find(s.background, 0, 72), -1);  // no cell starts at x 0 on the scrolled lines
  // Below line 100 the background ends where the window begins; the window's first row is row 0
  // of the map at 0x9C00, its cells from x 80.
  EXPECT_EQ(find(s.window, 80, 100), 0x80);
  EXPECT_EQ(find(s.window, 88, 108), 0x80 + 32 + 1);
  EXPECT_EQ(find(s.background, 84, 104), -1);
  ASSERT_EQ(s.sprites.size(), 1u);
  EXPECT_EQ(s.sprites[0].index, 0);
  EXPECT_EQ(s.sprites[0].tile, 9);
  EXPECT_EQ(s.sprites[0].obp, 0x1B);
}

// The palette view draws every tile in the palette the script gave it, numbered with it.
TEST(HeadlessTilemap, PaletteViewShowsEachTileInItsPalette) {
  test_support::scratch_folder folder;
  const std::string rom = folder.file("game.gb"), out = folder.file("map.png");
  ASSERT_TRUE(test_support::write_file(
      rom, test_support::read_file(MARVELO_BINARY_DIR "/roms/tilemap_cells.gb")));
  const std::string rules =
      "    setpalette 5, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF\n"
      "    setpalette 7, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000\n"
      "    addtilerule 0, 383, 5\n    addtilerule 200, 7\n    end\n";
  ASSERT_TRUE(test_support::write_file(rom + ".pal.ini", "init:\n" + rules + "[default]:\n" + rules));
  ASSERT_EQ(test_support::run_headless({rom, "--no-battery", "--frames", "30", "--tilemap", out})
                .status,
            0);
  picture pic;
  ASSERT_EQ(png_read_rgb8(out.c_str(), &pic.rgb, &pic.width, &pic.height), 1);
  for (const auto& [tile, palette, colour] :
       {std::tuple{3, 5, uint16_t{0xF800}}, std::tuple{200, 7, uint16_t{0x001F}}}) {
    SCOPED_TRACE("tile " + std::to_string(tile));
    const int x0 = tilemap_palette_sheet_x + (tile % tilemap_sheet_columns) * tilemap_sheet_cell_width;
    const int y0 = tilemap_sheet_y + (tile / tilemap_sheet_columns) * tilemap_sheet_cell_height;
    EXPECT_EQ(label_mismatches(pic, x0, y0, palette, tilemap_background_box, 0xFFFF), 0);
    int wrong = 0;
    for (int j = 0; j < 8 * tilemap_sheet_tile_scale; ++j)
      for (int i = 0; i < 8 * tilemap_sheet_tile_scale; ++i)
        wrong += !(pic.at(x0 + i, y0 + tilemap_label_height + 2 + j) == widened(colour));
    EXPECT_EQ(wrong, 0);
  }
}

// The label font tells every digit apart, 1 and 7 by at least four pixels.
TEST(HeadlessTilemap, FontDigitsDifferFromEachOther) {
  auto pixels_apart = [](char a, char b) {
    int n = 0;
    for (int r = 0; r < font_height; ++r)
      n += __builtin_popcount(static_cast<unsigned>(font_rows(a)[r] ^ font_rows(b)[r]));
    return n;
  };
  for (char a = '0'; a <= '9'; ++a)
    for (char b = static_cast<char>(a + 1); b <= '9'; ++b)
      EXPECT_GT(pixels_apart(a, b), 0) << a << " " << b;
  EXPECT_GE(pixels_apart('1', '7'), 4);
}

// Shock Lobster keeps the LCD on from its credits to its gameplay, and its credits and title
// share tiles and map. Given one frame range per screen, the skeleton finds what tells the four
// apart (a byte of memory), a script coloured from it runs one section per screen, and two
// runs without the battery file report the same four matches.
TEST(HeadlessScreens, ShockLobsterGetsOneSectionPerScreen) {
  const std::string game = MARVELO_SHARED_DIR "/games/shock-lobster/shocklobster.gb";
  MARVELO_NEED_SHARED(game);
  test_support::scratch_folder folder;
  const std::string rom = folder.file("shocklobster.gb"), script = rom + ".pal.ini";
  ASSERT_TRUE(test_support::write_file(rom, test_support::read_file(game)));
  // Start after the credits, Start on the title, A on the menu's Start Game.
  const std::vector<std::string> play = {rom, "--no-battery", "--frames", "600", "--input",
                                         "250:start,255:-start,400:start,405:-start,500:a,505:-a"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = play;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const std::string skeleton = folder.file("skeleton.pal.ini");
  ASSERT_EQ(test_support::run_headless(with({"--script-skeleton", skeleton, "--screens",
                                             "180-250,320-400,460-500,560-600"}))
                .status,
            0);
  const std::string made = test_support::read_text(skeleton);
  EXPECT_EQ(made.find("cannot be told apart"), std::string::npos) << made;
  EXPECT_NE(made.find("\n    addmemcrc 0x"), std::string::npos) << made;
  const std::vector<std::string> sections = lines_starting(made, "[");
  ASSERT_EQ(sections.size(), 5u) << made;  // credits, title, menu, gameplay, [default]

  // The skeleton's init, then each screen with colour 0 of its own in every palette.
  const size_t init = made.find("init:\n"), init_end = made.find("    end\n", init);
  ASSERT_NE(init_end, std::string::npos);
  const char* paper[4] = {"rgb(255, 224, 192)", "rgb(192, 224, 255)", "rgb(224, 255, 192)",
                          "rgb(255, 192, 224)"};
  const rgb8 paper_rgb[4] = {{255, 224, 192}, {192, 224, 255}, {224, 255, 192}, {255, 192, 224}};
  std::string coloured = made.substr(init, init_end + 8 - init) + "\n";
  for (int k = 0; k < 4; ++k) {
    coloured += sections[k].substr(0, 11) + "\n";
    for (int p = 0; p < 4; ++p)
      coloured += "    setpalette " + std::to_string(p) + ", " + paper[k] +
                  ", rgb(160, 120, 80), rgb(80, 60, 40), 0\n";
    coloured += "    addtilerule 0, 383, " + std::to_string(k) + "\n    end\n";
  }
  coloured += "[default]:\n    end\n";
  ASSERT_TRUE(test_support::write_file(script, coloured));
  EXPECT_EQ(test_support::run_headless({"--check-script", script}).output, "");

  const auto first = test_support::run_headless(with({"--sections"}));
  const auto second = test_support::run_headless(with({"--sections"}));
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.output, second.output);
  const std::vector<std::string> matched = lines_starting(first.output, "frame=");
  ASSERT_EQ(matched.size(), 4u) << first.output;
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(matched[k].substr(matched[k].find("section=") + 8), sections[k].substr(0, 10))
        << matched[k];
  EXPECT_EQ(lines_starting(first.output, "screen frame=").size(), 4u) << first.output;

  // Each screen's picture shows its own paper colour.
  const char* frames[4] = {"200", "350", "480", "580"};
  for (int k = 0; k < 4; ++k) {
    const std::string shot = folder.file("shot.png");
    std::vector<std::string> run = play;
    run[3] = frames[k];
    run.insert(run.end(), {"--png", shot});
    ASSERT_EQ(test_support::run_headless(run).status, 0);
    picture pic;
    ASSERT_EQ(png_read_rgb8(shot.c_str(), &pic.rgb, &pic.width, &pic.height), 1);
    // RGB565 keeps the top 5 (green 6) bits of each component.
    const rgb8 want = widened(static_cast<uint16_t>(((paper_rgb[k].r >> 3) << 11) |
                                                    ((paper_rgb[k].g >> 3) << 6) |
                                                    (paper_rgb[k].b >> 3)));
    int count = 0;
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) count += pic.at(x, y) == want;
    EXPECT_GT(count, 160 * 144 / 4) << "frame " << frames[k];
  }
}

TEST(HeadlessHelp, PrintsEveryOptionAndExitsZero) {
  for (const char* option : {"--help", "-h"}) {
    const auto run = test_support::run_headless({option});
    EXPECT_EQ(run.status, 0) << option;
    for (const char* name :
         {"--frames", "--input", "--serial", "--png", "--png-every", "--scaled", "--wav",
          "--save-state-at", "--load-state-at", "--hash", "--bench", "--hold", "--sections",
          "--tilemap", "--script-skeleton", "--check-script", "--no-battery", "--screens",
          "--diff-frames"})
      EXPECT_NE(run.output.find(name), std::string::npos) << option << " lacks " << name;
  }
}

}  // namespace
