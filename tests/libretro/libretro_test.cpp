// The core as a frontend sees it: loaded with dlopen, driven through the retro_* functions and
// compared with marvelo-headless on the same ROMs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "frontend_fixture.hpp"

namespace libretro_test {
namespace {

// The blocks of a cartridge without RAM up to the mapper block; the identity and the units'
// records follow.
constexpr size_t state_base_without_ram = 16858;
const std::filesystem::path battery_rom = binary_dir / "roms/sram_writer_battery.gb";
const std::filesystem::path sound_rom = binary_dir / "roms/sound_tones.gb";

// Stereo frames after n video frames: 70224 clock cycles per frame at 4194304 per second,
// 44100 samples per second, rounded.
uint64_t expected_audio_frames(uint64_t n) {
  return static_cast<uint64_t>(
      std::llround(static_cast<double>(n) * 70224.0 * 44100.0 / 4194304.0));
}

class LibretroCore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { open_core(&api); }

  void SetUp() override {
    ASSERT_NE(api.handle, nullptr);
    ASSERT_FALSE(folder.path().empty());
    record = frontend_record{};
    api.set_environment(environment);
    api.set_video_refresh(video_refresh);
    api.set_audio_sample(audio_sample);
    api.set_audio_sample_batch(audio_batch);
    api.set_input_poll(input_poll);
    api.set_input_state(input_state);
    api.init();
  }

  void TearDown() override {
    if (api.handle) api.deinit();
  }

  bool load(const std::filesystem::path& rom) {
    const std::string path = rom.string();
    const retro_game_info game{path.c_str(), nullptr, 0, nullptr};
    return api.load_game(&game);
  }

  void run(int frames) {
    for (int i = 0; i < frames; ++i) api.run();
  }

  std::vector<uint8_t> serialize() {
    std::vector<uint8_t> state(api.serialize_size());
    EXPECT_TRUE(api.serialize(state.data(), state.size()));
    return state;
  }

  inline static core_api api;
  temp_folder folder;
};

TEST_F(LibretroCore, Libretro_InfoDescribesTheGameBoyAndTheProject) {
  MARVELO_NEED_SHARED(instr_timing_rom);
  EXPECT_EQ(api.api_version(), 1u);
  retro_system_info info{};
  api.get_system_info(&info);
  EXPECT_STREQ(info.library_name, "marvelo");
  EXPECT_STREQ(info.library_version, MARVELO_PROJECT_VERSION);
  EXPECT_STREQ(info.valid_extensions, "gb|dmg");
  // The frontend reads the ROM, so one inside an archive arrives with the archive's path.
  EXPECT_FALSE(info.need_fullpath);

  ASSERT_TRUE(load(instr_timing_rom));
  EXPECT_EQ(record.pixel_format, retro_pixel_format_rgb565);
  retro_system_av_info av{};
  api.get_system_av_info(&av);
  EXPECT_EQ(av.geometry.base_width, 160u);
  EXPECT_EQ(av.geometry.base_height, 144u);
  EXPECT_EQ(av.geometry.max_width, 160u);
  EXPECT_EQ(av.geometry.max_height, 144u);
  EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 10.0f / 9.0f);
  EXPECT_DOUBLE_EQ(av.timing.fps, 4194304.0 / 70224.0);
  EXPECT_DOUBLE_EQ(av.timing.sample_rate, 44100.0);
}

struct picture_case {
  const char* name;
  std::filesystem::path rom;
  bool with_script;
  std::vector<long> checkpoints;  // frame counts, increasing
};

// One game after another in the same core, so each load also starts from power-on again.
TEST_F(LibretroCore, Libretro_FramesEqualHeadlessPicturesOfTheSameFrameCount) {
  MARVELO_NEED_SHARED(instr_timing_rom);
  const std::vector<picture_case> cases = {
      {"instr_timing", instr_timing_rom, false, {1, 30, 120, 400}},
      {"demo with script", demo_rom, true, {1, 60, 299, 300, 420}},
  };
  for (const picture_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.with_script) folder.copy_in(demo_script);
    const std::filesystem::path rom = folder.copy_in(c.rom);
    ASSERT_TRUE(load(rom));
    record.video_calls = 0;
    long done = 0;
    for (long checkpoint : c.checkpoints) {
      run(static_cast<int>(checkpoint - done));
      done = checkpoint;
      ASSERT_EQ(record.video_calls, static_cast<unsigned>(done));
      EXPECT_EQ(differing_pixels(widen(record.frame), headless_picture(rom, checkpoint)), 0u)
          << "after " << checkpoint << " frames";
    }
  }
}

TEST_F(LibretroCore, Libretro_JoypadStartSwitchesTheDemoScreenAsHeadlessInput) {
  const std::filesystem::path rom = copy_demo(folder);
  ASSERT_TRUE(load(rom));
  constexpr uint16_t start_button = 1u << retro_joypad_start;
  for (int frame = 0; frame < 120; ++frame) {
    record.pressed_buttons = frame >= 60 && frame < 62 ? start_button : 0;
    api.run();
  }
  EXPECT_EQ(record.polls, 120u);
  const std::vector<uint8_t> pressed = headless_picture(rom, 120, "--input 60:start,62:-start");
  EXPECT_EQ(differing_pixels(widen(record.frame), pressed), 0u);
  // The press changed the picture, so the equality above shows the input arrived.
  EXPECT_GT(differing_pixels(pressed, headless_picture(rom, 120)), 1000u);
}

// Reads the samples of a 16-bit stereo WAV file written by marvelo-headless.
std::vector<int16_t> wav_samples(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = read_bytes(path);
  for (size_t i = 12; i + 8 <= bytes.size();) {
    uint32_t length = 0;
    std::memcpy(&length, &bytes[i + 4], 4);
    if (std::memcmp(&bytes[i], "data", 4) == 0) {
      std::vector<int16_t> samples(std::min<size_t>(length, bytes.size() - i - 8) / 2);
      std::memcpy(samples.data(), &bytes[i + 8], samples.size() * 2);
      return samples;
    }
    i += 8 + length;
  }
  return {};
}

TEST_F(LibretroCore, Libretro_AudioCarriesTheFractionAndEqualsHeadlessWav) {
  constexpr int frames = 600;  // about ten seconds
  const std::filesystem::path rom = folder.copy_in(sound_rom);
  ASSERT_TRUE(load(rom));
  // The first frame starts where the boot ROM left the LCD, so it is shorter; every frame after
  // it lasts 70224 clock cycles, 738.37 samples.
  api.run();
  const size_t first = record.audio.size() / 2;
  EXPECT_GT(first, 0u);
  EXPECT_LE(first, 739u);
  for (int frame = 2; frame <= frames; ++frame) {
    const size_t before = record.audio.size() / 2;
    api.run();
    const size_t total = record.audio.size() / 2;
    const double exact = static_cast<double>(expected_audio_frames(frame - 1));
    ASSERT_NEAR(static_cast<double>(total - first), exact, 1.0) << "after frame " << frame;
    ASSERT_TRUE(total - before == 738 || total - before == 739) << "frame " << frame;
  }

  const std::filesystem::path wav = folder.path() / "tones.wav";
  ASSERT_EQ(run_command(quoted(MARVELO_HEADLESS) + " " + quoted(rom) + " --frames " +
                        std::to_string(frames) + " --wav " + quoted(wav) + " >/dev/null"),
            0);
  const std::vector<int16_t> expected = wav_samples(wav);
  ASSERT_EQ(expected.size(), record.audio.size());
  EXPECT_TRUE(expected == record.audio) << "the samples differ from marvelo-headless --wav";
  size_t loud = 0;
  for (int16_t sample : expected) loud += sample != 0;
  EXPECT_GT(loud, expected.size() / 10) << "the tone ROM should make sound";
}

TEST_F(LibretroCore, Libretro_AudioReachesAFrontendThatTakesSmallBatches) {
  const std::filesystem::path rom = folder.copy_in(sound_rom);
  ASSERT_TRUE(load(rom));
  run(120);
  const std::vector<int16_t> whole = record.audio;
  EXPECT_GT(whole.size() / 2, expected_audio_frames(119));
  api.unload_game();
  record.audio.clear();
  ASSERT_TRUE(load(rom));
  record.batch_limit = 100;
  run(120);
  EXPECT_TRUE(record.audio == whole);
}

TEST_F(LibretroCore, Libretro_SerializeGivesTheBytesOfTheHeadlessStateFile) {
  const std::filesystem::path rom = copy_demo(folder);
  ASSERT_TRUE(load(rom));
  run(100);
  ASSERT_GT(api.serialize_size(), state_base_without_ram);
  const std::vector<uint8_t> state = serialize();
  // marvelo-headless saves before running the frame of that number, so after 100 frames.
  ASSERT_EQ(run_command(quoted(MARVELO_HEADLESS) + " " + quoted(rom) +
                        " --frames 101 --save-state-at 100 >/dev/null"),
            0);
  EXPECT_TRUE(read_bytes(folder.path() / "demo.st0") == state);
  EXPECT_EQ(std::memcmp(state.data(), "MVSSv1.0", 8), 0);
}

TEST_F(LibretroCore, Libretro_UnserializeReturnsToTheSavedMoment) {
  ASSERT_TRUE(load(copy_demo(folder)));
  run(100);
  const std::vector<uint8_t> state = serialize();
  run(50);
  ASSERT_TRUE(api.unserialize(state.data(), state.size()));
  run(50);
  const std::vector<uint16_t> first = record.frame;
  ASSERT_TRUE(api.unserialize(state.data(), state.size()));
  run(50);
  // Without the loads these would be frames 200 and 250, which differ: the sprites move.
  EXPECT_TRUE(first == record.frame);
}

TEST_F(LibretroCore, Libretro_UnserializeRefusesDamagedStatesAndKeepsTheMachine) {
  EXPECT_EQ(api.serialize_size(), 0u);  // no game yet
  std::vector<uint8_t> none(state_base_without_ram);
  EXPECT_FALSE(api.serialize(none.data(), none.size()));
  EXPECT_FALSE(api.unserialize(none.data(), none.size()));

  ASSERT_TRUE(load(copy_demo(folder)));
  run(60);
  const std::vector<uint8_t> saved = serialize();
  run(60);
  const std::vector<uint8_t> current = serialize();
  ASSERT_FALSE(saved == current);

  struct damage {
    const char* name;
    size_t length;
    size_t patch_at;  // SIZE_MAX: nothing patched
    uint8_t patch;
  };
  const std::vector<damage> damages = {
      {"empty", 0, SIZE_MAX, 0},
      {"magic only", 8, SIZE_MAX, 0},
      {"cut inside the CPU record", 20, SIZE_MAX, 0},
      {"cut in half", saved.size() / 2, SIZE_MAX, 0},
      {"last byte missing", saved.size() - 1, SIZE_MAX, 0},
      {"other magic", saved.size(), 7, '1'},
      {"CPU record length 15", saved.size(), 8, 15},
      {"work RAM length above 8 KiB", saved.size(), 28, 0x40},
  };
  for (const damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> bad(saved.begin(), saved.begin() + static_cast<long>(d.length));
    if (d.patch_at != SIZE_MAX) bad[d.patch_at] = d.patch;
    EXPECT_FALSE(api.unserialize(bad.data(), bad.size()));
    EXPECT_TRUE(serialize() == current) << "a refused state changed the machine";
  }
  none.resize(saved.size());
  EXPECT_FALSE(api.serialize(none.data(), saved.size() - 1));
}

// A state of another cartridge is refused with a line naming both games, and the machine and
// its battery RAM stay as they were.
TEST_F(LibretroCore, Libretro_UnserializeRefusesAnotherGamesState) {
  ASSERT_TRUE(load(copy_demo(folder)));
  run(30);
  const std::vector<uint8_t> demo_state = serialize();
  ASSERT_TRUE(load(folder.copy_in(battery_rom)));
  run(30);
  const std::vector<uint8_t> current = serialize();
  record.log_lines.clear();
  EXPECT_FALSE(api.unserialize(demo_state.data(), demo_state.size()));
  EXPECT_TRUE(serialize() == current);
  ASSERT_EQ(record.log_lines.size(), 1u);
  EXPECT_EQ(record.log_lines[0].second.rfind("save state: state of \"", 0), 0u)
      << record.log_lines[0].second;
  EXPECT_NE(record.log_lines[0].second.find("not of this game"), std::string::npos);
}

TEST_F(LibretroCore, Libretro_BatteryRamIsTheFrontendsAndNoSavFileIsWritten) {
  const std::filesystem::path rom = folder.copy_in(battery_rom);
  ASSERT_TRUE(load(rom));
  ASSERT_EQ(api.get_memory_size(retro_memory_save_ram), 8192u);
  const auto* ram = static_cast<const uint8_t*>(api.get_memory_data(retro_memory_save_ram));
  ASSERT_NE(ram, nullptr);
  EXPECT_GT(api.serialize_size(), state_base_without_ram + 8192);
  run(120);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ram[i], i ^ 0x5A) << "byte " << i;
  EXPECT_EQ(ram[0x1FFF], 0xC3);
  EXPECT_EQ(api.get_memory_size(retro_memory_system_ram), 8192u);
  EXPECT_NE(api.get_memory_data(retro_memory_system_ram), nullptr);
  api.unload_game();
  EXPECT_EQ(api.get_memory_size(retro_memory_save_ram), 0u);
  EXPECT_EQ(api.get_memory_data(retro_memory_save_ram), nullptr);
  api.deinit();
  api.init();
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "sram_writer_battery.sav"));

  ASSERT_TRUE(load(copy_demo(folder)));
  EXPECT_EQ(api.get_memory_size(retro_memory_save_ram), 0u);
  EXPECT_EQ(api.get_memory_data(retro_memory_save_ram), nullptr);
}

TEST_F(LibretroCore, Libretro_ResetKeepsBatteryRamTheFrontendLoaded) {
  ASSERT_TRUE(load(folder.copy_in(battery_rom)));
  // As RetroArch does with its .srm file right after loading the game.
  auto* ram = static_cast<uint8_t*>(api.get_memory_data(retro_memory_save_ram));
  ASSERT_NE(ram, nullptr);
  ram[0x1000] = 0x77;
  run(30);
  api.reset();
  EXPECT_EQ(api.get_memory_data(retro_memory_save_ram), ram);
  EXPECT_EQ(ram[0x1000], 0x77);
  EXPECT_EQ(ram[0x1FFF], 0xC3);
}

TEST_F(LibretroCore, Libretro_ResetStartsTheGameFromPowerOn) {
  const std::filesystem::path rom = copy_demo(folder);
  ASSERT_TRUE(load(rom));
  run(200);
  api.reset();
  run(1);
  EXPECT_EQ(differing_pixels(widen(record.frame), headless_picture(rom, 1)), 0u);
  run(59);
  EXPECT_EQ(differing_pixels(widen(record.frame), headless_picture(rom, 60)), 0u);
}

TEST_F(LibretroCore, Libretro_SecondGameAfterUnloadStartsFromPowerOn) {
  ASSERT_TRUE(load(folder.copy_in(battery_rom)));
  run(30);
  api.unload_game();
  run(5);  // no game: nothing runs
  EXPECT_EQ(record.video_calls, 30u);
  const std::filesystem::path rom = copy_demo(folder);
  ASSERT_TRUE(load(rom));
  run(120);
  EXPECT_EQ(differing_pixels(widen(record.frame), headless_picture(rom, 120)), 0u);
}

TEST_F(LibretroCore, Libretro_RefusedLoadsReportFailure) {
  MARVELO_NEED_SHARED(instr_timing_rom);
  EXPECT_FALSE(api.load_game(nullptr));
  EXPECT_FALSE(load(folder.path() / "missing.gb"));
  record.accept_rgb565 = false;
  EXPECT_FALSE(load(folder.copy_in(instr_timing_rom)));
  run(3);
  EXPECT_EQ(record.video_calls, 0u);
  EXPECT_EQ(api.serialize_size(), 0u);
}

// A 32 KiB image whose header claims 64 KiB: the cartridge unit reports an error and then
// waits for a key on the console.
std::filesystem::path write_bad_header_rom(const temp_folder& folder) {
  std::vector<char> image(32768, 0);
  image[0x148] = 0x01;
  const std::filesystem::path rom = folder.path() / "bad_header.gb";
  std::ofstream(rom, std::ios::binary).write(image.data(), static_cast<long>(image.size()));
  return rom;
}

// Puts one key press on standard input and tells afterwards whether it is still unread.
class pending_key {
 public:
  pending_key() {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return;
    saved_stdin_ = dup(STDIN_FILENO);
    dup2(pipe_ends[0], STDIN_FILENO);
    close(pipe_ends[0]);
    write_end_ = pipe_ends[1];
    ready_ = ::write(write_end_, "x", 1) == 1;
  }
  ~pending_key() {
    if (write_end_ >= 0) close(write_end_);
    if (saved_stdin_ >= 0) {
      dup2(saved_stdin_, STDIN_FILENO);
      close(saved_stdin_);
    }
    std::clearerr(stdin);
  }
  bool ready() const { return ready_; }
  bool still_unread() const {
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
    char key = 0;
    const bool unread = ::read(STDIN_FILENO, &key, 1) == 1 && key == 'x';
    fcntl(STDIN_FILENO, F_SETFL, flags);
    return unread;
  }

 private:
  int saved_stdin_ = -1;
  int write_end_ = -1;
  bool ready_ = false;
};

TEST_F(LibretroCore, Libretro_ConsoleLinesGoToTheFrontendLogAndNothingWaitsForAKey) {
  const std::filesystem::path rom = write_bad_header_rom(folder);
  pending_key key;
  ASSERT_TRUE(key.ready());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool loaded = load(rom);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(key.still_unread()) << "a diagnostic read the process's standard input";

  const std::pair<int, std::string> error_line{
      retro_log_error, "Error: Invalid ROM size. Please check that it is not corrupt.\n"};
  const std::pair<int, std::string> script_line{
      retro_log_info, "The file name should be \"" + rom.string() + ".pal.ini\".\n"};
  EXPECT_NE(std::find(record.log_lines.begin(), record.log_lines.end(), error_line),
            record.log_lines.end());
  EXPECT_NE(std::find(record.log_lines.begin(), record.log_lines.end(), script_line),
            record.log_lines.end());
}

// Whatever the call order (here a load before any retro_init, after a retro_deinit), the core
// neither prints on the process's standard output nor reads its standard input.
TEST_F(LibretroCore, Libretro_LoadWithoutInitTouchesNoStandardStream) {
  api.deinit();
  const std::filesystem::path rom = write_bad_header_rom(folder);
  pending_key key;
  ASSERT_TRUE(key.ready());
  testing::internal::CaptureStdout();
  const bool loaded = load(rom);
  run(2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(loaded);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(key.still_unread()) << "a diagnostic read the process's standard input";
  api.unload_game();
  api.init();
}

// msgbox text without a line end reaches the log when its script run ends.
TEST_F(LibretroCore, Libretro_MsgboxTextReachesTheLogAtTheEndOfTheRun) {
  const std::filesystem::path rom = copy_demo(folder);
  std::ofstream(rom.string() + ".pal.ini") << "init:\nmsgbox \"Hello, \"\nmsgbox \"player\"\nend\n";
  ASSERT_TRUE(load(rom));
  const std::pair<int, std::string> line{retro_log_warn, "Hello, player\n"};
  EXPECT_NE(std::find(record.log_lines.begin(), record.log_lines.end(), line),
            record.log_lines.end());
}

TEST_F(LibretroCore, Libretro_WithoutALogInterfaceConsoleLinesGoNowhere) {
  api.deinit();
  record.offer_log = false;
  api.init();
  const std::filesystem::path rom = write_bad_header_rom(folder);
  pending_key key;
  ASSERT_TRUE(key.ready());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool loaded = load(rom);
  run(2);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(key.still_unread());
  EXPECT_TRUE(record.log_lines.empty());
}

}  // namespace
}  // namespace libretro_test

namespace libretro_test {
namespace {

// The cartridge clock is the frontend's RTC memory, in the battery file's 48-byte layout: the
// core keeps it current frame by frame, and a block the frontend writes after loading the game
// (its saved clock) is taken, run on by the host time since it was written.
TEST_F(LibretroCore, Libretro_ClockIsTheFrontendsRtcMemory) {
  std::vector<uint8_t> rom(0x8000, 0);
  rom[0x147] = 0x10;  // MBC3 with clock, RAM and battery
  rom[0x149] = 0x02;
  rom[0x100] = 0x18;  // jr -2
  rom[0x101] = 0xFE;
  const std::filesystem::path path = folder.path() / "clock.gb";
  {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(rom.data(), 1, rom.size(), out);
    std::fclose(out);
  }
  ASSERT_TRUE(load(path));
  ASSERT_EQ(api.get_memory_size(retro_memory_rtc), 48u);
  auto* rtc = static_cast<uint8_t*>(api.get_memory_data(retro_memory_rtc));
  ASSERT_NE(rtc, nullptr);
  run(61);
  EXPECT_EQ(rtc[0], 1) << "61 frames make a second";

  // As RetroArch does with its .rtc file: 2 minutes 3 seconds, written 10 seconds ago.
  std::memset(rtc, 0, 48);
  rtc[0] = 3;
  rtc[4] = 2;
  const uint64_t written = static_cast<uint64_t>(std::time(nullptr)) - 10;
  for (int i = 0; i < 8; ++i) rtc[40 + i] = static_cast<uint8_t>(written >> (8 * i));
  run(1);
  EXPECT_EQ(rtc[4], 2);
  EXPECT_GE(rtc[0], 13);
  EXPECT_LE(rtc[0], 15);
  uint64_t stamp = 0;
  for (int i = 0; i < 8; ++i) stamp |= uint64_t{rtc[40 + i]} << (8 * i);
  EXPECT_GE(stamp, written + 10) << "the block is kept current with the host's time";

  api.unload_game();
  EXPECT_EQ(api.get_memory_size(retro_memory_rtc), 0u);
  ASSERT_TRUE(load(copy_demo(folder)));
  EXPECT_EQ(api.get_memory_size(retro_memory_rtc), 0u) << "no clock on this cartridge";
  EXPECT_EQ(api.get_memory_data(retro_memory_rtc), nullptr);
}

}  // namespace
}  // namespace libretro_test

namespace libretro_test {
namespace {

// A state marvelo-headless wrote before frame 200 of the demo (with its script), taken by the
// core in another process: the core's frames from there are the headless run's frames 201 on.
TEST_F(LibretroCore, Libretro_HeadlessStateResumesInTheCoreFrameByFrame) {
  const std::filesystem::path rom = copy_demo(folder);
  constexpr long save_frame = 200;
  ASSERT_EQ(run_command(quoted(MARVELO_HEADLESS) + " " + quoted(rom) + " --frames " +
                        std::to_string(save_frame + 1) + " --save-state-at " +
                        std::to_string(save_frame) + " >/dev/null 2>&1"),
            0);
  const std::vector<uint8_t> state = read_bytes(folder.path() / "demo.st0");
  ASSERT_FALSE(state.empty());
  ASSERT_TRUE(load(rom));
  run(3);  // somewhere else first
  ASSERT_TRUE(api.unserialize(state.data(), state.size()));
  long done = 0;
  for (long k : {1L, 2L, 30L, 90L}) {
    run(static_cast<int>(k - done));
    done = k;
    EXPECT_EQ(differing_pixels(widen(record.frame), headless_picture(rom, save_frame + k)), 0u)
        << "frame " << save_frame + k;
  }
}

}  // namespace
}  // namespace libretro_test
