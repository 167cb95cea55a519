/*
 * Checks the colour tables, the CRC that identifies a screen, and the choice of the script section
 * that colours it. The ColorItTables tests call the table functions directly; the ColorItScript
 * tests write a script beside a ROM path, run it with init(), change memory, and then trigger a
 * match by a switch-on or a V-blank. The tables and the emulated memory are globals shared by all
 * tests. SetUp resets the tables and video RAM but not the I/O registers or work RAM, so a test
 * sets those it depends on. The palette of tile 3 often serves as the probe that tells which
 * section ran, if any.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "colorit/colorit.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "support/console.hpp"
#include "support/files.hpp"

namespace {

uint32_t crc_of(const std::string& text) {
  return crc32(0, reinterpret_cast<const uint8_t*>(text.data()),
               static_cast<uint32_t>(text.size()));
}

TEST(ColorItCrc, MatchesTheStandardCheckValues) {
  struct crc_case {
    std::string text;
    uint32_t crc;
  };
  const std::vector<crc_case> cases = {
      {"", 0x00000000},
      {"123456789", 0xCBF43926},
      {"a", 0xE8B7BE43},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const crc_case& c : cases) EXPECT_EQ(crc_of(c.text), c.crc) << c.text;
}

// The first argument is the CRC so far, so "12345" followed by "6789" gives the check value of
// "123456789". A length of 0 returns that argument unchanged. The matching tests build their
// expected CRCs from such chained calls.
TEST(ColorItCrc, ContinuesFromAPreviousResultAndIgnoresEmptyBlocks) {
  const std::string a = "12345", b = "6789";
  const uint32_t first = crc_of(a);
  EXPECT_EQ(crc32(first, reinterpret_cast<const uint8_t*>(b.data()), 4), 0xCBF43926u);
  EXPECT_EQ(crc32(0x12345678, reinterpret_cast<const uint8_t*>(b.data()), 0), 0x12345678u);
}

// What the colour tables write to the console, out and err apart.
class ConsoleCapture : public test_support::console {
 public:
  ConsoleCapture() : console(test_support::split_streams{}) {}
};

// Gives each test default tables and blank video RAM, with no script behind them. A test that
// wants matching sets ColorIt_enabled itself, and a section run then amounts to the defaults
// alone.
class ColorItTables : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleCapture quiet;
    // A path without a script: defaults, no open script file, matching off.
    ColorIt_init("/nonexistent/marvelo/rom.gb", nullptr);
    std::fill(std::begin(mem_vram), std::end(mem_vram), 0);
  }
};

TEST_F(ColorItTables, DefaultsGivePaletteZeroToEveryTileWithoutCustomTiles) {
  EXPECT_EQ(ColorIt_enabled, 0);
  const std::array<uint16_t, 4> expected = {0xD6C6, 0xA585, 0x7403, 0x2A08};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ColorIt_palette));
  EXPECT_TRUE(std::all_of(std::begin(ColorIt_tilePalette), std::end(ColorIt_tilePalette),
                          [](uint8_t p) { return p == 0; }));
  // 0xFFFF marks a tile without a custom tile, so it cannot double as a custom tile number.
  EXPECT_TRUE(std::all_of(std::begin(ColorIt_tileCustom), std::end(ColorIt_tileCustom),
                          [](uint16_t c) { return c == 0xFFFF; }));
}

TEST_F(ColorItTables, ColourWordsBecomeRgb565WithTheMarkBitClear) {
  struct colour_case {
    uint32_t word;
    uint16_t rgb565;
  };
  // Red is the low byte of a word and the top byte is ignored. Each channel loses its low three
  // bits, and bit 5 of the result, the lowest green bit, stays clear, so white is 0xFFDF. For
  // 0xFF804020, red 0x20 gives 4 << 11, green 0x40 gives 8 << 6 and blue 0x80 gives 16, together
  // 0x2210.
  const std::array<colour_case, 8> cases = {{
      {0x00FFFFFF, 0xFFDF},
      {0x000000FF, 0xF800},
      {0x0000FF00, 0x07C0},
      {0x00FF0000, 0x001F},
      {0xFF000000, 0x0000},
      {0xFF804020, 0x2210},
      {0x00070707, 0x0000},
      {0x00080808, 0x0841},
  }};
  for (const colour_case& c : cases) {
    const uint32_t words[4] = {c.word, 0, c.word, 0x00FFFFFF};
    ColorIt_setPalette(17, words);
    EXPECT_EQ(ColorIt_palette[4 * 17], c.rgb565) << std::hex << c.word;
    EXPECT_EQ(ColorIt_palette[4 * 17 + 1], 0);
    EXPECT_EQ(ColorIt_palette[4 * 17 + 2], c.rgb565);
    EXPECT_EQ(ColorIt_palette[4 * 17 + 3], 0xFFDF);
  }
  const uint32_t white[4] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
  // Palette 255 is the last one: its fourth colour is entry 1023 of the 1024.
  ColorIt_setPalette(255, white);
  EXPECT_EQ(ColorIt_palette[4 * 255 + 3], 0xFFDF);
  std::array<uint16_t, 1024> before;
  std::copy(std::begin(ColorIt_palette), std::end(ColorIt_palette), before.begin());
  // Numbers just outside 0 to 255 are ignored, not wrapped: 256 must not land on palette 0, nor -1
  // on palette 255.
  ColorIt_setPalette(256, white);
  ColorIt_setPalette(-1, white);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), ColorIt_palette));
}

TEST_F(ColorItTables, SetTileGivesConsecutiveTilesConsecutiveCustomTiles) {
  ColorIt_setTile(10, 12, 100);
  EXPECT_EQ(ColorIt_tileCustom[9], 0xFFFF);
  EXPECT_EQ(ColorIt_tileCustom[10], 100);
  EXPECT_EQ(ColorIt_tileCustom[11], 101);
  EXPECT_EQ(ColorIt_tileCustom[12], 102);
  EXPECT_EQ(ColorIt_tileCustom[13], 0xFFFF);
  // Tile 1 would get 0x10000, which is 0 in 16 bits, while tile 0 gets 0xFFFF and so looks like a
  // tile without a custom one.
  ColorIt_setTile(0, 1, 0xFFFF);  // stored in 16 bits
  EXPECT_EQ(ColorIt_tileCustom[0], 0xFFFF);
  EXPECT_EQ(ColorIt_tileCustom[1], 0);
}

TEST_F(ColorItTables, RangeOperationsSetEveryTileOfTheRangeAndStopAtTheTable) {
  ColorIt_addTileRule(20, 22, 300);  // low 8 bits: 44
  EXPECT_EQ(ColorIt_tilePalette[19], 0);
  EXPECT_EQ(ColorIt_tilePalette[20], 44);
  EXPECT_EQ(ColorIt_tilePalette[22], 44);
  EXPECT_EQ(ColorIt_tilePalette[23], 0);
  // These three ranges begin inside the table and are cut at tile 383, so tile 382 gets custom
  // tile 1 and tile 383 gets 2.
  ColorIt_addTileRule(380, 5000, 7);
  ColorIt_setTile(382, 0xFFFFFFFF, 1);
  ColorIt_addTileCrc(383, 100000);
  // These three begin beyond the last tile and change nothing, even with the largest 32-bit number
  // as both ends.
  ColorIt_addTileRule(384, 400, 9);
  ColorIt_setTile(1000, 1001, 9);
  ColorIt_addTileCrc(0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_EQ(ColorIt_tilePalette[379], 0);
  EXPECT_EQ(ColorIt_tilePalette[380], 7);
  EXPECT_EQ(ColorIt_tilePalette[383], 7);
  EXPECT_EQ(ColorIt_tileCustom[381], 0xFFFF);
  EXPECT_EQ(ColorIt_tileCustom[382], 1);
  EXPECT_EQ(ColorIt_tileCustom[383], 2);
  // Tile 383 is 47 * 8 + 7, so it is bit 7 of byte 47, the last bit of the set.
  EXPECT_EQ(ColorIt_tileIncluded[47], 0x80);
  EXPECT_EQ(ColorIt_tileIncluded[46], 0);
}

TEST_F(ColorItTables, RangesWithLastBelowFirstChangeNothing) {
  // A reversed range counts as empty; its ends are not swapped.
  ColorIt_addTileCrc(5, 3);
  ColorIt_addTileRule(5, 3, 9);
  ColorIt_setTile(5, 3, 9);
  for (int t = 0; t < ColorIt_tileCount; ++t) {
    // ASSERT_EQ stops at the first wrong tile, where EXPECT_EQ could print a failure for every
    // tile.
    ASSERT_EQ(ColorIt_tilePalette[t], 0) << t;
    ASSERT_EQ(ColorIt_tileCustom[t], 0xFFFF) << t;
  }
  EXPECT_TRUE(std::all_of(std::begin(ColorIt_tileIncluded), std::end(ColorIt_tileIncluded),
                          [](uint8_t b) { return b == 0; }));
}

TEST_F(ColorItTables, AddTileCrcSetsBitsLeastSignificantFirst) {
  ColorIt_addTileCrc(0, 0);
  // Tiles 9 to 15 are bits 1 to 7 of byte 1, which makes 0xFE, and tiles 16 and 17 are bits 0 and
  // 1 of byte 2, which makes 0x03.
  ColorIt_addTileCrc(9, 17);
  EXPECT_EQ(ColorIt_tileIncluded[0], 0x01);
  EXPECT_EQ(ColorIt_tileIncluded[1], 0xFE);
  EXPECT_EQ(ColorIt_tileIncluded[2], 0x03);
  EXPECT_EQ(ColorIt_tileIncluded[3], 0x00);
}

TEST_F(ColorItTables, TilesetDataStoresEveryCustomNumberTheScriptAccepts) {
  std::array<uint8_t, 16> pattern;
  // All sixteen bytes differ, so a shifted or partial copy would not compare equal.
  for (int i = 0; i < 16; ++i) pattern[i] = static_cast<uint8_t>(0xA0 + i);
  for (int custom : {0, 383, 384, 511}) {
    ColorIt_setTilesetData(custom, pattern.data());
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), &ColorIt_tileData[16 * custom]))
        << custom;
  }
  std::vector<uint8_t> before(std::begin(ColorIt_tileData), std::end(ColorIt_tileData));
  // 511 is the last number accepted. Numbers on either side of the range, and a null pattern for a
  // number inside it, must leave every byte as it was.
  ColorIt_setTilesetData(512, pattern.data());
  ColorIt_setTilesetData(-1, pattern.data());
  ColorIt_setTilesetData(5, nullptr);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), ColorIt_tileData));
}

// A section run shows through the defaults it applies first: tile 3's palette rule goes.
TEST_F(ColorItTables, MatchingRunsASectionOnlyWhenTheCrcChanged) {
  ColorIt_enabled = 1;
  ColorIt_addTileCrc(1, 1);
  // Sets the rule, switches the LCD on and tells whether the rule is still there. True means that
  // no section ran.
  auto rule_survives_switch_on = [] {
    ConsoleCapture quiet;
    ColorIt_addTileRule(3, 3, 7);
    ColorIt_exitingLcdc(mem_vram);
    return ColorIt_tilePalette[3] == 7;
  };
  EXPECT_FALSE(rule_survives_switch_on()) << "16 zero bytes do not have CRC 0";
  EXPECT_TRUE(rule_survives_switch_on());
  mem_vram[16] = 0x42;  // tile 1 changes
  EXPECT_FALSE(rule_survives_switch_on());
  EXPECT_TRUE(rule_survives_switch_on());
  mem_vram[16 * 2] = 0x42;  // tile 2 is not in the set
  EXPECT_TRUE(rule_survives_switch_on());
  // Only the CRC of the last match counts, so going back to an earlier tile set is a change like
  // any other.
  mem_vram[16] = 0;  // back to the earlier tile set
  EXPECT_FALSE(rule_survives_switch_on());
  // The tile set changes once more, so the rule survives below only because matching is off.
  mem_vram[16] = 0x42;
  ColorIt_enabled = 0;
  EXPECT_TRUE(rule_survives_switch_on());
}

TEST_F(ColorItTables, NoSelectedTilesMeansCrcZeroAndNoSectionRun) {
  ColorIt_enabled = 1;
  ColorIt_addTileRule(3, 3, 7);
  // The tiles are filled to show that their contents do not matter when none of them is selected.
  std::fill(std::begin(mem_vram), std::end(mem_vram), 0x5A);
  ColorIt_exitingLcdc(mem_vram);
  EXPECT_EQ(ColorIt_tilePalette[3], 7);
}

TEST_F(ColorItTables, ErrorLinesAreFormattedAndCutTo1023Characters) {
  ConsoleCapture console;
  ColorIt_ShowError(3, 14, "number expected");
  ColorIt_messageBox("two\nlines");
  // The limit covers the whole line with its 18-character prefix, which leaves 1005 of the 2000 x
  // characters and drops the line feed. ColorIt_messageBox adds no line feed, so the next message
  // follows "lines" directly.
  ColorIt_ShowError(1, 1, std::string(2000, 'x').c_str());
  const std::string err = console.errors();
  const std::string expected_start =
      "At line 3, col 14: number expected\ntwo\nlinesAt line 1, col 1: ";
  ASSERT_EQ(err.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(err.size(), expected_start.size() - std::strlen("At line 1, col 1: ") + 1023);
  EXPECT_EQ(err.back(), 'x');
  EXPECT_EQ(console.output(), "");
}

// Runs with real script files beside a ROM path in a temporary folder.
class ColorItScript : public ColorItTables {
 protected:
  void SetUp() override {
    ColorItTables::SetUp();
    ASSERT_FALSE(folder_.path().empty());
    rom_path_ = folder_.file("game.gb");
  }
  // The script's name is the full ROM path with ".pal.ini" added, so game.gb becomes
  // game.gb.pal.ini. A failed write ends only this helper, not the test that called it.
  void write_script(const std::string& text) {
    ASSERT_TRUE(test_support::write_file(rom_path_ + ".pal.ini", text));
  }
  // Keeps the console output of the run in console_out_, where each further call replaces it.
  int init() {
    ConsoleCapture console;
    const int result = ColorIt_init(rom_path_.c_str(), nullptr);
    console_out_ = console.output();
    return result;
  }
  static void switch_on() {
    ConsoleCapture quiet;
    ColorIt_exitingLcdc(mem_vram);
  }
  static void vblank_check() {
    ConsoleCapture quiet;
    ColorIt_vblank();
  }
  // The label of a section as a script writes it, padded to eight digits. Its digits are upper
  // case here, while the console messages name a CRC in lower case.
  static std::string section(uint32_t crc) {
    char label[16];
    std::snprintf(label, sizeof label, "[%08X]:", crc);
    return label;
  }

  test_support::scratch_folder folder_;
  std::string rom_path_, console_out_;
};

// Tiles 1 and 3 are hashed; the CRC is over their patterns, lowest tile first.
uint32_t crc_of_tiles_1_and_3() { return crc32(crc32(0, &mem_vram[16], 16), &mem_vram[48], 16); }

TEST_F(ColorItScript, InitRunsTheInitLabelOfTheScriptBesideTheRom) {
  write_script("init:\naddtilerule 3, 1\nsetpalette 1, 0xFFFFFF, 0, 0, 0\nend\n");
  EXPECT_EQ(init(), 1);
  EXPECT_EQ(ColorIt_enabled, 1);
  EXPECT_NE(console_out_.find("The file name should be \"" + rom_path_ + ".pal.ini\".\n"),
            std::string::npos);
  EXPECT_EQ(ColorIt_tilePalette[3], 1);
  EXPECT_EQ(ColorIt_palette[4], 0xFFDF);
}

TEST_F(ColorItScript, SwitchOnRunsTheSectionOfTheCrcOrElseTheDefaultOne) {
  mem_vram[16] = 0x11;
  mem_vram[48] = 0x33;
  // The CRC is taken before the script is written, because the script has to contain it as a
  // label.
  const uint32_t first_crc = crc_of_tiles_1_and_3();
  write_script("init:\naddtilecrc 1\naddtilecrc 3\naddtilerule 3, 1\nend\n" + section(first_crc) +
               "\naddtilerule 3, 5\nend\n[default]:\naddtilerule 3, 9\nend\n");
  ASSERT_EQ(init(), 1);
  switch_on();
  EXPECT_EQ(ColorIt_tilePalette[3], 5);
  // The new tile data has no section of its own, so the default one runs and replaces palette 5
  // with 9.
  mem_vram[48] = 0x34;
  switch_on();
  EXPECT_EQ(ColorIt_tilePalette[3], 9);
}

TEST_F(ColorItScript, HashedTilesAreTakenInAscendingOrder) {
  mem_vram[16] = 0x11;
  mem_vram[48] = 0x33;
  // Both orders get a section, so the palette tells which one was hashed: 5 for tile 3 first, 6
  // for tile 1 first. The script names tile 3 first to show that the order of its commands does
  // not count.
  const uint32_t descending = crc32(crc32(0, &mem_vram[48], 16), &mem_vram[16], 16);
  write_script("init:\naddtilecrc 3\naddtilecrc 1\nend\n" + section(descending) +
               "\naddtilerule 3, 5\nend\n" + section(crc_of_tiles_1_and_3()) +
               "\naddtilerule 3, 6\nend\n");
  ASSERT_EQ(init(), 1);
  switch_on();
  EXPECT_EQ(ColorIt_tilePalette[3], 6);
}

TEST_F(ColorItScript, WithNeitherSectionOnlyTheDefaultsApply) {
  mem_vram[16] = 0x11;
  write_script("init:\naddtilecrc 1\naddtilerule 3, 1\nsettile 4, 20\nend\n");
  ASSERT_EQ(init(), 1);
  switch_on();
  // The match sets the tiles back to their defaults even when it finds no section, so the rule and
  // the custom tile from the init run are gone.
  EXPECT_EQ(ColorIt_tilePalette[3], 0);
  EXPECT_EQ(ColorIt_tileCustom[4], 0xFFFF);
}

std::string switch_on_output() {
  ConsoleCapture console;
  ColorIt_exitingLcdc(mem_vram);
  return console.output();
}

TEST_F(ColorItScript, MissingInitSectionAndDefaultAreNamedInOneLine) {
  const std::string no_init = "The script has no init: label";
  // This has to come before the first write_script, while the folder holds no script.
  EXPECT_EQ(init(), 0);  // no script file at all: only the file-name line
  EXPECT_EQ(console_out_.find(no_init), std::string::npos);
  write_script("start:\nend\n");
  EXPECT_EQ(init(), 0);
  EXPECT_NE(console_out_.find(no_init + ", so it never runs; the game keeps the default colours.\n"),
            std::string::npos)
      << console_out_;

  mem_vram[16] = 0x11;
  char label[16];
  std::snprintf(label, sizeof label, "[%08x]", crc32(0, &mem_vram[16], 16));
  write_script("init:\naddtilecrc 1\nend\n[default]:\nend\n");
  ASSERT_EQ(init(), 1);
  EXPECT_NE(switch_on_output().find("The script has no section " + std::string(label) +
                                    ":, so [default] colours this screen.\n"),
            std::string::npos);
  write_script("init:\naddtilecrc 1\nend\n");
  ASSERT_EQ(init(), 1);
  EXPECT_NE(switch_on_output().find("The script has no section " + std::string(label) +
                                    ": and no [default]:, so this screen keeps the default "
                                    "colours.\n"),
            std::string::npos);
}

// The observer receives only the match, so it collects into a variable outside the test, which the
// test clears before use.
std::vector<ColorIt_Match> matches;
void record_match(const ColorIt_Match& match) { matches.push_back(match); }

// Every switch-on reaches the observer, with the section in force after it.
TEST_F(ColorItScript, MatchObserverSeesEverySwitchOnWithItsSection) {
  matches.clear();
  ColorIt_matchObserver = record_match;
  switch_on();  // no script running: nothing hashed
  mem_vram[16] = 0x11;
  const uint32_t first = crc32(0, &mem_vram[16], 16);
  write_script("init:\naddtilecrc 1\nend\n" + section(first) + "\nend\n[default]:\nend\n");
  ASSERT_EQ(init(), 1);
  switch_on();
  switch_on();  // unchanged: no run, the same section stays
  mem_vram[16] = 0x12;
  const uint32_t second = crc32(0, &mem_vram[16], 16);
  switch_on();
  // Taken off before the checks, since a failed ASSERT_EQ leaves the test at once and later
  // switch-ons would still be recorded.
  ColorIt_matchObserver = nullptr;
  ASSERT_EQ(matches.size(), 4u);
  EXPECT_EQ(matches[0].matched, 0);
  // One entry for each of the last three switch-ons. The third tile set has no section of its own,
  // which is why it reports the default one.
  const std::pair<uint32_t, int> expected[] = {{first, ColorIt_sectionCrc},
                                               {first, ColorIt_sectionCrc},
                                               {second, ColorIt_sectionDefault}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(matches[i + 1].matched, 1);
    EXPECT_EQ(matches[i + 1].crc, expected[i].first) << i;
    EXPECT_EQ(matches[i + 1].section, expected[i].second) << i;
  }
}

TEST_F(ColorItScript, AnotherInitStartsAfreshWithTheLastCrcForgotten) {
  mem_vram[16] = 0x11;
  const uint32_t crc = crc32(0, &mem_vram[16], 16);
  write_script(
      "init:\naddtilecrc 1\nsetpalette 2, 0xFFFFFF, 0, 0, 0\nsettilesetdata 7, "
      "\"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\"\nend\n" +
      section(crc) + "\naddtilerule 3, 5\nend\n");
  ASSERT_EQ(init(), 1);
  switch_on();
  ASSERT_EQ(ColorIt_tilePalette[3], 5);
  // Overwrites the section's palette 5, so that finding 5 again proves the section ran a second
  // time.
  ColorIt_addTileRule(3, 3, 8);
  ASSERT_EQ(init(), 1);
  switch_on();  // same tile set, but a new cartridge matches it afresh
  EXPECT_EQ(ColorIt_tilePalette[3], 5);

  write_script("init:\nend\n");
  // Adds state by hand to what the first script left. The next init has to clear both: the palette
  // and tile data of the script, and the selection and custom tile set here.
  ColorIt_addTileCrc(100, 200);
  ColorIt_setTile(9, 9, 3);
  ASSERT_EQ(init(), 1);
  EXPECT_EQ(ColorIt_palette[8], 0);
  EXPECT_EQ(ColorIt_tileData[16 * 7], 0);
  EXPECT_EQ(ColorIt_tileCustom[9], 0xFFFF);
  EXPECT_TRUE(std::all_of(std::begin(ColorIt_tileIncluded), std::end(ColorIt_tileIncluded),
                          [](uint8_t b) { return b == 0; }));
}

// Tile 1, then map cells (2, 5), (3, 5), (2, 6), (3, 6) of the map at the offset.
uint32_t crc_of_tile_1_and_cells(unsigned map_offset) {
  // A map row is 32 cells wide, so cell (2, 5) is at offset 32 * 5 + 2 = 162 and the row below
  // starts 32 further on. Each call hashes the two cells of one row.
  const uint8_t* map = &mem_vram[map_offset];
  return crc32(crc32(crc32(0, &mem_vram[16], 16), map + 32 * 5 + 2, 2), map + 32 * 6 + 2, 2);
}

TEST_F(ColorItScript, MapCellsAreHashedAfterTheTilesInRowOrderFromTheSelectedMap) {
  mem_vram[16] = 0x11;
  // The 0x55 makes the two maps differ. Without it they would be equal, since 1024 * 7 is a
  // multiple of 256 and the pattern would repeat exactly in the second map.
  for (unsigned i = 0; i < 0x800; ++i)
    mem_vram[0x1800 + i] = static_cast<uint8_t>(i * 7 + (i >> 10) * 0x55);
  // The second rectangle lies inside the first: each cell is hashed once.
  write_script("init:\naddtilecrc 1\naddmapcrc 2, 5, 3, 6\naddmapcrc 3, 6, 3, 6\nend\n" +
               section(crc_of_tile_1_and_cells(0x1800)) + "\naddtilerule 3, 5\nend\n" +
               section(crc_of_tile_1_and_cells(0x1C00)) + "\naddtilerule 3, 6\nend\n");
  ASSERT_EQ(init(), 1);
  // Bit 3 of LCDC selects the map: it is clear in 0x91, for 0x9800, and set in 0x99, for 0x9C00.
  mem_io[io_lcdc] = 0x91;
  switch_on();
  EXPECT_EQ(ColorIt_tilePalette[3], 5);
  mem_io[io_lcdc] = 0x99;  // background map at 0x9C00
  switch_on();
  EXPECT_EQ(ColorIt_tilePalette[3], 6);
}

TEST_F(ColorItScript, SwitchOnHashesTheMapTheNewLcdcValueSelects) {
  mem_vram[0x1C00] = 7;
  write_script("init:\naddmapcrc 0, 0, 0, 0\nend\n" + section(crc32(0, &mem_vram[0x1C00], 1)) +
               "\naddtilerule 3, 6\nend\n");
  ASSERT_EQ(init(), 1);
  mem_io[io_lcdc] = 0x11;
  ConsoleCapture quiet;
  // This one write turns the LCD on (bit 7) and also moves the map from 0x9800 to 0x9C00. A match
  // using the old value 0x11 would hash a 0 instead of the 7 and find no section.
  io_write(io_lcdc, 0x99);
  EXPECT_EQ(ColorIt_tilePalette[3], 6);
}

// A section run shows through the defaults it applies first: tile 3's palette rule goes.
bool vblank_ran_a_section(void (*writes)()) {
  ColorIt_addTileRule(3, 3, 7);
  writes();
  ConsoleCapture quiet;
  ColorIt_vblank();
  return ColorIt_tilePalette[3] != 7;
}

TEST_F(ColorItScript, VblankMatchesWhenOnAndTheSelectionWasWritten) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "matchonvblank = true" : "matchonvblank = false");
    // The second pass starts again from blank video RAM, because the first one left its writes
    // there.
    std::fill(std::begin(mem_vram), std::end(mem_vram), 0);
    write_script(std::string("init:\naddtilecrc 1\naddmapcrc 0, 4, 31, 7\nmatchonvblank = ") +
                 (on ? "true" : "false") + "\nend\n");
    ASSERT_EQ(init(), 1);
    mem_io[io_lcdc] = 0x91;
    // Matches once, so that the checks below start from a known CRC.
    switch_on();
    EXPECT_FALSE(vblank_ran_a_section([] {})) << "nothing written";
    EXPECT_FALSE(vblank_ran_a_section([] { mem_writeb(0x8000 + 16 * 9, 0x42); })) << "tile 9";
    EXPECT_FALSE(vblank_ran_a_section([] { mem_writeb(0x9800 + 32 * 3, 1); })) << "map row 3";
    EXPECT_FALSE(vblank_ran_a_section([] { mem_writeb(0x9C00 + 32 * 4, 1); })) << "other map";
    // The write stores the 0 that is already there, so the CRC stays the same and no section runs
    // even with matching on.
    EXPECT_FALSE(vblank_ran_a_section([] { mem_writeb(0x8010, 0); })) << "tile 1 unchanged";
    EXPECT_EQ(vblank_ran_a_section([] { mem_writeb(0x8010, 0x42); }), on) << "tile 1";
    EXPECT_FALSE(vblank_ran_a_section([] {})) << "matched at the last V-blank";
    // Row 7, column 31 is the last cell of the rectangle, which shows that both ends are included.
    EXPECT_EQ(vblank_ran_a_section([] { mem_writeb(0x9800 + 32 * 7 + 31, 5); }), on) << "row 7";
    // The LCD is already on, so this is no switch-on: the match has to come from the V-blank. 0x9B
    // differs from 0x99 only in bit 1, which leaves the map as it is.
    EXPECT_EQ(vblank_ran_a_section([] { io_write(io_lcdc, 0x99); }), on) << "map switched";
    EXPECT_FALSE(vblank_ran_a_section([] { io_write(io_lcdc, 0x9B); })) << "sprites on";
  }
}

TEST_F(ColorItScript, VblankMatchHashesTheTilesAsTheyAreAfterEveryWrite) {
  mem_vram[16] = 0x11;
  std::fill(&mem_vram[0x1800], &mem_vram[0x1C00], 0);
  // The tile set and cells as they will be after the writes below.
  mem_vram[16] = 0x22;
  mem_vram[0x1800 + 32 * 6 + 3] = 9;
  const uint32_t final_crc = crc_of_tile_1_and_cells(0x1800);
  // Puts the starting values back once the CRC of the final state is known.
  mem_vram[16] = 0x11;
  mem_vram[0x1800 + 32 * 6 + 3] = 0;
  write_script("init:\naddtilecrc 1\naddmapcrc 2, 5, 3, 6\nmatchonvblank = true\nend\n" +
               section(final_crc) + "\naddtilerule 3, 5\nend\n");
  ASSERT_EQ(init(), 1);
  mem_io[io_lcdc] = 0x91;
  switch_on();
  mem_writeb(0x8010, 0x22);
  vblank_check();
  // At this point only the tile has its final value. The CRC has no section and the script no
  // default one, so tile 3 keeps palette 0.
  EXPECT_EQ(ColorIt_tilePalette[3], 0);
  mem_writeb(0x9800 + 32 * 6 + 3, 9);  // a map cell only: the tiles' CRC is reused
  vblank_check();
  EXPECT_EQ(ColorIt_tilePalette[3], 5);
}

}  // namespace

namespace {

// Memory bytes follow the tiles and the cells in the CRC, ranges in address order (an echo
// address reads work RAM), each byte once however the ranges overlap.
TEST_F(ColorItScript, MemoryRangesAreHashedAfterTheTilesInAddressOrder) {
  mem_vram[16] = 0x33;
  for (unsigned i = 0; i < 16; ++i) mem_wram[i] = static_cast<uint8_t>(0xA0 + i);
  mem_io[0x42] = 0x58;
  mem_io[0x80] = 0x77;  // high RAM
  // Built in ascending address order, although the script names the highest address first.
  uint32_t crc = crc32(0, &mem_vram[16], 16);
  crc = crc32(crc, &mem_wram[2], 6);   // 0xE002-0xE007 is work RAM 0xC002-0xC007
  crc = crc32(crc, &mem_io[0x42], 1);  // SCY
  crc = crc32(crc, &mem_io[0x80], 1);
  write_script("init:\naddtilecrc 1\naddmemcrc 0xFF80\naddmemcrc 0xFF42, 0xFF42\n"
               "addmemcrc 0xE004, 0xE007\naddmemcrc 0xE002, 0xE005\nend\n" +
               section(crc) + "\naddtilerule 3, 5\nend\n");
  ASSERT_EQ(init(), 1);
  // Four commands leave three ranges, because 0xE004-0xE007 and 0xE002-0xE005 overlap and become
  // 0xE002-0xE007. The merged range keeps its echo addresses.
  ASSERT_EQ(ColorIt_memRangeCount, 3);
  EXPECT_EQ(ColorIt_memRanges[0][0], 0xE002);
  EXPECT_EQ(ColorIt_memRanges[0][1], 0xE007);
  EXPECT_EQ(ColorIt_selectionCrc(mem_vram), crc);
  mem_io[io_lcdc] = 0x91;
  switch_on();
  EXPECT_EQ(ColorIt_tilePalette[3], 5);
}

// With matchonvblank a changed byte of the selected memory starts a match at the next
// V-blank, as a write to a hashed tile does; an unchanged one does not, nor a change without
// matchonvblank, nor a change outside the ranges. Ranges that touch merge; 33 separate ones
// are refused.
TEST_F(ColorItScript, VblankMatchesWhenSelectedMemoryChanged) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "matchonvblank = true" : "matchonvblank = false");
    // The pass before leaves 0x40 here, and the check for SCY below needs a change from 0 to 0x40.
    mem_io[0x42] = 0;
    write_script(std::string("init:\naddmemcrc 0xFF42\naddmemcrc 0xC100, 0xC1FF\n"
                             "matchonvblank = ") +
                 (on ? "true" : "false") + "\nend\n");
    ASSERT_EQ(init(), 1);
    mem_io[io_lcdc] = 0x91;
    switch_on();
    EXPECT_FALSE(vblank_ran_a_section([] {})) << "nothing changed";
    EXPECT_FALSE(vblank_ran_a_section([] { mem_io[0x43] = 9; })) << "SCX";
    EXPECT_FALSE(vblank_ran_a_section([] { mem_io[0x42] = 0; })) << "SCY written, unchanged";
    // The byte is stored straight into the array, past the write functions, so the change has to
    // be found from the contents of memory.
    EXPECT_EQ(vblank_ran_a_section([] { mem_io[0x42] = 0x40; }), on) << "SCY";
    EXPECT_FALSE(vblank_ran_a_section([] {})) << "matched at the last V-blank";
    // 0xC1FF is the last byte of the range. Adding 1 to what it holds makes sure it changes, as
    // work RAM is not cleared between tests.
    EXPECT_EQ(vblank_ran_a_section([] { mem_writeb(0xC1FF, static_cast<uint8_t>(mem_wram[0x1FF] + 1)); }), on)
        << "work RAM";
  }
  ColorIt_memRangeCount = 0;
  EXPECT_EQ(ColorIt_addMemCrc(0xC000, 0xC000), 1);
  EXPECT_EQ(ColorIt_addMemCrc(0xC001, 0xC001), 1);
  EXPECT_EQ(ColorIt_memRangeCount, 1);
  // Steps of 4 leave gaps, so the ranges stay apart: 0xC004, 0xC008 and so on. Together with
  // 0xC000-0xC001 they fill the list exactly.
  for (unsigned r = 1; r < ColorIt_memRangeCapacity; ++r)
    EXPECT_EQ(ColorIt_addMemCrc(0xC000 + 4 * r, 0xC000 + 4 * r), 1);
  EXPECT_EQ(ColorIt_addMemCrc(0xD000, 0xD000), 0);
  EXPECT_EQ(ColorIt_memRangeCount, ColorIt_memRangeCapacity);
  // Accepted although the list is full, because it takes in the ranges already there and needs no
  // further place.
  EXPECT_EQ(ColorIt_addMemCrc(0xC000, 0xD000), 1);  // covers them all
  EXPECT_EQ(ColorIt_memRangeCount, 1);
  ColorIt_memRangeCount = 0;
}

}  // namespace
