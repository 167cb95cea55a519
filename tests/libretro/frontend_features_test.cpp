// What the core declares to a frontend beyond the game itself: its options, its memory map, and
// the colour script of a ROM the frontend read out of a zip archive.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "frontend_fixture.hpp"

namespace libretro_test {
namespace {

class LibretroFeatures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { open_core(&api); }

  void SetUp() override {
    ASSERT_NE(api.handle, nullptr);
    ASSERT_FALSE(folder.path().empty());
    record = frontend_record{};
    connect();
  }

  void TearDown() override {
    if (api.handle) api.deinit();
  }

  // The frontend's start: options are declared as the environment is handed over.
  void connect() {
    api.set_environment(environment);
    api.set_video_refresh(video_refresh);
    api.set_audio_sample(audio_sample);
    api.set_audio_sample_batch(audio_batch);
    api.set_input_poll(input_poll);
    api.set_input_state(input_state);
    api.init();
  }

  bool load(const std::filesystem::path& rom) {
    const std::string path = rom.string();
    const retro_game_info game{path.c_str(), nullptr, 0, nullptr};
    return api.load_game(&game);
  }

  void run(int frames) {
    for (int i = 0; i < frames; ++i) api.run();
  }

  inline static core_api api;
  temp_folder folder;
};

TEST_F(LibretroFeatures, Libretro_OptionsAreDeclaredInTheNewestFormTheFrontendTakes) {
  struct version_case {
    int version;
    unsigned command;
  };
  const std::vector<version_case> cases = {{2, retro_env_set_core_options_v2},
                                           {3, retro_env_set_core_options_v2},
                                           {1, retro_env_set_core_options},
                                           {0, retro_env_set_variables},
                                           {-1, retro_env_set_variables}};
  for (const version_case& c : cases) {
    SCOPED_TRACE(c.version);
    api.deinit();
    record = frontend_record{};
    record.options_version = c.version;
    connect();
    EXPECT_EQ(record.options_command, c.command);
    EXPECT_EQ(record.option_defaults["marvelo_colour_script"], "enabled");
    EXPECT_EQ(record.option_defaults["marvelo_palette"], "standard");
    EXPECT_EQ(record.option_defaults.size(), 2u);
    if (c.command == retro_env_set_core_options_v2) {
      EXPECT_EQ(record.option_categories, std::vector<std::string>{"colour"});
    }
  }
}

TEST_F(LibretroFeatures, Libretro_ColourScriptOptionSwitchesTheScriptOffAndOnWhileTheGameRuns) {
  const std::filesystem::path rom = copy_demo(folder);
  temp_folder plain;
  const std::filesystem::path plain_rom = plain.copy_in(demo_rom);
  record.option_values["marvelo_colour_script"] = "disabled";
  ASSERT_TRUE(load(rom));
  run(120);
  EXPECT_EQ(differing_pixels(widen(record.frame), headless_picture(plain_rom, 120)), 0u);
  // Switched on: the script matches the screen on display at once.
  record.option_values["marvelo_colour_script"] = "enabled";
  record.options_updated = true;
  run(1);
  EXPECT_EQ(differing_pixels(widen(record.frame), headless_picture(rom, 121)), 0u);
  EXPECT_GT(differing_pixels(widen(record.frame), headless_picture(plain_rom, 121)), 5000u);
  // And off again: the default colours from the next frame.
  record.option_values["marvelo_colour_script"] = "disabled";
  record.options_updated = true;
  run(1);
  EXPECT_EQ(differing_pixels(widen(record.frame), headless_picture(plain_rom, 122)), 0u);
}

// The four colours of each palette choice as RGB565, lightest first.
std::set<uint16_t> colours_of(const std::vector<uint16_t>& frame) {
  return std::set<uint16_t>(frame.begin(), frame.end());
}

TEST_F(LibretroFeatures, Libretro_DefaultPaletteColoursAGameWithoutScriptOnly) {
  MARVELO_NEED_SHARED(instr_timing_rom);
  const std::filesystem::path rom = folder.copy_in(instr_timing_rom);
  ASSERT_TRUE(load(rom));
  run(60);
  const std::set<uint16_t> standard = colours_of(record.frame);
  EXPECT_EQ(differing_pixels(widen(record.frame), headless_picture(rom, 60)), 0u);
  api.unload_game();
  // Green: #9BBC0F ... #0F380F, in RGB565 with the renderer's mark bit clear.
  const std::set<uint16_t> green_shades = {0x9DC1, 0x8D41, 0x3306, 0x09C1};
  record.option_values["marvelo_palette"] = "green";
  ASSERT_TRUE(load(rom));
  run(60);
  const std::set<uint16_t> green = colours_of(record.frame);
  EXPECT_FALSE(green.empty());
  for (uint16_t colour : green) EXPECT_TRUE(green_shades.count(colour)) << std::hex << colour;
  for (uint16_t colour : standard) EXPECT_FALSE(green.count(colour)) << std::hex << colour;
  // Changed while running, the palette shows from the next frame.
  record.option_values["marvelo_palette"] = "grey";
  record.options_updated = true;
  run(1);
  const std::set<uint16_t> grey_shades = {0xFFDF, 0xAD55, 0x52AA, 0x0000};
  for (uint16_t colour : colours_of(record.frame))
    EXPECT_TRUE(grey_shades.count(colour)) << std::hex << colour;
  api.unload_game();
  // A game with a script keeps the script's colours.
  const std::filesystem::path demo = copy_demo(folder);
  record.option_values["marvelo_palette"] = "green";
  ASSERT_TRUE(load(demo));
  run(120);
  EXPECT_EQ(differing_pixels(widen(record.frame), headless_picture(demo, 120)), 0u);
}

TEST_F(LibretroFeatures, Libretro_MemoryMapCoversVideoCartridgeWorkAndHighRam) {
  const std::filesystem::path rom = folder.copy_in(binary_dir / "roms/sram_writer_battery.gb");
  ASSERT_TRUE(load(rom));
  run(60);
  struct area {
    size_t start, length;
    uint64_t flag;
    unsigned memory_id;  // the same bytes through retro_get_memory_data, or ~0u
  };
  const std::vector<area> areas = {
      {0x8000, 0x2000, retro_memdesc_video_ram, retro_memory_video_ram},
      {0xA000, 0x2000, retro_memdesc_save_ram, retro_memory_save_ram},
      {0xC000, 0x2000, retro_memdesc_system_ram, retro_memory_system_ram},
      {0xFF80, 0x80, 0, ~0u},
  };
  ASSERT_EQ(record.memory_map.size(), areas.size());
  for (size_t i = 0; i < areas.size(); ++i) {
    const retro_memory_descriptor& d = record.memory_map[i];
    SCOPED_TRACE(d.start);
    EXPECT_EQ(d.start, areas[i].start);
    EXPECT_EQ(d.len, areas[i].length);
    EXPECT_EQ(d.flags, areas[i].flag);
    ASSERT_NE(d.ptr, nullptr);
    if (areas[i].memory_id != ~0u) {
      EXPECT_EQ(static_cast<uint8_t*>(d.ptr) + d.offset, api.get_memory_data(areas[i].memory_id));
    }
  }
  // The game's writes to cartridge RAM are in the mapped bytes.
  const auto* cart_ram = static_cast<const uint8_t*>(record.memory_map[1].ptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(cart_ram[i], i ^ 0x5A) << "byte " << i;
  // High RAM is mapped from the image of 0xFF00-0xFFFF: 0x80 bytes on from it lies LCDC
  // (0xFF40), which shows the display on while the game runs.
  EXPECT_EQ(record.memory_map[3].offset, 0x80u);
  EXPECT_TRUE(static_cast<const uint8_t*>(record.memory_map[3].ptr)[0x40] & 0x80);
}

// The core-info file RetroArch reads says what the core itself answers.
TEST_F(LibretroFeatures, Libretro_CoreInfoFileAgreesWithTheCore) {
  std::ifstream in(binary_dir / "marvelo_libretro.info");
  ASSERT_TRUE(in) << "marvelo_libretro.info is not in the build folder";
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find(" = ");
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    std::string value = line.substr(equals + 3);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    fields[line.substr(0, equals)] = value;
  }
  retro_system_info info{};
  api.get_system_info(&info);
  EXPECT_EQ(fields["corename"], info.library_name);
  EXPECT_EQ(fields["display_version"], info.library_version);
  EXPECT_EQ(fields["supported_extensions"], info.valid_extensions);
  EXPECT_EQ(fields["needs_fullpath"], info.need_fullpath ? "true" : "false");
  EXPECT_EQ(fields["license"], "MIT");
  EXPECT_EQ(fields["core_options"], "true");
  EXPECT_EQ(fields["core_options_version"], "2.0");
  EXPECT_FALSE(record.option_defaults.empty());
  EXPECT_EQ(fields["memory_descriptors"], "true");
  EXPECT_EQ(fields["savestate"], "true");
  EXPECT_FALSE(fields["savestate_features"].empty());
  for (const char* key : {"input_descriptors", "libretro_saves", "notes", "firmware_count",
                          "systemid", "database", "description"})
    EXPECT_TRUE(fields.count(key)) << key;
}

// A zip archive as frontends find it, made by CMake's own archiver (deflated members).
std::filesystem::path make_zip(const temp_folder& folder, const std::string& name,
                               const std::vector<std::filesystem::path>& members) {
  temp_folder staging;
  std::string command = "cd " + quoted(staging.path()) + " && " + quoted(MARVELO_CMAKE_COMMAND) +
                        " -E tar cf " + quoted(folder.path() / name) + " --format=zip";
  for (const auto& member : members) command += " " + quoted(staging.copy_in(member).filename());
  EXPECT_EQ(run_command(command), 0) << command;
  return folder.path() / name;
}

TEST_F(LibretroFeatures, Libretro_ZippedRomFindsItsScriptBesideOrInsideTheArchive) {
  const std::filesystem::path no_init = folder.path() / "no-init" / "demo.gb.pal.ini";
  std::filesystem::create_directories(no_init.parent_path());
  std::ofstream(no_init) << "[default]\n";
  struct zip_case {
    const char* name;
    bool script_inside;
    bool script_beside;
    bool inside_has_no_init;  // the packed script is one without an init label
    bool coloured;
  };
  const std::vector<zip_case> cases = {
      {"inside", true, false, false, MARVELO_READS_ARCHIVES != 0},
      {"beside", false, true, false, true},
      {"beside wins over inside", true, true, true, true},
      {"none", false, false, false, false},
  };
  temp_folder plain;
  const std::filesystem::path plain_rom = plain.copy_in(demo_rom);
  temp_folder scripted;
  scripted.copy_in(demo_script);
  const std::filesystem::path scripted_rom = scripted.copy_in(demo_rom);
  const std::vector<uint8_t> rom_bytes = read_bytes(demo_rom);
  for (const zip_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_folder games;
    std::vector<std::filesystem::path> members = {demo_rom};
    if (c.script_inside) members.push_back(c.inside_has_no_init ? no_init : demo_script);
    const std::filesystem::path archive = make_zip(games, "demo.zip", members);
    if (c.script_beside) games.copy_in(demo_script);
    // The frontend reads the member and describes where it came from.
    temp_folder tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    const std::string path = archive.string() + "#demo.gb";
    const std::string archive_path = archive.string(), dir = games.path().string();
    const retro_game_info_ext ext{
        path.c_str(), archive_path.c_str(), "demo.gb",        dir.c_str(), "demo", "gb",
        nullptr,      rom_bytes.data(),     rom_bytes.size(), true,        false};
    record.game_info_ext = &ext;
    const retro_game_info game{path.c_str(), rom_bytes.data(), rom_bytes.size(), nullptr};
    ASSERT_TRUE(api.load_game(&game));
    record.game_info_ext = nullptr;
    run(120);
    const std::vector<uint8_t> expected =
        headless_picture(c.coloured ? scripted_rom : plain_rom, 120);
    EXPECT_EQ(differing_pixels(widen(record.frame), expected), 0u);
    // The ROM's copy lives as long as the game: reset reads it again.
    api.reset();
    run(120);
    EXPECT_EQ(differing_pixels(widen(record.frame), expected), 0u);
    api.unload_game();
    unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "the ROM's copy is left behind";
  }
}

}  // namespace
}  // namespace libretro_test
