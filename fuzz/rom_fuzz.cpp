// Treats each input as a cartridge: the bytes become the ROM image (repeated up to 32 KiB, so
// a short input still fills the header and the entry point), written to a file and loaded with
// emu_load_cart, then run for a bounded number of frames with joypad states taken from the input.
// A real ROM given as a seed runs unchanged. Along the way the sound is rendered as the audio
// thread would, and a save state is written and read back.
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/emu.hpp"
#include "core/io.hpp"
#include "dbg/dbg.hpp"
#include "save/save.hpp"
#include "sound/sound.hpp"

namespace {

constexpr size_t smallest_image = 32768;
constexpr size_t bank_bytes = 16384;
// Larger inputs are cut here: bigger images only slow each run down.
constexpr size_t largest_image = 1024 * 1024;
constexpr int frames_per_run = 30;
constexpr int state_round_trip_frame = 15;
// Samples at 44100 Hz that one frame of 70224 clock cycles lasts, rounded up.
constexpr int samples_per_frame = 739;
// The joypad state of frame f is the byte f from the end of the input: lines 0-7 as bits.
constexpr size_t joypad_bytes = frames_per_run;

std::string rom_path;
std::vector<uint8_t> image;
std::vector<uint8_t> state;
std::array<int16_t, 2 * samples_per_frame> samples;

// Diagnostics are flushed line by line; a stream that drops its bytes costs no system call.
ssize_t drop_bytes(void*, const char*, size_t size) { return static_cast<ssize_t>(size); }

void set_up_once() {
  // Diagnostics go nowhere and their key waits meet end of file at once.
  FILE* sink =
      fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, drop_bytes, nullptr, nullptr});
  FILE* empty = std::fopen("/dev/null", "r");
  if (!sink || !empty) std::abort();
  dbg_set_streams(sink, sink, empty);
  char folder[] = "/dev/shm/marvelo_rom_fuzz_XXXXXX";
  char fallback[] = "/tmp/marvelo_rom_fuzz_XXXXXX";
  const char* made = mkdtemp(folder);
  if (!made) made = mkdtemp(fallback);
  if (!made) std::abort();
  rom_path = std::string(made) + "/fuzz.gb";
}

void build_image(const uint8_t* data, size_t size) {
  size_t length = size < largest_image ? size : largest_image;
  size_t image_size = length < smallest_image ? smallest_image : length;
  image_size = (image_size + bank_bytes - 1) / bank_bytes * bank_bytes;
  image.assign(image_size, 0xFF);
  if (length == 0) return;
  const size_t filled = length < smallest_image ? smallest_image : length;
  for (size_t i = 0; i < filled; ++i) image[i] = data[i % length];
}

bool write_rom_file() {
  FILE* file = std::fopen(rom_path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  return std::fclose(file) == 0 && written;
}

uint8_t joypad_state(const uint8_t* data, size_t size, int frame) {
  if (size < joypad_bytes) return 0;
  return data[size - joypad_bytes + static_cast<size_t>(frame)];
}

void run_frames(const uint8_t* data, size_t size) {
  uint8_t held = 0;
  for (int frame = 0; frame < frames_per_run; ++frame) {
    const uint8_t wanted = joypad_state(data, size, frame);
    for (int line = 0; line < 8; ++line) {
      const uint8_t bit = static_cast<uint8_t>(1u << line);
      if ((wanted ^ held) & bit) io_key_press(line, (wanted & bit) ? 1 : 0);
    }
    held = wanted;
    if (frame == state_round_trip_frame) {
      state.resize(save_state_size());
      const uint32_t written =
          save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size()));
      if (written == 0 || !load_state_from_buffer(state.data(), written)) std::abort();
    }
    // Drawing every fourth frame samples the renderer's inputs at a third of the cost.
    emu_do_frame(frame % 4 == 3);
    sound_frame_samples(samples.data(), samples_per_frame);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (rom_path.empty()) set_up_once();
  build_image(data, size);
  if (!write_rom_file()) std::abort();
  // A readable regular file that fits emu_file_name always loads.
  if (!emu_load_cart(rom_path.c_str())) std::abort();
  run_frames(data, size);
  return 0;
}
