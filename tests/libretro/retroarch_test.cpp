// End to end through Debian's RetroArch: the core runs headless under Xvfb and RetroArch's own
// screenshot of the core's frame is compared with marvelo-headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frontend_fixture.hpp"

namespace libretro_test {
namespace {

bool installed(const char* program) {
  return run_command(std::string("command -v ") + program + " >/dev/null 2>&1") == 0;
}

// A sanitized core needs the sanitizer runtime loaded before RetroArch's own libraries; RetroArch's
// leaks are not the core's.
std::string sanitizer_environment() {
#ifdef MARVELO_SANITIZED_CORE
  return "LD_PRELOAD='" MARVELO_ASAN_RUNTIME "' ASAN_OPTIONS=detect_leaks=0 ";
#else
  return "";
#endif
}

// The core RetroArch runs: the build's, or with MARVELO_RETROARCH_CORE=NAME set (as after
// installing the package) the core of that name from RetroArch's own core and core-info folders,
// those its system configuration names.
const char* installed_core_name() {
  const char* name = std::getenv("MARVELO_RETROARCH_CORE");
  return name && *name ? name : nullptr;
}

std::string system_folder_lines() {
  std::ifstream in("/etc/retroarch.cfg");
  std::string lines;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("libretro_directory =", 0) == 0 || line.rfind("libretro_info_path =", 0) == 0)
      lines += line + "\n";
  return lines;
}

class RetroArchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("retroarch"))
      GTEST_SKIP() << "retroarch is not installed (apt-get install retroarch)";
    ASSERT_TRUE(installed("dbus-run-session")) << "dbus-run-session is missing (package dbus)";
    ASSERT_TRUE(installed("xvfb-run")) << "xvfb-run is missing (package xvfb)";
    ASSERT_FALSE(folder.path().empty());
  }

  // Runs the ROM for the given frames and returns RetroArch's screenshot as 8-bit RGB.
  // Lines given in extra are added to RetroArch's configuration.
  std::vector<uint8_t> screenshot(const std::filesystem::path& rom, long frames,
                                  const std::string& extra = "") {
    const std::filesystem::path& dir = folder.path();
    for (const char* sub : {"save", "state", "shot", "cache"})
      std::filesystem::create_directories(dir / sub);
    const std::filesystem::path config = dir / "retroarch.cfg";
    std::ofstream(config) << "audio_driver = \"null\"\n"
                          << "video_driver = \"sdl2\"\n"
                          << "menu_driver = \"null\"\n"
                          << "video_gpu_screenshot = \"false\"\n"
                          << "config_save_on_exit = \"false\"\n"
                          << "history_list_enable = \"false\"\n"
                          << "savefile_directory = \"" << (dir / "save").string() << "\"\n"
                          << "savestate_directory = \"" << (dir / "state").string() << "\"\n"
                          << "screenshot_directory = \"" << (dir / "shot").string() << "\"\n"
                          << "cache_directory = \"" << (dir / "cache").string() << "\"\n"
                          << (installed_core_name() ? system_folder_lines() : "") << extra;
    const std::filesystem::path png = dir / "retroarch.png";
    std::filesystem::remove(png);
    const std::filesystem::path log = dir / "retroarch.log";
    const std::string command =
        sanitizer_environment() + "dbus-run-session -- xvfb-run -a -s '-screen 0 640x480x24' " +
        "retroarch --verbose -c " + quoted(config) + " -L " +
        quoted(installed_core_name() ? installed_core_name() : MARVELO_LIBRETRO_CORE) + " " +
        quoted(rom) + " --max-frames=" + std::to_string(frames) +
        " --max-frames-ss --max-frames-ss-path=" + quoted(png) + " >" + quoted(log) + " 2>&1";
    EXPECT_EQ(run_command(command), 0) << command;
    const std::vector<uint8_t> text = read_bytes(log);
    log_text.assign(text.begin(), text.end());
    if (installed_core_name()) {
      EXPECT_NE(log_text.find("matches core file"), std::string::npos)
          << "RetroArch did not find the installed core by name\n"
          << log_text;
    }
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    EXPECT_EQ(png_read_rgb8(png.c_str(), &rgb, &width, &height), 1) << log_text;
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 144);
    return rgb;
  }

  temp_folder folder;
  std::string log_text;
};

// --max-frames=N calls retro_run N times and the screenshot shows the N-th frame, the same count
// as marvelo-headless --frames N. Found with the demo, whose sprites move every frame: at N the
// pictures are equal, at N - 1 and N + 1 hundreds of pixels differ (checked below).
TEST_F(RetroArchRun, RetroArch_InstrTimingScreenshotEqualsHeadless) {
  MARVELO_NEED_SHARED(instr_timing_rom);
  constexpr long frames = 300;
  const std::filesystem::path rom = folder.copy_in(instr_timing_rom);
  const std::vector<uint8_t> shot = screenshot(rom, frames);
  EXPECT_EQ(differing_pixels(shot, headless_picture(rom, frames)), 0u) << log_text;
}

TEST_F(RetroArchRun, RetroArch_DemoShowsTheColoursOfTheScriptBesideTheRom) {
  struct demo_case {
    const char* screen;
    long frames;
  };
  const std::vector<demo_case> cases = {{"meadow", 120}, {"space", 420}};
  const std::filesystem::path rom = copy_demo(folder);
  temp_folder plain;  // the ROM without its script
  const std::filesystem::path plain_rom = plain.copy_in(demo_rom);
  for (const demo_case& c : cases) {
    SCOPED_TRACE(c.screen);
    const std::vector<uint8_t> shot = screenshot(rom, c.frames);
    EXPECT_EQ(differing_pixels(shot, headless_picture(rom, c.frames)), 0u) << log_text;
    EXPECT_GT(differing_pixels(shot, headless_picture(rom, c.frames - 1)), 100u);
    EXPECT_GT(differing_pixels(shot, headless_picture(rom, c.frames + 1)), 100u);
    // Without the script every pixel takes one of the four default colours.
    EXPECT_GT(differing_pixels(shot, headless_picture(plain_rom, c.frames)), 5000u);
    // The core's console lines reach RetroArch's log.
    EXPECT_NE(log_text.find("Filename: \"" + rom.string() + ".pal.ini\", label=\"init\"."),
              std::string::npos)
        << log_text;
  }
}

TEST_F(RetroArchRun, RetroArch_KeepsBatteryRamInItsOwnSaveFile) {
  const std::filesystem::path rom = folder.copy_in(binary_dir / "roms/sram_writer_battery.gb");
  screenshot(rom, 60);
  const std::vector<uint8_t> srm = read_bytes(folder.path() / "save/sram_writer_battery.srm");
  ASSERT_EQ(srm.size(), 8192u) << log_text;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(srm[i], i ^ 0x5A) << "byte " << i;
  EXPECT_EQ(srm[0x1FFF], 0xC3);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "sram_writer_battery.sav"));
}

// A zipped game: RetroArch reads the ROM out of the archive, and the script packed beside it in
// the archive colours it as it colours the game with the script beside the ROM.
TEST_F(RetroArchRun, RetroArch_ZippedRomShowsTheColoursOfTheScriptInTheArchive) {
  const std::filesystem::path game = shared_dir / "games/2048-wyattferguson/2048.gb";
  MARVELO_NEED_SHARED(game);
#if !MARVELO_READS_ARCHIVES
  GTEST_SKIP() << "the core is built without libzip, so it reads no script inside an archive";
#endif
  const std::filesystem::path script =
      std::filesystem::path(MARVELO_SOURCE_DIR) / "bench/scripts/2048.gb.pal.ini";
  temp_folder staging;
  staging.copy_in(game);
  staging.copy_in(script);
  const std::filesystem::path archive = folder.path() / "2048.zip";
  const std::string zip = "cd " + quoted(staging.path()) + " && " + quoted(MARVELO_CMAKE_COMMAND) +
                          " -E tar cf " + quoted(archive) + " --format=zip 2048.gb 2048.gb.pal.ini";
  ASSERT_EQ(run_command(zip), 0) << zip;
  constexpr long frames = 300;
  const std::vector<uint8_t> shot = screenshot(archive, frames);
  const std::filesystem::path scripted_rom = staging.path() / "2048.gb";
  EXPECT_EQ(differing_pixels(shot, headless_picture(scripted_rom, frames)), 0u) << log_text;
  temp_folder plain;
  EXPECT_GT(differing_pixels(shot, headless_picture(plain.copy_in(game), frames)), 1000u);
  EXPECT_NE(log_text.find("colour script inside the archive"), std::string::npos) << log_text;
}

// With the core's information file (savestate_features "deterministic") RetroArch enables
// rewind, which saves a state every frame, and one frame of run-ahead, which runs each frame,
// saves, runs the next one to show it and loads the state back. Rewind leaves the picture as
// it is; run-ahead shows the frame after, exactly as marvelo-headless draws it.
TEST_F(RetroArchRun, RetroArch_RewindAndRunAheadLeaveThePictureAsTheCoreDrawsIt) {
  std::string with_info = "rewind_enable = \"true\"\nrewind_granularity = \"1\"\n";
  if (!installed_core_name()) {
    // RetroArch takes a core's information only for cores in its core folder.
    const std::filesystem::path core = MARVELO_LIBRETRO_CORE;
    const std::filesystem::path info = core.parent_path() / "marvelo_libretro.info";
    ASSERT_TRUE(std::filesystem::exists(info)) << info;
    const std::filesystem::path info_dir = folder.path() / "info";
    std::filesystem::create_directories(info_dir);
    std::filesystem::copy_file(info, info_dir / info.filename());
    with_info += "libretro_directory = \"" + core.parent_path().string() +
                 "\"\nlibretro_info_path = \"" + info_dir.string() + "\"\n";
  }
  const std::filesystem::path rom = copy_demo(folder);
  constexpr long frames = 300;

  const std::vector<uint8_t> rewinding = screenshot(rom, frames, with_info);
  EXPECT_NE(log_text.find("Initializing rewind buffer"), std::string::npos) << log_text;
  EXPECT_EQ(log_text.find("Rewind unavailable"), std::string::npos) << log_text;
  EXPECT_EQ(differing_pixels(rewinding, headless_picture(rom, frames)), 0u);

  const std::vector<uint8_t> ahead = screenshot(
      rom, frames,
      with_info + "run_ahead_enabled = \"true\"\nrun_ahead_frames = \"1\"\n"
                  "run_ahead_secondary_instance = \"false\"\nrun_ahead_hide_warnings = \"false\"\n");
  EXPECT_NE(log_text.find("Initializing rewind buffer"), std::string::npos) << log_text;
  EXPECT_EQ(log_text.find("Run-Ahead unavailable"), std::string::npos) << log_text;
  EXPECT_EQ(differing_pixels(ahead, headless_picture(rom, frames + 1)), 0u)
      << "the frame run ahead, as the core draws it without states";
  EXPECT_GT(differing_pixels(ahead, headless_picture(rom, frames)), 100u)
      << "run-ahead did not run";
}

}  // namespace
}  // namespace libretro_test
