#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/mem.hpp"
#include "sound/sound.hpp"

// Every emulated field of the four channel records, for before/after comparisons.
inline std::vector<uint32_t> sound_state() {
  std::vector<uint32_t> s;
  for (const tone_channel& t : tone_ch)
    s.insert(s.end(), {t.phase, t.volume, t.length, t.env_period, t.sweep_period, t.length_count,
                       t.env_count, t.sweep_count});
  s.insert(s.end(), {wave_ch.phase, wave_ch.length, wave_ch.length_count});
  s.insert(s.end(), {noise_ch.position, noise_ch.volume, noise_ch.length, noise_ch.env_period,
                     noise_ch.length_count, noise_ch.env_count});
  s.insert(s.end(), noise_ch.noise_table.begin(), noise_ch.noise_table.end());
  return s;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(mem_io, 0, sizeof mem_io);
    sound_init();
  }

  static void write(uint16_t address, uint8_t value) { sound_write(address, value); }

  // Master on, full volume both sides, every channel routed to both sides.
  static void master_full() {
    write(0x26, 0x80);
    write(0x24, 0x77);
    write(0x25, 0xFF);
  }

  // Renders frames stereo frames and returns them interleaved, left first.
  static std::vector<int16_t> render(int frames) {
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    sound_render(out.data(), frames);
    return out;
  }
};

// (channel sample × master level 7) >> 3, the mix of one channel at NR50 = 0x77.
constexpr int16_t at_full_master(int channel_sample) { return (channel_sample * 7) >> 3; }
