/*
 * Plays the host's side of the libretro interface and gives the tests a reference picture to
 * compare with. open_core fills a core_api with function pointers; a test then resets the global
 * record, hands the callbacks over and calls init, load_game and run. While those calls run, the
 * core calls back into environment, the video, audio and input functions, which take their answers
 * from record and store what arrives there. Pictures are checked by running the headless program
 * on the same ROM in a temp_folder, widening the recorded RGB565 frame and counting the pixels
 * that differ.
 */
#pragma once
// A minimal libretro frontend for tests: loads marvelo_libretro.so with dlopen, as RetroArch
// does, and records what the core hands back through the callbacks.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "headless/png_writer.hpp"
#include "libretro/libretro_api.hpp"
#include "support/shared.hpp"

namespace libretro_test {

// The core's entry points, looked up by name.
struct core_api {
  // Stays null when dlopen fails, so the fixtures test it before they call through any of the
  // pointers.
  void* handle = nullptr;
  // The types come from the declarations in the API header, so a changed signature shows up when
  // the tests compile. decltype does not evaluate its operand, so this needs no link against the
  // core.
  decltype(&retro_set_environment) set_environment = nullptr;
  decltype(&retro_set_video_refresh) set_video_refresh = nullptr;
  decltype(&retro_set_audio_sample) set_audio_sample = nullptr;
  decltype(&retro_set_audio_sample_batch) set_audio_sample_batch = nullptr;
  decltype(&retro_set_input_poll) set_input_poll = nullptr;
  decltype(&retro_set_input_state) set_input_state = nullptr;
  decltype(&retro_init) init = nullptr;
  decltype(&retro_deinit) deinit = nullptr;
  decltype(&retro_api_version) api_version = nullptr;
  decltype(&retro_get_system_info) get_system_info = nullptr;
  decltype(&retro_get_system_av_info) get_system_av_info = nullptr;
  decltype(&retro_reset) reset = nullptr;
  decltype(&retro_run) run = nullptr;
  decltype(&retro_serialize_size) serialize_size = nullptr;
  decltype(&retro_serialize) serialize = nullptr;
  decltype(&retro_unserialize) unserialize = nullptr;
  decltype(&retro_load_game) load_game = nullptr;
  decltype(&retro_unload_game) unload_game = nullptr;
  decltype(&retro_get_memory_data) get_memory_data = nullptr;
  decltype(&retro_get_memory_size) get_memory_size = nullptr;
};

// What the frontend answers and what it has received.
struct frontend_record {
  bool offer_log = true;
  bool accept_rgb565 = true;
  // -1 until the core asks for a format.
  int pixel_format = -1;
  size_t batch_limit = SIZE_MAX;  // stereo frames taken per batch call
  uint16_t pressed_buttons = 0;   // bit per joypad id
  std::vector<std::pair<int, std::string>> log_lines;
  std::vector<uint16_t> frame;  // last picture, 160 x 144 RGB565
  unsigned video_calls = 0;
  std::vector<int16_t> audio;  // every stereo frame, interleaved
  unsigned polls = 0;
  // Core options: the version offered (-1: the command is unknown), how they were declared
  // (the environment command), each key with its default, and the values the frontend holds.
  int options_version = 2;
  // 0 until a declaration is accepted; a refused one leaves it as it was.
  unsigned options_command = 0;
  std::map<std::string, std::string> option_defaults;
  std::vector<std::string> option_categories;
  std::map<std::string, std::string> option_values;
  bool options_updated = false;
  // The memory map the core declared.
  std::vector<retro_memory_descriptor> memory_map;
  // What GET_GAME_INFO_EXT answers; null: the command is unknown.
  const retro_game_info_ext* game_info_ext = nullptr;
};

// The libretro callbacks carry no user pointer, so they can reach their state only through a
// global. Tests assign a new frontend_record before connecting, or settings and results of the
// previous test would carry over.
inline frontend_record record;

// Formats at once, because the variable arguments are gone after the call. Text beyond 2047
// characters is cut, and a line end in the message is kept, so expected lines must include it.
inline void log_to_record(int level, const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  record.log_lines.emplace_back(level, text);
}

// Returning false tells the core that the frontend does not support the command. The settings in
// record choose which commands are refused, which is how tests drive the core into its fallbacks.
inline bool environment(unsigned command, void* data) {
  switch (command) {
    case retro_env_get_log_interface:
      if (!record.offer_log) return false;
      static_cast<retro_log_callback*>(data)->log = log_to_record;
      return true;
    case retro_env_set_pixel_format:
      if (!record.accept_rgb565) return false;
      // Stored before it is judged, so a test can also see a format that was turned down. Only
      // RGB565 is accepted because video_refresh reads 16-bit pixels.
      record.pixel_format = *static_cast<const int*>(data);
      return record.pixel_format == retro_pixel_format_rgb565;
    case retro_env_set_input_descriptors:
      return true;
    case retro_env_get_core_options_version:
      // A negative version plays a frontend that does not know this query. Version 0 is answered,
      // but both core-options commands below are then refused, which leaves only the plain
      // variables.
      if (record.options_version < 0) return false;
      *static_cast<unsigned*>(data) = static_cast<unsigned>(record.options_version);
      return true;
    case retro_env_set_core_options_v2: {
      if (record.options_version < 2) return false;
      record.options_command = command;
      const auto* options = static_cast<const retro_core_options_v2*>(data);
      // The category list may be null; like the definitions, it ends at an entry with a null key.
      for (auto* c = options->categories; c && c->key; ++c)
        record.option_categories.push_back(c->key);
      for (auto* d = options->definitions; d->key; ++d)
        record.option_defaults[d->key] = d->default_value;
      return true;
    }
    case retro_env_set_core_options: {
      if (record.options_version < 1) return false;
      record.options_command = command;
      for (auto* d = static_cast<const retro_core_option_definition*>(data); d->key; ++d)
        record.option_defaults[d->key] = d->default_value;
      return true;
    }
    case retro_env_set_variables: {
      record.options_command = command;
      // "Description; first|second": the first value is the default.
      for (auto* v = static_cast<const retro_variable*>(data); v->key; ++v) {
        const std::string text = v->value;
        // For "Palette; standard|green" the separator is at 7, so start is 9, end is 17 and the
        // default is the 8 characters "standard". With a single value end is npos, and substr
        // stops at the end of the text.
        const size_t start = text.find("; ") + 2, end = text.find('|', start);
        record.option_defaults[v->key] = text.substr(start, end - start);
      }
      return true;
    }
    case retro_env_get_variable: {
      auto* variable = static_cast<retro_variable*>(data);
      const auto found = record.option_values.find(variable->key);
      // A key the test has not set is reported as unavailable, and the core's variable is left
      // untouched.
      if (found == record.option_values.end()) return false;
      // Points into the string held by the map, so it is valid only until the test changes that
      // value or resets record.
      variable->value = found->second.c_str();
      return true;
    }
    case retro_env_get_variable_update:
      *static_cast<bool*>(data) = record.options_updated;
      // Reading clears the flag, so one change made by a test is reported once and not again on
      // later frames.
      record.options_updated = false;
      return true;
    case retro_env_set_memory_maps: {
      const auto* map = static_cast<const retro_memory_map*>(data);
      // Copies the descriptor array itself, but the pointers in it still refer to the core's
      // memory and show its current bytes.
      record.memory_map.assign(map->descriptors, map->descriptors + map->num_descriptors);
      return true;
    }
    case retro_env_get_game_info_ext:
      if (!record.game_info_ext) return false;
      *static_cast<const retro_game_info_ext**>(data) = record.game_info_ext;
      return true;
    default:
      return false;
  }
}

inline void video_refresh(const void* data, unsigned width, unsigned height, size_t pitch) {
  ++record.video_calls;
  // A null picture is libretro's way of repeating the last frame: the call is counted and the
  // stored picture stays.
  if (!data || width != 160 || height != 144) return;
  record.frame.resize(160 * 144);
  for (unsigned y = 0; y < height; ++y) {
    // The pitch is in bytes and may exceed the 320 bytes of a row, so the row address is worked
    // out on a byte pointer before the cast to pixels.
    const auto* row =
        reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(data) + y * pitch);
    std::copy(row, row + width, record.frame.begin() + y * width);
  }
}

inline void audio_sample(int16_t left, int16_t right) {
  record.audio.push_back(left);
  record.audio.push_back(right);
}

// Returns how many stereo frames were taken, and the core has to offer the rest again. With a
// limit of 100, 738 frames need eight calls, the last taking 38. Each frame is two values, hence
// the factor of 2.
inline size_t audio_batch(const int16_t* data, size_t frames) {
  const size_t taken = std::min(frames, record.batch_limit);
  record.audio.insert(record.audio.end(), data, data + 2 * taken);
  return taken;
}

inline void input_poll() { ++record.polls; }

inline int16_t input_state(unsigned port, unsigned device, unsigned, unsigned id) {
  // The mask has 16 bits, so larger ids are answered with 0. With pressed_buttons at 0x0008, only
  // id 3 gives 1.
  if (port != 0 || device != retro_device_joypad || id > 15) return 0;
  return (record.pressed_buttons >> id) & 1;
}

// F is deduced from the field, so the cast gives exactly that field's type. The result goes
// through a pointer because ASSERT macros need a function returning void.
template <typename F>
void look_up(void* handle, const char* name, F* function) {
  *function = reinterpret_cast<F>(dlsym(handle, name));
  ASSERT_NE(*function, nullptr) << name << " is not exported";
}

inline void open_core(core_api* api) {
  // RTLD_NOW resolves the core's undefined functions here, so a missing one fails the load instead
  // of a later call. RTLD_LOCAL keeps the core's symbols from serving libraries loaded afterwards.
  api->handle = dlopen(MARVELO_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
  // Must stop here: on Linux a null handle makes dlsym search the symbols already loaded in the
  // process.
  ASSERT_NE(api->handle, nullptr) << dlerror();
  void* h = api->handle;
  look_up(h, "retro_set_environment", &api->set_environment);
  look_up(h, "retro_set_video_refresh", &api->set_video_refresh);
  look_up(h, "retro_set_audio_sample", &api->set_audio_sample);
  look_up(h, "retro_set_audio_sample_batch", &api->set_audio_sample_batch);
  look_up(h, "retro_set_input_poll", &api->set_input_poll);
  look_up(h, "retro_set_input_state", &api->set_input_state);
  look_up(h, "retro_init", &api->init);
  look_up(h, "retro_deinit", &api->deinit);
  look_up(h, "retro_api_version", &api->api_version);
  look_up(h, "retro_get_system_info", &api->get_system_info);
  look_up(h, "retro_get_system_av_info", &api->get_system_av_info);
  look_up(h, "retro_reset", &api->reset);
  look_up(h, "retro_run", &api->run);
  look_up(h, "retro_serialize_size", &api->serialize_size);
  look_up(h, "retro_serialize", &api->serialize);
  look_up(h, "retro_unserialize", &api->unserialize);
  look_up(h, "retro_load_game", &api->load_game);
  look_up(h, "retro_unload_game", &api->unload_game);
  look_up(h, "retro_get_memory_data", &api->get_memory_data);
  look_up(h, "retro_get_memory_size", &api->get_memory_size);
}

// A fresh folder under the system's temporary folder, removed with the object.
class temp_folder {
 public:
  temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marvelo-libretro-XXXXXX");
    // mkdtemp replaces the X characters in place, so path_ takes the pattern afterwards. On
    // failure path_ stays empty, which the fixtures check.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~temp_folder() {
    // The overload with an error code is used because a destructor must not throw when removal
    // fails.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  // Copies a file in and returns the copy's path.
  std::filesystem::path copy_in(const std::filesystem::path& from) const {
    // The file name is kept because a colour script is matched to its ROM by name.
    const std::filesystem::path to = path_ / from.filename();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    return to;
  }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int run_command(const std::string& command) {
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code. A command ended by a signal gives -1, so
  // it cannot pass for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The picture of marvelo-headless after the given frames, as 8-bit RGB.
inline std::vector<uint8_t> headless_picture(const std::filesystem::path& rom, long frames,
                                             const std::string& extra = "") {
  // Written beside the ROM and removed below, so the ROM has to be in a writable folder, such as a
  // temp_folder copy.
  const std::filesystem::path png = rom.string() + ".headless.png";
  const std::string command = quoted(MARVELO_HEADLESS) + " " + quoted(rom) + " --frames " +
                              std::to_string(frames) + " --png " + quoted(png) + " " + extra +
                              " >/dev/null 2>&1";
  EXPECT_EQ(run_command(command), 0) << command;
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  EXPECT_EQ(png_read_rgb8(png.c_str(), &rgb, &width, &height), 1) << png;
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 144);
  std::filesystem::remove(png);
  return rgb;
}

// An RGB565 picture widened to 8-bit RGB the way marvelo-headless writes its PNGs.
inline std::vector<uint8_t> widen(const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (uint16_t p : pixels) {
    // The top bits are repeated in the low ones, so full intensity becomes 255 and not 248. 0x9DC1
    // splits into 19, 46 and 1, which widen to 156, 186 and 8.
    const unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    rgb.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
    rgb.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
    rgb.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
  }
  return rgb;
}

inline size_t differing_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Pictures of different sizes give SIZE_MAX, so they can never pass for equal.
  if (a.size() != b.size()) return SIZE_MAX;
  size_t count = 0;
  for (size_t i = 0; i + 2 < a.size(); i += 3)
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++count;
  return count;
}

// The paths below are built from these two folders and must stay after them, since they are
// initialised in order of definition.
inline const std::filesystem::path shared_dir = MARVELO_SHARED_DIR;
inline const std::filesystem::path binary_dir = MARVELO_BINARY_DIR;
inline const std::filesystem::path instr_timing_rom =
    shared_dir / "testroms/blargg/instr_timing/instr_timing.gb";
inline const std::filesystem::path demo_rom = binary_dir / "demo/demo.gb";
inline const std::filesystem::path demo_script = binary_dir / "demo/demo.gb.pal.ini";

// Copies the demo and its colour script into a folder.
inline std::filesystem::path copy_demo(const temp_folder& folder) {
  // The script must lie in the ROM's folder before the ROM is loaded; the path returned is the
  // ROM's.
  folder.copy_in(demo_script);
  return folder.copy_in(demo_rom);
}

}  // namespace libretro_test
