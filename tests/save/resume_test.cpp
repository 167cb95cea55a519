// A save state is the same machine: a run that saves and loads a state before every frame, or
// leaves by a detour frame and comes back by loading, shows every frame with the same picture,
// sound and link-port bytes as the run that never stopped; so does a second process that loads a
// state the first one wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/emu.hpp"
#include "core/io.hpp"
#include "lcd/lcd.hpp"
#include "save/save.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/headless.hpp"
#include "support/shared.hpp"

namespace {

// Every unit keeps its own record, the sound unit too, so a difference in the samples fails.
constexpr bool sound_resumes_exactly = true;

const std::string shared = MARVELO_SHARED_DIR;
const std::string built_roms = MARVELO_BINARY_DIR "/roms/";
const std::string demo_dir = MARVELO_BINARY_DIR "/demo/";
const std::string repo = MARVELO_SOURCE_DIR;

struct resume_case {
  std::string name;
  std::string rom;
  std::string script;  // copied beside the ROM when not empty; a text starting "init:" is the
                       // script itself
  const char* input;   // FRAME:BUTTON or FRAME:-BUTTON, comma-separated
  int frames;
  bool needs_shared;
};

// Presses for ROMs that the table gives none: past a title screen and into play.
constexpr char default_input[] = "100:start,110:-start,200:a,210:-a,260:left,270:-left";

std::string case_name_of(const std::filesystem::path& path) {
  std::string name = path.parent_path().filename().string() + "_" + path.stem().string();
  name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }),
             name.end());
  return name;
}

// Every shared ROM (test ROMs and games), the demo and 2048 with their scripts, and the
// project's own test ROMs, among them one that leaves an OAM DMA running across frame ends and
// one whose notes are held across them.
std::vector<resume_case> resume_cases() {
  const std::string games = shared + "/games/";
  std::vector<resume_case> cases = {
      {"Game2048WithScript", games + "2048-wyattferguson/2048.gb",
       repo + "/bench/scripts/2048.gb.pal.ini",
       "60:start,66:-start,120:left,126:-left,150:up,156:-up,180:right,186:-right,300:down,"
       "306:-down,400:left,406:-left",
       700, true},
      {"ShockLobsterPlaying", games + "shock-lobster/shocklobster.gb", "",
       "100:start,105:-start,150:a,155:-a,200:start,205:-start,250:a,255:-a,300:start,305:-start,"
       "350:a,355:-a,400:start,405:-start,450:a,455:-a,500:right,560:-right",
       600, true},
      {"DemoWithScript", demo_dir + "demo.gb", demo_dir + "demo.gb.pal.ini",
       "40:right,80:-right,100:a,104:-a,200:b,204:-b", 600, false},
      // Matching at V-blank on a byte of memory: the scroll register tells the credits from
      // the title.
      {"ShockLobsterMatchingMemory", games + "shock-lobster/shocklobster.gb",
       "init:\n    addmemcrc 0xFF42\n    matchonvblank = true\n    end\n"
       "[d202ef8d]:\n    setpalette 0, rgb(255, 240, 208), rgb(224, 160, 96), rgb(128, 64, 32), 0\n"
       "    end\n[3fba6cad]:\n    setpalette 0, rgb(208, 232, 255), rgb(96, 160, 224), "
       "rgb(32, 64, 128), 0\n    end\n[default]:\n    end\n",
       "100:start,105:-start,150:a,155:-a,200:start,205:-start,250:a,255:-a,300:start,305:-start",
       450, true},
  };
  std::vector<std::filesystem::path> found;
  for (const std::string& dir : {shared + "/testroms", games}) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->path().extension() == ".gb") found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  for (const auto& path : found) cases.push_back({case_name_of(path), path.string(), "", default_input, 400, true});
  if (found.empty())
    cases.push_back({"SharedRoms", shared + "/testroms", "", "", 0, true});  // skipped
  for (const char* own : {"boot_logo", "hblank_split", "joypad_show", "lcd_off_copy",
                          "lcd_off_on_loop", "ly144_wait_vblank_irq", "screens_by_map",
                          "screens_by_tile_data", "sound_tones", "sram_writer", "tilemap_cells",
                          "timer_read_cycle", "dma_across_frames", "note_across_frames"})
    cases.push_back({std::string("Own_") + own, built_roms + own + ".gb", "",
                     "20:a,30:-a,40:right,60:-right", 150, false});
  return cases;
}

void PrintTo(const resume_case& c, std::ostream* os) { *os << c.rom; }

uint8_t line_by_name(const std::string& name) {
  static constexpr std::array<const char*, 8> names = {"right", "left", "up",     "down",
                                                       "a",     "b",    "select", "start"};
  for (size_t i = 0; i < names.size(); ++i)
    if (name == names[i]) return static_cast<uint8_t>(i);
  ADD_FAILURE() << "no button " << name;
  return 0;
}

// The joypad held during each frame of the run.
std::vector<uint8_t> joypad_by_frame(const std::string& spec, int frames) {
  std::vector<uint8_t> held(frames, 0);
  uint8_t now = 0;
  std::vector<std::pair<int, std::string>> events;
  for (size_t start = 0; start < spec.size();) {
    size_t comma = spec.find(',', start);
    if (comma == std::string::npos) comma = spec.size();
    const std::string item = spec.substr(start, comma - start);
    const size_t colon = item.find(':');
    events.emplace_back(std::stoi(item.substr(0, colon)), item.substr(colon + 1));
    start = comma + 1;
  }
  for (int frame = 0; frame < frames; ++frame) {
    for (const auto& [at, button] : events) {
      if (at != frame) continue;
      if (button[0] == '-')
        now &= static_cast<uint8_t>(~(1u << line_by_name(button.substr(1))));
      else
        now |= static_cast<uint8_t>(1u << line_by_name(button));
    }
    held[frame] = now;
  }
  return held;
}

uint64_t fnv1a(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

struct frame_record {
  uint64_t picture = 0;
  uint64_t sound = 0;
  std::string serial;
  bool operator==(const frame_record&) const = default;
};

std::string* serial_sink = nullptr;
void collect_serial(uint8_t byte) {
  if (serial_sink) serial_sink->push_back(static_cast<char>(byte));
}

enum class run_kind {
  straight,      // never stops
  in_place,      // saves and loads the state before every frame
  after_detour,  // saves, runs a frame with other input, loads, then runs the frame
};

// Runs the cartridge from power-on and records every frame.
std::vector<frame_record> run(const std::string& rom, const std::vector<uint8_t>& joypad,
                              run_kind kind) {
  std::vector<frame_record> frames;
  if (!emu_load_cart(rom.c_str())) {
    ADD_FAILURE() << "cannot load " << rom;
    return frames;
  }
  io_serial_observer = collect_serial;
  std::vector<uint16_t> picture(lcd_width * lcd_height);
  std::vector<int16_t> audio(2 * emu_frame_audio_capacity);
  std::vector<uint8_t> state(save_state_size());
  std::string detour_serial;
  for (size_t f = 0; f < joypad.size(); ++f) {
    if (kind != run_kind::straight) {
      const uint32_t size = save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size()));
      EXPECT_EQ(size, state.size()) << "frame " << f;
      if (kind == run_kind::after_detour) {
        serial_sink = &detour_serial;
        emu_frame_io detour;
        detour.joypad = static_cast<uint8_t>(~joypad[f]);
        detour.picture = picture.data();
        detour.picture_pitch = lcd_width;
        detour.audio = audio.data();
        emu_run_frame(&detour);
      }
      if (load_state_from_buffer(state.data(), size) != 1) {
        ADD_FAILURE() << "load refused at frame " << f;
        break;
      }
      // Saved again at once, the loaded machine gives the same bytes (netplay compares them).
      if (kind == run_kind::in_place && f % 7 == 0) {
        std::vector<uint8_t> again(state.size());
        save_state_to_buffer(again.data(), static_cast<uint32_t>(again.size()));
        if (again != state) {
          size_t at = 0;
          while (again[at] == state[at]) ++at;
          ADD_FAILURE() << "a loaded state saved again differs at byte " << at << ", frame " << f;
          break;
        }
      }
    }
    frame_record record;
    serial_sink = &record.serial;
    emu_frame_io io;
    io.joypad = joypad[f];
    io.picture = picture.data();
    io.picture_pitch = lcd_width;
    io.audio = audio.data();
    emu_run_frame(&io);
    record.picture = fnv1a(0xcbf29ce484222325ull, picture.data(), picture.size() * 2);
    record.sound = fnv1a(0xcbf29ce484222325ull, audio.data(),
                         sizeof(int16_t) * 2 * static_cast<size_t>(io.audio_frames));
    frames.push_back(record);
  }
  serial_sink = nullptr;
  io_serial_observer = nullptr;
  emu_unload();
  return frames;
}

// Compares two runs frame by frame: the first frame whose picture or serial bytes differ fails
// the test; sound differences are counted and fail only when the sound keeps its own record.
void expect_same_frames(const std::vector<frame_record>& expected,
                        const std::vector<frame_record>& got, const char* how) {
  ASSERT_EQ(got.size(), expected.size()) << how;
  int sound_frames_differing = 0;
  for (size_t f = 0; f < expected.size(); ++f) {
    ASSERT_EQ(got[f].picture, expected[f].picture) << how << ": picture differs at frame " << f;
    ASSERT_EQ(got[f].serial, expected[f].serial) << how << ": serial bytes differ at frame " << f;
    if (got[f].sound != expected[f].sound) ++sound_frames_differing;
  }
  if (sound_resumes_exactly) {
    EXPECT_EQ(sound_frames_differing, 0) << how << ": frames whose sound differs";
  } else if (sound_frames_differing) {
    std::printf("%s: sound differs in %d of %zu frames (sound is not yet restored exactly)\n",
                how, sound_frames_differing, expected.size());
  }
}

class Resume : public ::testing::TestWithParam<resume_case> {
 protected:
  // Copies the ROM (and script) into a scratch folder, so no battery file lands beside the
  // shared one. Empty when the ROM is missing (the test is skipped then).
  std::string prepare() {
    const resume_case& c = GetParam();
    const std::vector<uint8_t> rom = test_support::read_file(c.rom);
    if (rom.empty()) return "";
    const std::string path = folder_.file("game.gb");
    EXPECT_TRUE(test_support::write_file(path, rom));
    if (c.script.rfind("init:", 0) == 0) {
      EXPECT_TRUE(test_support::write_file(path + ".pal.ini", std::string_view(c.script)));
    } else if (!c.script.empty()) {
      EXPECT_TRUE(
          test_support::write_file(path + ".pal.ini", test_support::read_file(c.script)));
    }
    return path;
  }
  test_support::scratch_folder folder_;
};

TEST_P(Resume, EveryFrameEqualsTheRunThatNeverStopped) {
  const resume_case& c = GetParam();
  if (c.needs_shared) {
    MARVELO_NEED_SHARED(c.rom);
  }
  const std::string rom = prepare();
  if (rom.empty()) GTEST_SKIP() << c.rom << " was not built";
  test_support::console quiet;
  const std::vector<uint8_t> joypad = joypad_by_frame(c.input, c.frames);
  const std::vector<frame_record> straight = run(rom, joypad, run_kind::straight);
  const std::vector<frame_record> in_place = run(rom, joypad, run_kind::in_place);
  const std::vector<frame_record> detour = run(rom, joypad, run_kind::after_detour);
  expect_same_frames(straight, in_place, "state saved and loaded before every frame");
  expect_same_frames(straight, detour, "state loaded back after a detour frame");
}

std::string case_name(const ::testing::TestParamInfo<resume_case>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Roms, Resume, ::testing::ValuesIn(resume_cases()), case_name);

TEST(ResumeSound, SamplesEqualTheRunThatNeverStopped) {
  if (!sound_resumes_exactly)
    GTEST_SKIP() << "the sound unit is rebuilt from its registers on a load until it keeps its "
                    "own record in save states";
}

}  // namespace

namespace {

struct process_case {
  std::string name;
  std::string rom;
  std::string script;
  std::string input;  // no button may be held across the save frame
  long save_frame;
  long frames;
  bool needs_shared;
};

std::vector<process_case> process_cases() {
  const std::string games = shared + "/games/";
  return {
      {"Game2048WithScript", games + "2048-wyattferguson/2048.gb",
       repo + "/bench/scripts/2048.gb.pal.ini",
       "60:start,66:-start,120:left,126:-left,150:up,156:-up,320:right,326:-right,360:down,"
       "366:-down",
       300, 420, true},
      {"CpuInstrsSerial", shared + "/testroms/blargg/cpu_instrs/cpu_instrs.gb", "", "", 150, 400,
       true},
      {"DemoWithScript", demo_dir + "demo.gb", demo_dir + "demo.gb.pal.ini",
       "40:right,80:-right,260:a,264:-a", 200, 320, false},
      {"OwnDmaAcrossFrames", built_roms + "dma_across_frames.gb", "", "", 37, 100, false},
  };
}

void PrintTo(const process_case& c, std::ostream* os) { *os << c.rom; }

// The events at or after the frame, counted from it.
std::string input_from(const std::string& spec, long frame) {
  std::string out;
  for (size_t start = 0; start < spec.size();) {
    size_t comma = spec.find(',', start);
    if (comma == std::string::npos) comma = spec.size();
    const std::string item = spec.substr(start, comma - start);
    const size_t colon = item.find(':');
    const long at = std::stol(item.substr(0, colon));
    if (at >= frame) out += (out.empty() ? "" : ",") + std::to_string(at - frame) + item.substr(colon);
    start = comma + 1;
  }
  return out;
}

// What the program printed after the cartridge's load lines: the link-port bytes.
std::string serial_of(const std::string& output) {
  const std::string marker = "The file name should be";
  const size_t at = output.find(marker);
  std::string rest = at == std::string::npos ? output : output.substr(output.find('\n', at) + 1);
  // Less the script runs' lines.
  for (size_t line = rest.find("Filename: "); line != std::string::npos;
       line = rest.find("Filename: ")) {
    const size_t end = rest.find('\n', line);
    rest.erase(line, end == std::string::npos ? std::string::npos : end - line + 1);
  }
  return rest;
}

std::string picture_name(const std::string& prefix, long frame) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-%06ld.png", frame);
  return prefix + suffix;
}

std::vector<std::string> run_args(const std::string& rom, long frames, const std::string& input) {
  std::vector<std::string> args = {rom, "--frames", std::to_string(frames), "--serial"};
  if (!input.empty()) {
    args.push_back("--input");
    args.push_back(input);
  }
  return args;
}

class ResumeInAnotherProcess : public ::testing::TestWithParam<process_case> {
 protected:
  test_support::scratch_folder folder_;
};

// One process runs straight through; a second saves the state before frame F; a third loads it
// at its start and runs on with the same input: each of its frames is the first one's frame F+k
// (picture and link-port bytes; sound compared and counted).
TEST_P(ResumeInAnotherProcess, FramesAfterTheLoadEqualTheRunThatNeverStopped) {
  const process_case& c = GetParam();
  if (c.needs_shared) {
    MARVELO_NEED_SHARED(c.rom);
  }
  const std::vector<uint8_t> image = test_support::read_file(c.rom);
  if (image.empty()) GTEST_SKIP() << c.rom << " was not built";
  const std::string rom = folder_.file("game.gb");
  ASSERT_TRUE(test_support::write_file(rom, image));
  if (!c.script.empty()) {
    ASSERT_TRUE(test_support::write_file(rom + ".pal.ini", test_support::read_file(c.script)));
  }

  std::vector<std::string> straight = run_args(rom, c.frames, c.input);
  for (const char* a : {"--png-every", "1"}) straight.push_back(a);
  straight.push_back(folder_.file("a"));
  straight.push_back("--wav");
  straight.push_back(folder_.file("a.wav"));
  std::vector<std::string> before = run_args(rom, c.save_frame, c.input);
  std::vector<std::string> saver = run_args(rom, c.save_frame + 1, c.input);
  saver.push_back("--save-state-at");
  saver.push_back(std::to_string(c.save_frame));
  std::vector<std::string> loader =
      run_args(rom, c.frames - c.save_frame, input_from(c.input, c.save_frame));
  for (const char* a : {"--load-state-at", "0", "--png-every", "1"}) loader.push_back(a);
  loader.push_back(folder_.file("c"));
  loader.push_back("--wav");
  loader.push_back(folder_.file("c.wav"));

  const test_support::headless_result a = test_support::run_headless(straight);
  const test_support::headless_result b = test_support::run_headless(before);
  ASSERT_EQ(a.status, 0) << test_support::command_line(straight);
  ASSERT_EQ(b.status, 0);
  ASSERT_EQ(test_support::run_headless(saver).status, 0);
  ASSERT_TRUE(test_support::exists(folder_.file("game.st0")));
  const test_support::headless_result loaded = test_support::run_headless(loader);
  ASSERT_EQ(loaded.status, 0) << test_support::command_line(loader);
  EXPECT_EQ(loaded.output.find("not loaded"), std::string::npos) << loaded.output;

  for (long k = 1; k <= c.frames - c.save_frame; ++k) {
    const std::vector<uint8_t> expected =
        test_support::read_file(picture_name(folder_.file("a"), c.save_frame + k));
    ASSERT_FALSE(expected.empty()) << k;
    ASSERT_EQ(test_support::read_file(picture_name(folder_.file("c"), k)), expected)
        << "picture differs at frame " << c.save_frame + k;
  }
  // The link-port bytes: those before the save, then those after the load.
  if (c.script.empty()) {
    EXPECT_EQ(serial_of(b.output) + serial_of(loaded.output), serial_of(a.output));
  }

  // The sound after the load: the straight run's from the saved frame on.
  const std::vector<uint8_t> all = test_support::read_file(folder_.file("a.wav"));
  const std::vector<uint8_t> after = test_support::read_file(folder_.file("c.wav"));
  constexpr size_t header = 44;
  ASSERT_GT(after.size(), header);
  ASSERT_GE(all.size(), after.size());
  const bool same_sound = std::equal(after.begin() + header, after.end(),
                                     all.end() - static_cast<long>(after.size() - header));
  if (sound_resumes_exactly) {
    EXPECT_TRUE(same_sound) << "sound after the load differs";
  } else if (!same_sound) {
    std::printf("sound after the load differs (sound is not yet restored exactly)\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Roms, ResumeInAnotherProcess, ::testing::ValuesIn(process_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
