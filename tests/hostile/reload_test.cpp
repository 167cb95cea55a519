// A second emu_load_cart in one process (as the ROM fuzzer does for every input) must leave
// nothing of the first cartridge behind: not its colours, sound, banks or RAM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "colorit/colorit.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "dbg/dbg.hpp"
#include "lcd/lcd.hpp"
#include "sound/sound.hpp"
#include "support/shared.hpp"

namespace fs = std::filesystem;

namespace {

// Samples at 44100 Hz in one frame of 70224 clock cycles, rounded down.
constexpr int samples_per_frame = 738;

uint64_t fnv1a(uint64_t hash, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}

// Picture and sound of the next frames, with Start and A pressed now and then. The first frame
// after a load starts past the drawing of line 0, which keeps whatever the frame buffer held, so
// the pictures are taken from the second frame on.
uint64_t run_and_hash(int frames) {
  static std::array<uint16_t, lcd_width * lcd_height> picture;
  static std::array<int16_t, 2 * samples_per_frame> samples;
  uint64_t hash = 0xcbf29ce484222325ull;
  for (int f = 0; f < frames; ++f) {
    io_key_press(7, f % 40 == 10);
    io_key_press(4, f % 40 == 30);
    emu_do_frame(1);
    samples.fill(0);
    sound_frame_samples(samples.data(), samples_per_frame);
    lcd_copy_to_buffer(picture.data(), lcd_width);
    hash = fnv1a(hash, samples.data(), sizeof samples);
    if (f > 0) hash = fnv1a(hash, picture.data(), sizeof picture);
  }
  return hash;
}

class Reload : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/marvelo-reload.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    sink_ = std::tmpfile();
    dbg_set_streams(sink_, sink_, sink_);
  }
  void TearDown() override {
    dbg_set_streams(nullptr, nullptr, nullptr);
    std::fclose(sink_);
    fs::remove_all(dir_);
  }
  std::string copy(const std::string& shared_rom, const std::string& name) {
    const std::string path = dir_ + "/" + name;
    fs::copy_file(std::string(MARVELO_SHARED_DIR) + "/" + shared_rom, path);
    return path;
  }
  std::string dir_;
  FILE* sink_ = nullptr;
};

TEST_F(Reload, SecondLoadRunsAsIfTheFirstCartridgeNeverRan) {
  MARVELO_NEED_SHARED(MARVELO_SHARED_DIR "/games/2048-wyattferguson/2048.gb");
  MARVELO_NEED_SHARED(MARVELO_SHARED_DIR "/games/gbt-player-demos/effects_test.gb");
  const std::string quiet = copy("games/2048-wyattferguson/2048.gb", "quiet.gb");
  const std::string loud = copy("games/gbt-player-demos/effects_test.gb", "loud.gb");
  // The first cartridge brings colours, custom tiles and a tile set of its own.
  std::ofstream(loud + ".pal.ini") << "init:\n"
                                      "addtilecrc 0, 383\n"
                                      "setpalette 0, 0xFF0000, 0x00FF00, 0x0000FF, 0\n"
                                      "setpalette 7, 0x123456, 0x654321, 0xABCDEF, 0xFFFFFF\n"
                                      "addtilerule 0, 383, 7\n"
                                      "settilesetdata 3, \"0123456789abcdef0123456789abcdef\"\n"
                                      "settile 0, 383, 3\n"
                                      "end\n";

  ASSERT_EQ(emu_load_cart(quiet.c_str()), 1);
  const uint64_t first = run_and_hash(240);

  ASSERT_EQ(emu_load_cart(loud.c_str()), 1);
  ASSERT_EQ(ColorIt_enabled, 1);
  const uint64_t loud_run = run_and_hash(240);
  EXPECT_NE(loud_run, first);

  ASSERT_EQ(emu_load_cart(quiet.c_str()), 1);
  EXPECT_EQ(ColorIt_enabled, 0);
  EXPECT_EQ(run_and_hash(240), first);
}

// The power-on writes of a second load must not run the first cartridge's script: its console
// output holds only lines of its own.
TEST_F(Reload, SecondLoadPrintsNothingOfTheFirstScript) {
  std::vector<char> image(32768, 0);  // NOPs, no mapper
  for (const char* name : {"/first.gb", "/second.gb"})
    std::ofstream(dir_ + name, std::ios::binary).write(image.data(), 32768);
  std::ofstream(dir_ + "/first.gb.pal.ini") << "init:\naddtilecrc 0, 383\nend\n"
                                               "[default]:\nmsgbox \"first default\"\nend\n";
  ASSERT_EQ(emu_load_cart((dir_ + "/first.gb").c_str()), 1);
  ASSERT_EQ(ColorIt_enabled, 1);
  std::fflush(sink_);
  const long start = std::ftell(sink_);
  ASSERT_EQ(emu_load_cart((dir_ + "/second.gb").c_str()), 1);
  std::fflush(sink_);
  std::fseek(sink_, start, SEEK_SET);
  std::string output;
  for (int c; (c = std::fgetc(sink_)) != EOF;) output += static_cast<char>(c);
  EXPECT_EQ(output, "Info: No mapper\nThe file name should be \"" + dir_ +
                        "/second.gb.pal.ini\".\nFilename: \"" + dir_ +
                        "/second.gb.pal.ini\", label=\"init\".\n");
  EXPECT_EQ(ColorIt_enabled, 0);
}

}  // namespace
