/*
 * Drives a fresh audio_queue in each case on one thread, with push as the producer and pop as the
 * device, and checks the samples that come out, the fill left behind and the rate trim. The target
 * is set before the first push, because it decides both when playback begins and how much fits.
 * Counts are in stereo frames, so each buffer holds two values per frame.
 */
#include "shell/audio_queue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int full_volume = 256;

// Stereo frames with left = right = the frame's number (from `first`).
std::vector<int16_t> numbered(int first, int frames) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i) s.insert(s.end(), 2, static_cast<int16_t>(first + i));
  return s;
}

TEST(AudioQueue, WaitsForItsTargetThenRampsUpAndKeepsEverySampleInOrder) {
  auto q = std::make_unique<audio_queue>();
  q->set_target(1000);
  // One frame short of the target, so the pop must give silence and take nothing. The -1 in the
  // buffer shows that pop writes the zeros itself.
  const std::vector<int16_t> first = numbered(10000, 999);
  EXPECT_EQ(q->push(first.data(), 999), 999);
  std::vector<int16_t> out(2 * 512, -1);
  q->pop(out.data(), 512, full_volume, false);
  for (int16_t v : out) EXPECT_EQ(v, 0) << "played before the target fill";
  // Carries the numbering on from 10998. 999 + 1001 = 2000 frames is twice the target, so the
  // queue is full and takes no further frame.
  const std::vector<int16_t> more = numbered(10999, 1001);
  EXPECT_EQ(q->push(more.data(), 1001), 1001);
  EXPECT_EQ(q->push(more.data(), 1), 0) << "room for twice the target only";
  std::vector<int16_t> all(2 * 2000);
  q->pop(all.data(), 2000, full_volume, false);
  for (int i = 0; i < 2000; ++i) {
    // The gain climbs one step a frame: frame 0 plays at 1 / audio_ramp_frames, and from frame
    // audio_ramp_frames - 1 on the samples are unchanged.
    const int gain = i + 1 < audio_ramp_frames ? i + 1 : audio_ramp_frames;
    EXPECT_EQ(all[2 * i], (10000 + i) * gain / audio_ramp_frames) << i;
    EXPECT_EQ(all[2 * i + 1], all[2 * i]);
  }
  EXPECT_EQ(q->fill(), 0);
}

TEST(AudioQueue, StopAndRunningDryFallToSilenceWithoutAJump) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stop" : "dry");
    auto q = std::make_unique<audio_queue>();
    q->set_target(1000);
    const std::vector<int16_t> level(2 * 2000, 20000);
    q->push(level.data(), 2000);
    std::vector<int16_t> out(2 * 1700);
    q->pop(out.data(), 1700, full_volume, false);  // past the ramp up, 300 frames left
    ASSERT_EQ(out.back(), 20000);
    q->pop(out.data(), 1700, full_volume, stop);
    // The buffer is reused, so the seam between the two pops is measured against 20000, the last
    // sample of the first.
    int largest_step = std::abs(out[0] - 20000);
    for (int i = 1; i < 1700; ++i)
      largest_step = std::max(largest_step, std::abs(out[2 * i] - out[2 * i - 2]));
    EXPECT_LE(largest_step, 20000 / audio_ramp_frames + 1);
    EXPECT_EQ(out.back(), 0);
    EXPECT_TRUE(q->silent());
    if (stop) {
      EXPECT_EQ(q->fill(), 0) << "a stop drops what it did not play";
    }
  }
}

TEST(AudioQueue, VolumeScalesTheOutput) {
  auto q = std::make_unique<audio_queue>();
  q->set_target(300);
  const std::vector<int16_t> level(2 * 600, 10000);
  q->push(level.data(), 600);
  std::vector<int16_t> out(2 * 400);
  q->pop(out.data(), 400, 128, false);
  EXPECT_EQ(out.back(), 5000);
}

// A producer whose rate is off by 0.3 % against the device: with the trim applied to it the
// fill settles near the target instead of running dry or over.
TEST(AudioQueue, RateTrimHoldsTheFillNearTheTarget) {
  for (const double device_ratio : {1.003, 0.997}) {
    SCOPED_TRACE(device_ratio);
    auto q = std::make_unique<audio_queue>();
    q->set_target(2000);
    std::vector<int16_t> block(2 * 1024, 100), out(2 * 512);
    double owed = 0, produced_fraction = 0;
    int32_t trim = 0;
    int lowest = 1 << 30, highest = 0, lowest_pushed = 1 << 30, highest_pushed = 0;
    for (int frame = 0; frame < 60 * 180; ++frame) {  // three minutes
      // The trim from the previous round sets this round's production, which closes the control
      // loop. The fraction is carried over, so rounding adds no drift of its own.
      produced_fraction += 739.0 * (1.0 + trim / 1e6);
      const int produce = static_cast<int>(produced_fraction);
      produced_fraction -= produce;
      q->push(block.data(), produce);
      trim = q->rate_trim_ppm();
      if (frame > 60 * 120) {  // the last minute, seen as the rate control sees it
        lowest_pushed = std::min(lowest_pushed, q->fill());
        highest_pushed = std::max(highest_pushed, q->fill());
      }
      EXPECT_LE(std::abs(trim), audio_trim_limit_ppm);
      // The device takes whole blocks of 512: at ratio 1.003 it is owed 741.2 frames, pops once
      // and carries 229.2 over.
      owed += 739.0 * device_ratio;
      while (owed >= 512) {
        q->pop(out.data(), 512, full_volume, false);
        owed -= 512;
      }
      if (frame > 60 * 120) {
        lowest = std::min(lowest, q->fill());
        highest = std::max(highest, q->fill());
      }
    }
    EXPECT_GT(lowest, 512) << "underrun";
    EXPECT_LT(highest, q->capacity()) << "overflow";
    EXPECT_NEAR((lowest_pushed + highest_pushed) / 2, 2000, 400);
  }
}

}  // namespace
