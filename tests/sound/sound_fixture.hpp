#pragma once
// The sound unit driven by register writes at chosen clock cycles of a frame, as the clock
// would bring it to them, and the samples of each frame collected.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/clock.hpp"
#include "core/mem.hpp"
#include "sound/sound.hpp"

constexpr double samples_per_cycle = 44100.0 / 4194304.0;

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(mem_io, 0, sizeof mem_io);
    sound_set_rate_trim(0);
    sound_init();
    // Nothing left behind by an earlier test to give the timer or end the frame early.
    clock_lazy_left = clock_lazy_due = 0;
    clock_begin_frame(0);  // also starts the sound's frame
  }
  void TearDown() override { sound_set_rate_trim(0); }

  // The clock standing at cycle of the current frame (one the machine did not lengthen).
  static void at(int32_t cycle) { clock_frame_cycles_left = clock_frame_cycles - cycle; }
  static void write(int32_t cycle, uint8_t index, uint8_t value) {
    at(cycle);
    sound_write(index, value);
  }
  static uint8_t read(int32_t cycle, uint8_t index) {
    at(cycle);
    return sound_read(index);
  }

  // Ends the frame after length clock cycles, appends its samples to left and right, and
  // starts the next; the frame's sample count.
  int end_frame(int32_t length = clock_frame_cycles) {
    at(length);
    sound_end_frame(length);
    std::vector<int16_t> block(2 * 2048);
    const int count = sound_frame_samples(block.data(), 2048);
    for (int i = 0; i < count; ++i) {
      left.push_back(block[2 * i]);
      right.push_back(block[2 * i + 1]);
    }
    clock_begin_frame(0);
    return count;
  }
  void run_frames(int frames) {
    for (int i = 0; i < frames; ++i) end_frame();
  }

  // Sound on, both master volumes full, every channel to both sides.
  static void power_full() {
    write(0, 0x26, 0x80);
    write(0, 0x24, 0x77);
    write(0, 0x25, 0xFF);
  }

  std::vector<int16_t> left, right;
};

// Root mean square of samples [first, last).
inline double rms(const std::vector<int16_t>& s, size_t first, size_t last) {
  double sum = 0;
  for (size_t i = first; i < last; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(last - first));
}

// Pitch error in cents of a measured frequency against the expected one.
inline double cents(double measured, double expected) {
  return 1200.0 * std::log2(measured / expected);
}
