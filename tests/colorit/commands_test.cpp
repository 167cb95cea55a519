/*
 * Runs small colouring scripts through the interpreter and compares the global ColorIt_ tables and
 * the error stream with expected values. For single statements, runStatement writes a script, runs
 * its init label under captureErrors and hands back the error text, after which the case looks
 * into the tables. The tables are globals that outlive a run, so SetUp resets them, and the
 * table-driven tests that inspect them call it again for each case. The later tests go through
 * ColorIt_init, which is given a ROM path, and then ColorIt_execCrc, which takes only a CRC and so
 * depends on the init call before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colorit/colorit.hpp"
#include "colorit/script.hpp"
#include "support/console.hpp"
#include "support/files.hpp"

namespace {

// Copies of the five colour tables, to tell what a run changed.
struct Tables {
  // The initialisers copy the globals at the moment an object is built, so objects built before
  // and after a run can be compared. A table without a member here could change unnoticed.
  std::vector<uint16_t> palette{std::begin(ColorIt_palette), std::end(ColorIt_palette)};
  std::vector<uint8_t> tile_palette{std::begin(ColorIt_tilePalette), std::end(ColorIt_tilePalette)};
  std::vector<uint16_t> tile_custom{std::begin(ColorIt_tileCustom), std::end(ColorIt_tileCustom)};
  std::vector<uint8_t> tile_data{std::begin(ColorIt_tileData), std::end(ColorIt_tileData)};
  std::vector<uint8_t> tile_included{std::begin(ColorIt_tileIncluded),
                                     std::end(ColorIt_tileIncluded)};
  std::vector<uint32_t> map_included{std::begin(ColorIt_mapIncluded),
                                     std::end(ColorIt_mapIncluded)};
  bool operator==(const Tables&) const = default;
};

// One bit per tile, lowest bit first: tile 10 is bit 2 of byte 1.
bool tileIncluded(int tile) { return (ColorIt_tileIncluded[tile / 8] >> (tile % 8)) & 1; }

std::vector<int> includedTiles() {
  std::vector<int> tiles;
  for (int t = 0; t < ColorIt_tileCount; ++t) {
    if (tileIncluded(t)) tiles.push_back(t);
  }
  return tiles;
}

class ScriptCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fill(std::begin(ColorIt_palette), std::end(ColorIt_palette), 0);
    std::fill(std::begin(ColorIt_tilePalette), std::end(ColorIt_tilePalette), 0);
    // 0xFFFF marks a tile without a custom tile. Valid numbers end at 511, so it cannot be
    // mistaken for one, whereas 0 is a real custom tile.
    std::fill(std::begin(ColorIt_tileCustom), std::end(ColorIt_tileCustom), 0xFFFF);
    std::fill(std::begin(ColorIt_tileData), std::end(ColorIt_tileData), 0);
    std::fill(std::begin(ColorIt_tileIncluded), std::end(ColorIt_tileIncluded), 0);
    std::fill(std::begin(ColorIt_mapIncluded), std::end(ColorIt_mapIncluded), 0);
  }

  // A script stays open after its run; closing it keeps the next test from running on it.
  void TearDown() override { ColorIt_closeScript(); }

  // This is the ROM's name plus ".pal.ini". ColorIt_init gets only romPath() and has to find the
  // script from it; no ROM file is written.
  std::string scriptPath() const { return folder_.file("game.gb.pal.ini"); }
  std::string romPath() const { return folder_.file("game.gb"); }

  // Returns void because ASSERT_TRUE leaves the function with a plain return. A failed write fails
  // the test but does not stop the caller.
  void writeScript(const std::string& text) {
    ASSERT_TRUE(test_support::write_file(scriptPath(), text));
  }

  // Runs the callable with both console streams captured; returns the error stream.
  // Error lines begin with the script's path, cut here so that the cases read alike.
  std::string captureErrors(const std::function<void()>& body) {
    test_support::console io(test_support::split_streams{});
    body();
    std::string err = io.errors();
    const std::string prefix = scriptPath() + ": ";
    for (size_t at; (at = err.find(prefix)) != std::string::npos;) err.erase(at, prefix.size());
    return err;
  }

  // Runs "init:" followed by the statement on line 2.
  std::string runStatement(const std::string& statement) {
    writeScript("init:\n" + statement + "\n");
    return captureErrors([&] { ColorIt_execScript(scriptPath().c_str(), "init"); });
  }

  test_support::scratch_folder folder_;
};

TEST_F(ScriptCommand, StatementsFillTheTables) {
  struct Case {
    const char* statement;
    std::function<void()> check;
  };
  const std::string hex_row = "0123456789abcdef";
  const Case cases[] = {
      {"addtilecrc 20, 10",
       [] {
         // The bounds may come in either order, and both ends are included: 20, 10 selects eleven
         // tiles.
         std::vector<int> expected;
         for (int t = 10; t <= 20; ++t) expected.push_back(t);
         EXPECT_EQ(includedTiles(), expected);
       }},
      {"addtilecrc 10", [] { EXPECT_EQ(includedTiles(), std::vector<int>{10}); }},
      {"addtilecrc +255", [] { EXPECT_EQ(includedTiles(), std::vector<int>{383}); }},
      {"addtilecrc 0b101, 0x7",
       [] {
         // A plus sign in front of a tile number adds 128, which is why "+255" above gives 383,
         // the last tile.
         EXPECT_EQ(includedTiles(), (std::vector<int>{5, 6, 7}));
       }},
      {"settile 5, 9",
       [] {
         EXPECT_EQ(ColorIt_tileCustom[5], 9);
         EXPECT_EQ(ColorIt_tileCustom[4], 0xFFFF);
         EXPECT_EQ(ColorIt_tileCustom[6], 0xFFFF);
       }},
      {"settile 9, 5, 100",
       [] {
         // The custom tile number rises with the tile, counted from the lower bound although the
         // higher was written first: 5 gets 100 and 9 gets 104.
         for (int t = 5; t <= 9; ++t) EXPECT_EQ(ColorIt_tileCustom[t], 100 + t - 5);
         EXPECT_EQ(ColorIt_tileCustom[10], 0xFFFF);
       }},
      {"settile +0, 1", [] { EXPECT_EQ(ColorIt_tileCustom[128], 1); }},
      {"settile 1, 2, 3 extra words",
       [] {
         // The range is tiles 1 to 2 and the third number is the first custom tile; words after a
         // complete statement are ignored.
         EXPECT_EQ(ColorIt_tileCustom[1], 3);
         EXPECT_EQ(ColorIt_tileCustom[2], 4);
       }},
      {"colorit.settile 1, 2", [] { EXPECT_EQ(ColorIt_tileCustom[1], 2); }},
      {"ColorIt.SetTile 1, 2", [] { EXPECT_EQ(ColorIt_tileCustom[1], 2); }},
      {"addtilerule 5, 300", [] { EXPECT_EQ(ColorIt_tilePalette[5], 44); }},
      {"addtilerule 7, 3, 2",
       [] {
         // The two-argument form above keeps the low eight bits of the palette number, so 300 is
         // stored as 300 - 256 = 44. The three-argument form refuses 256, as the faulty cases
         // show.
         for (int t = 3; t <= 7; ++t) EXPECT_EQ(ColorIt_tilePalette[t], 2);
         EXPECT_EQ(ColorIt_tilePalette[2], 0);
         EXPECT_EQ(ColorIt_tilePalette[8], 0);
       }},
      {"setpalette 2, 0xFFFFFF, 0xFF, 0xFF00, 0xFF0000",
       [] {
         // Palette 2 begins at entry 2 * 4 = 8. Colours are written 0xBBGGRR and stored with five
         // bits each: red from bit 11, green from bit 6, blue from bit 0. Bit 5 stays clear, so
         // white is 0xFFDF and not 0xFFFF.
         EXPECT_EQ(ColorIt_palette[8], 0xFFDF);
         EXPECT_EQ(ColorIt_palette[9], 0xF800);
         EXPECT_EQ(ColorIt_palette[10], 0x07C0);
         EXPECT_EQ(ColorIt_palette[11], 0x001F);
       }},
      {"setpalette 2, RGB(300, 0, 0), rgb(0, 255, 0), 0, 0",
       [] {
         // A component over 255 loses its upper bits: 300 becomes 44, and 44 >> 3 = 5 lands in the
         // red field.
         EXPECT_EQ(ColorIt_palette[8], (44 >> 3) << 11);
         EXPECT_EQ(ColorIt_palette[9], 0x07C0);
       }},
      {"settilesetdata 3, L \"01230123 3333333322222222 1111111100000000 00000000 11111111 "
       "00000000\"",
       [] {
         // With L the string holds 64 pixel digits, eight to a row, and a row becomes two bytes
         // with the leftmost pixel in the top bit. The first byte has its bit set for digits 0 and
         // 3, the second for 2 and 3. Row 01230123 thus gives 10011001 = 0x99 and 00110011 = 0x33.
         const uint8_t expected[16] = {0x99, 0x33, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00,
                                       0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00};
         EXPECT_EQ(0, std::memcmp(&ColorIt_tileData[3 * 16], expected, 16));
       }},
      {"settilesetdata 511, \"0123456789abcdef\t0123456789abcdef\"",
       [] {
         // Without L, 32 hex digits are the sixteen bytes as they stand, and a tab may separate
         // them. 511 is the last custom tile.
         const uint8_t expected[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                       0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
         EXPECT_EQ(0, std::memcmp(&ColorIt_tileData[511 * 16], expected, 16));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // The framework calls SetUp once for the whole test, so this call removes what the previous
    // case wrote.
    SetUp();
    EXPECT_EQ(runStatement(c.statement), "");
    c.check();
  }
}

// A statement has to be checked to its end before it writes: the tables must stay equal even when
// the fault is in the last argument.
TEST_F(ScriptCommand, FaultyStatementsReportAndChangeNothing) {
  struct Case {
    std::string statement;
    std::string error;
  };
  // One complete tile in hex. A missing digit makes it incomplete; a blank or a capital A as the
  // second half of a pair makes it invalid. Under L the same 32 digits are only half of the 64
  // pixels.
  const std::string zeros(32, '0');
  // Adding 128 to 0xffffff80 in 32 bits wraps to 0, a valid tile, yet "+0xffffff80" has to be
  // refused. In "settile 1, 400" the second number is held to the tile range, though 400 would do
  // as a custom tile. Surplus colours are reported at the comma after the fourth, with the full
  // count. A memory range that leaves its block names the first address outside it: 0x9000-0xC000
  // fails at 0xA000.
  const Case cases[] = {
      {"addtilecrc 384", "At line 2, col 12: invalid tile number (0 <= t < 384)"},
      {"addtilecrc +256", "At line 2, col 13: invalid tile number (0 <= t < 384)"},
      {"addtilecrc 0x80000000", "At line 2, col 12: invalid tile number (0 <= t < 384)"},
      {"addtilecrc +0xffffff80", "At line 2, col 13: invalid tile number (0 <= t < 384)"},
      {"addtilecrc 1,", "At line 2, col 14: number expected, not end of line"},
      {"addtilerule 1, 2, 256", "At line 2, col 19: invalid palette number (0 <= p < 256)"},
      {"addtilerule 1", "At line 2, col 14: comma expected, not end of line"},
      {"settile 1, 2, 512", "At line 2, col 15: invalid custom tile number (0 <= ct < 512)"},
      {"settile 1", "At line 2, col 10: comma expected, not end of line"},
      {"settile 1, 400", "At line 2, col 12: invalid tile number (0 <= t < 384)"},
      {"setpalette 2, hsv(1, 2, 3), 0, 0, 0", "At line 2, col 15: only RGB can be used here"},
      {"setpalette 256, 0, 0, 0, 0", "At line 2, col 12: invalid palette number (0 <= p < 256)"},
      {"setpalette 2, rgb(1, 2), 0, 0, 0", "At line 2, col 23: comma expected, not ')'"},
      {"setpalette 2, 0, 0, 0", "At line 2, col 22: setpalette takes four colours, not 3"},
      {"setpalette 2", "At line 2, col 13: setpalette takes four colours, not 0"},
      {"setpalette 2, 0, 0, 0, 0, 0, 1", "At line 2, col 25: setpalette takes four colours, not 6"},
      {"setpalette 2, 0, 0, 0 0", "At line 2, col 23: comma expected, not number"},
      {"setpalette 2, 0x1000000, 0, 0, 0",
       "At line 2, col 15: colour 0x1000000 is over 0xFFFFFF (a colour is 0xBBGGRR or rgb(r, g, "
       "b))"},
      {"setpalette 2, 0, 0, 0, 0xFFFFFFFF",
       "At line 2, col 24: colour 0xFFFFFFFF is over 0xFFFFFF (a colour is 0xBBGGRR or rgb(r, g, "
       "b))"},
      {"setpalette 2, 0, 0, 0, +", "At line 2, col 24: number expected, not '+'"},
      {"settilesetdata 0, \"" + zeros.substr(1) + "\"",
       "At line 2, col 19: incomplete hex tile data"},
      {"settilesetdata 0, \"" + zeros.substr(1) + " \"", "At line 2, col 19: invalid in tile data"},
      {"settilesetdata 0, \"" + zeros.substr(1) + "A\"", "At line 2, col 19: invalid in tile data"},
      {"settilesetdata 0, L \"" + zeros + "\"", "At line 2, col 21: incomplete hex tile data"},
      {"settilesetdata 0, L \"" + zeros + "4" + zeros + "\"",
       "At line 2, col 21: invalid in tile data"},
      {"settilesetdata 600, \"" + zeros + "\"",
       "At line 2, col 16: invalid custom tile number (0 <= ct < 512)"},
      {"settilesetdata 0, X \"" + zeros + "\"", "At line 2, col 19: only L can be used here"},
      {"settilesetdata 0 \"" + zeros + "\"", "At line 2, col 18: comma expected, not string"},
      {"autoshowvramcrc = yes", "At line 2, col 19: only true or false can be used here"},
      {"autoshowvramcrc true", "At line 2, col 17: '=' expected, not identifier"},
      {"msgbox", "At line 2, col 7: string expected, not end of line"},
      {"matchonvblank = yes", "At line 2, col 17: only true or false can be used here"},
      {"matchonvblank true", "At line 2, col 15: '=' expected, not identifier"},
      {"matchonvblank =", "At line 2, col 16: number expected, not end of line"},
      {"addmemcrc 0x10000", "At line 2, col 11: invalid address (0 <= a <= 0xFFFF)"},
      {"addmemcrc 0x7FFF",
       "At line 2, col 11: address 0x7FFF is in cartridge ROM, which addmemcrc cannot hash "
       "(0x8000-0x9FFF, 0xC000-0xFE9F, 0xFF00-0xFFFF)"},
      {"addmemcrc 0xC000, 0xA000",
       "At line 2, col 19: address 0xA000 is in cartridge RAM, which addmemcrc cannot hash "
       "(0x8000-0x9FFF, 0xC000-0xFE9F, 0xFF00-0xFFFF)"},
      {"addmemcrc 0xFF42, 0xFF40", "At line 2, col 19: reversed address range (start <= end)"},
      {"addmemcrc 0x9000, 0xC000",
       "At line 2, col 19: range 0x9000-0xC000 crosses 0xA000, in cartridge RAM, which addmemcrc "
       "cannot hash"},
      {"addmemcrc 0xFE00, 0xFF00",
       "At line 2, col 19: range 0xFE00-0xFF00 crosses 0xFEA0, in the unusable area after the "
       "sprite table, which addmemcrc cannot hash"},
      {"addmemcrc 0xFF42,", "At line 2, col 18: number expected, not end of line"},
      {"addmapcrc 32, 0, 0, 0", "At line 2, col 11: invalid map column (0 <= x < 32)"},
      {"addmapcrc 0, 0, 0x80000000, 0", "At line 2, col 17: invalid map column (0 <= x < 32)"},
      {"addmapcrc 0, 32, 0, 0", "At line 2, col 14: invalid map row (0 <= y < 32)"},
      {"addmapcrc 0, 0, 31, 40", "At line 2, col 21: invalid map row (0 <= y < 32)"},
      {"addmapcrc 5, 0, 4, 0", "At line 2, col 17: reversed map rectangle (x0 <= x1, y0 <= y1)"},
      {"addmapcrc 0, 9, 0, 8", "At line 2, col 20: reversed map rectangle (x0 <= x1, y0 <= y1)"},
      {"addmapcrc 0, 0, 1", "At line 2, col 18: comma expected, not end of line"},
      {"addmapcrc 0 0 1 1", "At line 2, col 13: comma expected, not number"},
      {"addmapcrc +1, 0, 1, 1", "At line 2, col 11: number expected, not '+'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    SetUp();
    // Taken after SetUp and before the run, so that only the statement can make the later copy
    // differ.
    const Tables before;
    // Exact equality also rules out a second message. An error line ends with a line feed, unlike
    // msgbox text.
    EXPECT_EQ(runStatement(c.statement), c.error + "\n");
    EXPECT_TRUE(Tables() == before);
  }
}

TEST_F(ScriptCommand, AutoShowVramCrcAcceptsItsForms) {
  for (const char* statement :
       {"autoshowvramcrc = true", "autoshowvramcrc = FALSE", "autoshowvramcrc = 7",
        "matchonvblank = true", "MatchOnVblank = FALSE", "colorit.matchonvblank = 7"}) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(runStatement(statement), "");
  }
}

// Cells are kept one bit per column in a word per map row.
TEST_F(ScriptCommand, AddMapCrcSelectsTheRectangleOfCells) {
  struct Case {
    const char* statements;
    std::vector<uint32_t> rows;  // rows 0 up to the last one selected
  };
  // Column x is bit x: columns 2 to 4 give 4 + 8 + 16 = 0x1C, here in rows 1 and 2. In the last
  // case row 0 gets 0x6 and then 0xC, together 0xE, so a later rectangle adds to an earlier one.
  const Case cases[] = {
      {"addmapcrc 0, 0, 0, 0", {0x1}},
      {"addmapcrc 2, 1, 4, 2", {0, 0x1C, 0x1C}},
      {"addmapcrc 0x1F, 0, 31, 0", {0x80000000}},
      {"addmapcrc 0, 0, 31, 1", {0xFFFFFFFF, 0xFFFFFFFF}},
      {"addmapcrc 1, 0, 2, 0\naddmapcrc 2, 0, 3, 1", {0xE, 0xC}},  // overlapping: one union
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    SetUp();
    EXPECT_EQ(runStatement(c.statements), "");
    std::vector<uint32_t> expected = c.rows;
    // The zero rows let the whole table be compared, so a bit set below the rectangle fails the
    // case.
    expected.resize(ColorIt_mapSize, 0);
    EXPECT_EQ(std::vector<uint32_t>(std::begin(ColorIt_mapIncluded), std::end(ColorIt_mapIncluded)),
              expected);
  }
}

TEST_F(ScriptCommand, MessagesRunOnWithoutLineEnds) {
  EXPECT_EQ(runStatement("msgbox \"one \"\nmsgbox \"two\""), "one two");
  // The text of an unterminated string is still shown, after the scanner's message.
  EXPECT_EQ(runStatement("msgbox \"abc"), "At line 2, col 12: unterminated string\nabc");
}

// The example script: hashed tiles, shared palette and custom tiles in the init run, one
// section chosen by CRC, and the default section for every other tile set.
const char example_script[] = R"(    init:
        addtilecrc 0, 127          # hash tiles 0-127 at every LCD switch-on
        setpalette 1, rgb(255, 255, 255), rgb(160, 160, 255), 0x804040, 0
        settilesetdata 0, "00000000000000000000000000000000"
        settilesetdata 1, L "0000000011111111222222223333333300000000111111112222222233333333"
        end

    [1a2b3c4d]:
        addtilerule 0, 127, 1      # tiles 0-127 use palette 1
        settile +0, 1              # tile 128 is drawn as custom tile 1
        call common
        end

    [default]:
        call common
        end

    common:
        msgbox "no section for this screen"
        end
)";

// Both CRC runs print the same message because the matched section also calls common; the tables
// tell which section ran.
TEST_F(ScriptCommand, ExampleScriptColoursTheMatchedSection) {
  writeScript(example_script);
  int enabled = 0;
  EXPECT_EQ(captureErrors([&] { enabled = ColorIt_init(romPath().c_str(), nullptr); }), "");
  EXPECT_EQ(enabled, 1);
  std::vector<int> hashed;
  for (int t = 0; t < 128; ++t) hashed.push_back(t);
  EXPECT_EQ(includedTiles(), hashed);
  EXPECT_EQ(ColorIt_palette[4], 0xFFDF);
  // 160 >> 3 = 20, so rgb(160, 160, 255) is 20 << 11 | 20 << 6 | 31 = 0xA51F. The next entry,
  // 0x804040, has blue 0x80 and gives 0x4000 + 0x200 + 0x10.
  EXPECT_EQ(ColorIt_palette[5], 0xA51F);
  EXPECT_EQ(ColorIt_palette[6], 0x4210);
  EXPECT_EQ(ColorIt_palette[7], 0x0000);
  const uint8_t custom1[16] = {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                               0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(&ColorIt_tileData[16], custom1, 16));

  EXPECT_EQ(captureErrors([] { ColorIt_execCrc(0x1A2B3C4D); }), "no section for this screen");
  EXPECT_EQ(ColorIt_tilePalette[0], 1);
  EXPECT_EQ(ColorIt_tilePalette[127], 1);
  EXPECT_EQ(ColorIt_tilePalette[128], 0);
  EXPECT_EQ(ColorIt_tileCustom[128], 1);
  EXPECT_EQ(ColorIt_tileCustom[127], 0xFFFF);

  // Tile rules and custom tiles of the previous section are cleared before another runs, so a
  // section has to set all those it needs.
  EXPECT_EQ(captureErrors([] { ColorIt_execCrc(0x12345678); }), "no section for this screen");
  EXPECT_EQ(ColorIt_tilePalette[0], 0);
  EXPECT_EQ(ColorIt_tileCustom[128], 0xFFFF);
  EXPECT_EQ(ColorIt_palette[4], 0xFFDF);  // palettes outlive section runs
}

TEST_F(ScriptCommand, SectionIsChosenByCrcInEitherCaseThenDefault) {
  writeScript(
      "init:\nend\n[1234ABCD]:\naddtilerule 1, 1, 3\nend\n[default]:\naddtilerule 2, 2, 4\n");
  captureErrors([&] { ColorIt_init(romPath().c_str(), nullptr); });
  captureErrors([] { EXPECT_EQ(ColorIt_execCrc(0x1234ABCD), 1); });
  EXPECT_EQ(ColorIt_tilePalette[1], 3);
  // The end before [default] keeps the run from going on into it; without it tile 2 would have
  // palette 4 here.
  EXPECT_EQ(ColorIt_tilePalette[2], 0);
  captureErrors([] { EXPECT_EQ(ColorIt_execCrc(0x00000001), 1); });
  EXPECT_EQ(ColorIt_tilePalette[1], 0);
  EXPECT_EQ(ColorIt_tilePalette[2], 4);

  writeScript("init:\naddtilerule 1, 1, 3\n");
  captureErrors([&] { ColorIt_init(romPath().c_str(), nullptr); });
  EXPECT_EQ(ColorIt_tilePalette[1], 3);
  // With neither a matching section nor [default] the result is 0, and the tile rules are reset
  // all the same, including the one made by init.
  captureErrors([] { EXPECT_EQ(ColorIt_execCrc(0x1234ABCD), 0); });
  EXPECT_EQ(ColorIt_tilePalette[1], 0);  // only the defaults apply
}

TEST_F(ScriptCommand, InitRunThatStoppedAtAnErrorStillEnablesColouring) {
  writeScript("init:\naddtilerule 1, 1, 3\nbogus\naddtilerule 2, 2, 3\n");
  int enabled = 0;
  // The result 1 tells that the init label was found, not that the run got to its end. The rule
  // before the bad line stays in force.
  EXPECT_EQ(captureErrors([&] { enabled = ColorIt_init(romPath().c_str(), nullptr); }),
            "At line 3, col 1: unknown instruction 'bogus'\n");
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(ColorIt_tilePalette[1], 3);
  EXPECT_EQ(ColorIt_tilePalette[2], 0);

  writeScript("start:\n");
  captureErrors([&] { enabled = ColorIt_init(romPath().c_str(), nullptr); });
  EXPECT_EQ(enabled, 0);
}

}  // namespace
