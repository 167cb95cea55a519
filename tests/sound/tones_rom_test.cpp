// Runs tests/roms/sound_tones.s in marvelo-headless and checks the WAV it writes: four tones,
// each 30 frames long, with the expected pitch, separated by silence.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/headless.hpp"

namespace {

constexpr double samples_per_frame = 70224.0 * 44100.0 / 4194304.0;  // 738.4 samples

// Left and right channels of a 16-bit stereo WAV; empty if the file is not one.
struct stereo {
  std::vector<int16_t> left, right;
};

stereo read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  stereo out;
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
      std::memcmp(&bytes[8], "WAVE", 4))
    return out;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, &bytes[at + 4], 4);
    if (!std::memcmp(&bytes[at], "data", 4)) {
      const size_t frames = std::min<size_t>(size, bytes.size() - at - 8) / 4;
      for (size_t i = 0; i < frames; ++i) {
        std::array<int16_t, 2> frame;
        std::memcpy(frame.data(), &bytes[at + 8 + 4 * i], 4);
        out.left.push_back(frame[0]);
        out.right.push_back(frame[1]);
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

struct region {
  size_t first, last;  // first and last sounding sample
};

// Stretches of sound: a gap of more than min_gap silent samples separates two of them.
std::vector<region> sounding_regions(const std::vector<int16_t>& samples, size_t min_gap) {
  std::vector<region> regions;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (!samples[i]) continue;
    if (regions.empty() || i - regions.back().last > min_gap)
      regions.push_back({i, i});
    else
      regions.back().last = i;
  }
  return regions;
}

// Upward crossings of the stretch's mean, per second at 44100 Hz.
double rising_crossings_per_second(const std::vector<int16_t>& samples, const region& r) {
  double mean = 0;
  for (size_t i = r.first; i <= r.last; ++i) mean += samples[i];
  mean /= double(r.last - r.first + 1);
  int crossings = 0;
  for (size_t i = r.first + 1; i <= r.last; ++i)
    crossings += samples[i - 1] < mean && samples[i] >= mean;
  return crossings * 44100.0 / double(r.last - r.first);
}

TEST(SoundTonesRom, PlaysFourTonesAtTheirPitchWithSilenceBetween) {
  const std::string rom = MARVELO_BINARY_DIR "/roms/sound_tones.gb";
  const std::string wav = MARVELO_BINARY_DIR "/sound_tones_test.wav";
  ASSERT_TRUE(std::ifstream(rom).good()) << rom << " was not built";
  std::remove(wav.c_str());
  const std::vector<std::string> arguments = {rom, "--frames", "230", "--wav", wav};
  ASSERT_EQ(test_support::run_headless(arguments).status, 0)
      << test_support::command_line(arguments);

  const stereo audio = read_wav(wav);
  ASSERT_GE(audio.left.size(), size_t(229 * samples_per_frame));
  EXPECT_EQ(audio.left, audio.right) << "every channel is routed to both sides alike";

  const std::vector<region> tones = sounding_regions(audio.left, 2000);
  ASSERT_EQ(tones.size(), 4u);
  // Expected pitches after the 16.16 step is truncated; the noise entry is its rate of rising
  // edges: 48695 / 65536 table bits per sample, a quarter of them rising.
  constexpr std::array<double, 4> expected_hz = {511.4, 1023.9, 340.5, 8191.0};
  constexpr std::array<double, 4> tolerance = {0.01, 0.01, 0.01, 0.1};
  size_t silent_since = 0;
  for (size_t t = 0; t < tones.size(); ++t) {
    const region& r = tones[t];
    const double gap_frames = double(r.first - silent_since) / samples_per_frame;
    EXPECT_GT(gap_frames, t == 0 ? 9.0 : 19.0) << "silence before tone " << t;
    const double length_frames = double(r.last - r.first + 1) / samples_per_frame;
    EXPECT_NEAR(length_frames, 30.0, 1.0) << "tone " << t;
    const double hz = rising_crossings_per_second(audio.left, r);
    EXPECT_NEAR(hz, expected_hz[t], expected_hz[t] * tolerance[t]) << "tone " << t;
    for (size_t i = r.first; i <= r.last; ++i) {
      ASSERT_TRUE(audio.left[i] == 0 || audio.left[i] == 6720) << "tone " << t << " sample " << i;
    }
    silent_since = r.last + 1;
  }
  EXPECT_GT(double(audio.left.size() - silent_since) / samples_per_frame, 19.0) << "silent end";
}

}  // namespace
