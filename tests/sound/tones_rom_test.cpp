// Runs tests/roms/sound_tones.s in marvelo-headless and checks the WAV it writes: four tones,
// each 30 frames long, at the pitch of their period in clock cycles, separated by silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Stretches of sound: samples beyond the threshold, a gap of more than min_gap quieter ones
// between two stretches.
std::vector<region> sounding_regions(const std::vector<int16_t>& samples, int threshold,
                                     size_t min_gap) {
  std::vector<region> regions;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) <= threshold) continue;
    if (regions.empty() || i - regions.back().last > min_gap)
      regions.push_back({i, i});
    else
      regions.back().last = i;
  }
  return regions;
}

// Upward crossings of 0 per second at 44100 Hz, from the first to the last crossing, each
// placed between its samples: the output is centred on 0, so a tone crosses once a cycle.
double rising_crossings_per_second(const std::vector<int16_t>& samples, const region& r) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = r.first + 1; i <= r.last; ++i) {
    if (!(samples[i - 1] < 0 && samples[i] >= 0)) continue;
    const double at = double(i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]);
    if (first < 0) first = at;
    last = at;
    ++crossings;
  }
  return crossings > 1 ? (crossings - 1) * 44100.0 / (last - first) : 0;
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

  // A tone's steps are +-3840 (DAC step 15 at master volume 8 of 8); the capacitor lets each
  // switch-off decay within a few frames.
  // The ROM's first write switches off the DAC that the boot ROM left on: a click, a
  // stretch far shorter than a tone.
  std::vector<region> tones = sounding_regions(audio.left, 600, 2000);
  ASSERT_FALSE(tones.empty());
  if (tones.front().last - tones.front().first < 1000) {
    EXPECT_LT(tones.front().first, 100u);
    tones.erase(tones.begin());
  }
  ASSERT_EQ(tones.size(), 4u);
  // 131072 / (2048 - x) for the squares, 65536 / (2048 - x) for the wave; the noise's rising
  // edges come a quarter of its 32768 shifts a second.
  constexpr std::array<double, 4> expected_hz = {512.0, 1024.0, 65536.0 / 192, 8192.0};
  constexpr std::array<double, 4> tolerance = {0.0005, 0.0005, 0.0005, 0.15};
  size_t silent_since = 0;
  for (size_t t = 0; t < tones.size(); ++t) {
    const region& r = tones[t];
    const double gap_frames = double(r.first - silent_since) / samples_per_frame;
    EXPECT_GT(gap_frames, t == 0 ? 9.0 : 15.0) << "silence before tone " << t;
    const double length_frames = double(r.last - r.first + 1) / samples_per_frame;
    EXPECT_NEAR(length_frames, 30.0, 1.5) << "tone " << t;
    // Measured past the switch-on and its settling on the capacitor.
    const region middle{r.first + 4000, r.last - 1000};
    const double hz = rising_crossings_per_second(audio.left, middle);
    EXPECT_NEAR(hz, expected_hz[t], expected_hz[t] * tolerance[t]) << "tone " << t;
    int low = 0, high = 0;
    for (size_t i = middle.first; i <= middle.last; ++i) {
      low = std::min<int>(low, audio.left[i]);
      high = std::max<int>(high, audio.left[i]);
    }
    if (t < 3) {
      // A step of 7680 each edge, from a level the capacitor has let droop, with the
      // band-limited step's overshoot.
      EXPECT_GT(high - low, 7680) << "tone " << t;
      EXPECT_LT(high - low, 11000) << "tone " << t;
      EXPECT_LT(std::abs(high + low), 1200) << "tone " << t << " is centred";
    }
    silent_since = r.last + 1;
  }
  EXPECT_GT(double(audio.left.size() - silent_since) / samples_per_frame, 15.0) << "silent end";
}

}  // namespace
