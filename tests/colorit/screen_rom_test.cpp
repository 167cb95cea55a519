// Runs the two-screen test programs with colour scripts and checks which sections the
// tile-set match looks up: once per LCD switch-on as before, and, with the script's opt-in
// commands, at V-blank and by background-map cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "colorit/colorit.hpp"
#include "colorit/script.hpp"
#include "core/emu.hpp"
#include "core/mem.hpp"
#include "mbc/mbc.hpp"
#include "save/save.hpp"
#include "support/console.hpp"
#include "support/files.hpp"

namespace {

const std::string roms = std::string(MARVELO_BINARY_DIR) + "/roms/";
const std::string tile_data_rom = roms + "screens_by_tile_data.gb";  // screens differ in tile 1
const std::string map_rom = roms + "screens_by_map.gb";  // screens differ in map row 8 only

constexpr int frames = 100;         // the programs switch screens every 32 frames
constexpr int screen_a_frame = 20;  // set up, LCD on, first screen shown

struct screen_case {
  const char* name;
  const std::string& rom;
  const char* init;  // the init run's commands
  int distinct_sections;
  int save_state_frame = 0;  // a state saved before this frame is loaded one frame later
  bool first_layout = false;  // the state without the blocks after the mapper block
};

const screen_case cases[] = {
    {"TilesOnlyAtSwitchOn", tile_data_rom, "addtilecrc 0, 383\n", 1},
    {"TilesAtVblankOff", tile_data_rom, "addtilecrc 0, 383\nmatchonvblank = false\n", 1},
    {"TilesAtVblank", tile_data_rom, "addtilecrc 0, 383\nmatchonvblank = true\n", 2},
    {"SharedTilesAtVblank", map_rom, "addtilecrc 0, 383\nmatchonvblank = 1\n", 1},
    {"MapCellsOnlyAtSwitchOn", map_rom, "addtilecrc 0, 383\naddmapcrc 0, 0, 19, 17\n", 1},
    {"MapCellsAtVblank", map_rom,
     "addtilecrc 0, 383\naddmapcrc 0, 0, 19, 17\nmatchonvblank = true\n", 2},
    // A state holds the colouring in force, so its load looks nothing up; one of the first
    // layout has none, and its load matches the video RAM it brings.
    {"MapCellsKeptAtStateLoad", map_rom, "addtilecrc 0, 383\naddmapcrc 0, 0, 19, 17\n", 1, 40},
    {"MapCellsAtFirstLayoutStateLoad", map_rom, "addtilecrc 0, 383\naddmapcrc 0, 0, 19, 17\n",
     2, 40, true},
};

void PrintTo(const screen_case& c, std::ostream* os) { *os << c.name; }

// The CRC that the script of the case gives the screen on show: every tile, then, when the
// script selects map cells, columns 0-19 of rows 0-17 of the map at 0x9800.
uint32_t screen_crc(bool map_cells) {
  uint32_t crc = crc32(0, mem_vram, 384 * 16);
  if (map_cells)
    for (int y = 0; y < 18; ++y) crc = crc32(crc, &mem_vram[0x1800 + 32 * y], 20);
  return crc;
}

class ScreenRom : public ::testing::TestWithParam<screen_case> {
 protected:
  void TearDown() override {
    ColorIt_closeScript();
    emu_unload();
  }
  test_support::scratch_folder folder_;
};

TEST_P(ScreenRom, LooksUpASectionPerScreenItCanTellApart) {
  const screen_case& c = GetParam();
  if (!test_support::exists(c.rom)) GTEST_SKIP() << c.rom << " was not built";
  const std::string rom = folder_.file("game.gb");
  ASSERT_TRUE(test_support::write_file(rom, test_support::read_file(c.rom)));
  ASSERT_TRUE(test_support::write_file(rom + ".pal.ini",
                                       std::string("init:\n") + c.init + "end\n[default]:\nend\n"));
  test_support::console console;
  ASSERT_EQ(emu_load_cart(rom.c_str()), 1);
  ASSERT_EQ(ColorIt_enabled, 1);
  std::vector<uint8_t> state(save_state_size());
  uint32_t first_screen_crc = 0;
  for (int frame = 0; frame < frames; ++frame) {
    if (c.save_state_frame && frame == c.save_state_frame) {
      ASSERT_GT(save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size())), 0u);
      if (c.first_layout) state.resize(16858 + mbc_ram_size);
    }
    if (c.save_state_frame && frame == c.save_state_frame + 1) {
      ASSERT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 1);
    }
    if (frame == screen_a_frame)
      first_screen_crc = screen_crc(std::string(c.init).find("addmapcrc") != std::string::npos);
    emu_do_frame(1);
  }
  // Only what this cartridge's script looked up, from its init run on.
  std::string output = console.output();
  output.erase(0, output.find("The file name should be"));

  // Section labels are "[" and eight hexadecimal digits; "[default]" is not one of them.
  std::vector<std::string> looked_up;
  const std::string label_start = "label=\"[";
  for (size_t at = output.find(label_start); at != std::string::npos;
       at = output.find(label_start, at + 1)) {
    const std::string label = output.substr(at + label_start.size(), 10);
    if (label.size() == 10 && label.substr(8) == "]\"" &&
        label.find_first_not_of("0123456789abcdef") == 8)
      looked_up.push_back(label.substr(0, 8));
  }
  ASSERT_FALSE(looked_up.empty()) << output;
  char first[16];
  std::snprintf(first, sizeof first, "%08x", first_screen_crc);
  EXPECT_EQ(looked_up.front(), first) << "the switch-on match hashes what it always did";
  for (size_t i = 1; i < looked_up.size(); ++i)
    EXPECT_NE(looked_up[i], looked_up[i - 1]) << "a section runs only for a changed CRC";
  EXPECT_EQ(std::set<std::string>(looked_up.begin(), looked_up.end()).size(),
            static_cast<size_t>(c.distinct_sections))
      << output;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScreenRom, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
