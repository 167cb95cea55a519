/*
 * Renders audio from register settings and checks the samples, the channel state left behind and
 * the registers the sweep writes back. Tests set the master registers first, then a channel's
 * registers with the trigger last, and render a number of stereo frames at 44100 Hz. The channels
 * are globals that carry on from one render call to the next, so timing is checked by rendering
 * just up to an event and one frame further. The last tests compare one long call with the same
 * stretch split into shorter ones.
 */
#include <algorithm>
#include <array>
#include <sstream>
#include <string>

#include "sound_fixture.hpp"

namespace {

using MixerTest = SoundTest;

// Starts channel 1 (base 0x10) or 2 (base 0x15) at frequency value x.
void start_square(uint16_t base, uint8_t nrx1, uint8_t nrx2, uint32_t x, uint8_t nrx4_flags) {
  sound_write(base + 1, nrx1);
  sound_write(base + 2, nrx2);
  sound_write(base + 3, x & 0xFF);
  // Goes last, because the trigger restarts the channel with the volume in NRx2 and the length
  // already loaded. x must stay below 2048, or its upper bits would run into the flags.
  sound_write(base + 4, static_cast<uint8_t>(0x80 | nrx4_flags | (x >> 8)));
}

// Reads the frequency from the registers and not from the channel, so it shows what the sweep
// wrote back.
uint32_t ch1_frequency() { return ((sound_read(0x14) & 7) << 8) | sound_read(0x13); }

// Samples are interleaved, left first, so frame i is at 2i and 2i + 1.
int16_t left(const std::vector<int16_t>& out, size_t i) { return out[2 * i]; }
int16_t right(const std::vector<int16_t>& out, size_t i) { return out[2 * i + 1]; }

TEST_F(MixerTest, Channel1HalfDutyAt512HzGives44HighSamples) {
  master_full();
  write(0x25, 0x11);
  start_square(0x10, 0x80, 0xF0, 1792, 0);
  const std::vector<int16_t> out = render(173);
  // Phase moves 6080 units a sample and a cycle is 524288. Half of that is 262144: sample 43 is at
  // 261440 and still high, sample 44 at 267520 is low. The level is volume 15 * 512 = 7680, times
  // 7 / 8 for the master, so 6720.
  for (size_t i = 0; i < 173; ++i) {
    // The cycle is 86.2 samples: high for samples 0-43, low for 44-86, high for 87-129.
    const int16_t expected = (i < 44 || (i >= 87 && i < 130)) ? 6720 : 0;
    ASSERT_EQ(left(out, i), expected) << i;
    ASSERT_EQ(right(out, i), expected) << i;
  }
}

TEST_F(MixerTest, DutyCodesSetTheHighRun) {
  constexpr std::array<size_t, 4> high_run = {11, 22, 44, 65};  // samples at a step of 6080
  for (uint8_t duty = 0; duty < 4; ++duty) {
    SetUp();
    master_full();
    start_square(0x10, static_cast<uint8_t>(duty << 6), 0xF0, 1792, 0);
    // 86 samples are just short of one cycle, so only one high run is counted; the division by 2
    // is for the two sides. At one eighth duty the run is 65536 / 6080 = 10.8, which takes 11
    // samples.
    const std::vector<int16_t> out = render(86);
    const size_t high = std::count(out.begin(), out.end(), 6720) / 2;
    EXPECT_EQ(high, high_run[duty]) << int(duty);
    EXPECT_EQ(left(out, high_run[duty] - 1), 6720) << int(duty);
  }
}

TEST_F(MixerTest, LengthEnableSilencesSquareAfterLength) {
  for (uint8_t enable : {0x00, 0x40}) {
    SetUp();
    master_full();
    start_square(0x15, 0x80, 0xF0, 1792, enable);
    const std::vector<int16_t> out = render(11025 + 200);
    const auto tail_begin = out.begin() + 2 * 11025;
    const bool tail_sounds = std::any_of(tail_begin, out.end(), [](int16_t s) { return s != 0; });
    // These 200 values are 100 frames, longer than the 86-frame cycle, so a sounding tone must
    // show a nonzero value in them. The same holds for the 200 frames of the tail.
    const bool head_sounds = std::any_of(tail_begin - 200, tail_begin, [](int16_t s) { return s; });
    EXPECT_TRUE(head_sounds) << int(enable);
    EXPECT_EQ(tail_sounds, enable == 0) << int(enable);
  }
}

struct envelope_case {
  uint16_t nrx2_address;
  uint8_t nrx2;
  int samples;
  uint8_t expected_volume;
};

TEST_F(MixerTest, EnvelopeStepsEveryPeriodAndStopsAtTheLimits) {
  // 0xF1 is volume 15, falling, one step per 689 samples, so the first step comes with sample 689
  // and not 688. Counts past the last step show that the volume stays at 0 or 15 and does not
  // wrap; period 0 in 0xF0 means no steps at all.
  const std::array<envelope_case, 10> cases = {{
      {0x12, 0xF1, 688, 15},
      {0x12, 0xF1, 689, 14},
      {0x12, 0xF1, 689 * 15, 0},
      {0x12, 0xF1, 689 * 18, 0},
      {0x17, 0x09, 689 * 3, 3},
      {0x17, 0x09, 689 * 20, 15},
      {0x12, 0xF0, 5000, 15},
      {0x21, 0xF2, 1378 * 2, 13},
      {0x21, 0x09, 689 * 16, 15},
      {0x21, 0x31, 689 * 5, 0},
  }};
  for (const envelope_case& c : cases) {
    SetUp();
    master_full();
    start_square(0x10, 0x00, mem_io[0x12], 1792, 0);
    start_square(0x15, 0x00, 0, 1792, 0);
    write(0x20, 0x00);
    // Written after the tones are triggered: an NRx2 write loads the volume and restarts the step
    // counter itself, so the sample counts run from here. The noise trigger that follows loads the
    // same volume again.
    write(c.nrx2_address, c.nrx2);
    write(0x23, 0x80);
    render(c.samples);
    const uint8_t volume = c.nrx2_address == 0x12   ? tone_ch[0].volume
                           : c.nrx2_address == 0x17 ? tone_ch[1].volume
                                                    : noise_ch.volume;
    EXPECT_EQ(volume, c.expected_volume)
        << std::hex << c.nrx2_address << " " << int(c.nrx2) << std::dec << " " << c.samples;
  }
}

TEST_F(MixerTest, EnvelopeVolumeAppliesFromTheNextSample) {
  master_full();
  write(0x25, 0x08);
  // With all bits set the noise holds a constant level, so the output shows the volume alone.
  std::fill(noise_ch.noise_table.begin(), noise_ch.noise_table.end(), 0xFF);
  write(0x20, 0x00);
  write(0x21, 0xF1);
  write(0x23, 0x80);
  const std::vector<int16_t> out = render(690);
  // Sample 688 is the 689th: the step happens after it has been mixed, and sample 689 is the first
  // at volume 14.
  EXPECT_EQ(right(out, 688), at_full_master(15 * 512));
  EXPECT_EQ(right(out, 689), at_full_master(14 * 512));
}

struct sweep_case {
  uint8_t nr10;
  uint32_t x0;
  int samples;
  uint32_t expected_x;
};

TEST_F(MixerTest, SweepStepsEveryPeriodPlusOneAndWritesFrequencyBack) {
  // Period 1 is 344 samples, and the step comes one sample later, at 345. 0x11 adds x >> 1: 1024
  // becomes 1536, then 2304, which is limited to 2047. 0x19 subtracts instead, giving 512 and 256.
  // 0x23 has period 2 and shift 3, so 1000 + 125 = 1125 at sample 690.
  const std::array<sweep_case, 9> cases = {{
      {0x11, 1024, 344, 1024},
      {0x11, 1024, 345, 1536},
      {0x11, 1024, 690, 2047},
      {0x11, 1024, 345 * 4, 2047},
      {0x19, 1024, 345, 512},
      {0x19, 1024, 690, 256},
      {0x10, 100, 345, 200},
      {0x18, 100, 345, 0},
      {0x23, 1000, 690, 1125},
  }};
  for (const sweep_case& c : cases) {
    SetUp();
    master_full();
    write(0x10, c.nr10);
    start_square(0x10, 0x00, 0xF0, c.x0, 0x40);
    render(c.samples);
    EXPECT_EQ(ch1_frequency(), c.expected_x)
        << std::hex << int(c.nr10) << std::dec << " " << c.x0 << " " << c.samples;
    // 0x40 is the length enable set at the start. The write-back may replace only the three
    // frequency bits and must not set the trigger bit.
    EXPECT_EQ(sound_read(0x14) & 0xF8, 0x40) << "other NR14 bits kept";
  }
}

TEST_F(MixerTest, SweepChangesThePhaseStepAtOnce) {
  master_full();
  write(0x10, 0x11);
  start_square(0x10, 0x00, 0xF0, 1024, 0);
  render(345);
  const uint32_t before = tone_ch[0].phase;
  // The step for x = 1024 is 1520; one more sample must already move by the new 3040.
  render(1);
  EXPECT_EQ(tone_ch[0].phase - before, 3040u) << "x = 1536 is 256 Hz";
}

struct step_case {
  uint32_t x;
  uint32_t square_step;  // 0 where the tone is silenced
  uint32_t wave_step;
};

// Channel 1 on the right, the wave on the left, both at frequency value x.
void start_square_and_wave(uint32_t x) {
  start_square(0x10, 0xC0, 0xF0, x, 0);
  // Nibbles alternate between 15 and 0, so the wave has both sounding and silent samples.
  for (uint16_t a = 0x30; a < 0x40; ++a) sound_write(a, 0xF0);
  sound_write(0x1A, 0x80);
  sound_write(0x1B, 0x00);
  sound_write(0x1C, 0x20);
  sound_write(0x1D, x & 0xFF);
  sound_write(0x1E, static_cast<uint8_t>(0x80 | (x >> 8)));
}

bool side_sounds(const std::vector<int16_t>& out, int side) {
  for (size_t i = side; i < out.size(); i += 2)
    if (out[i] != 0) return true;
  return false;
}

TEST_F(MixerTest, FrequencyStepsAndSilenceFromHalfTheOutputRate) {
  // The square runs at 131072 / (2048 - x) Hz and the wave at half that. The square is still heard
  // at 2042, 21845 Hz, but not at 2043, 26214 Hz, which is above half of 44100; the wave passes
  // the same limit between 2045 and 2046.
  const std::array<step_case, 8> cases = {{
      {0, 760, 1504},
      {1792, 6080, 12160},
      {2000, 32448, 64896},
      {2042, 259704, 519360},
      {2043, 0, 623296},
      {2045, 0, 1038816},
      {2046, 0, 0},
      {2047, 0, 0},
  }};
  for (const step_case& c : cases) {
    SetUp();
    master_full();
    write(0x25, 0x41);
    start_square_and_wave(c.x);
    // The trigger has just set both phases to 0, so after one sample each phase equals its step.
    render(1);
    if (c.square_step) {
      EXPECT_EQ(tone_ch[0].phase, c.square_step) << c.x;
    }
    if (c.wave_step) {
      EXPECT_EQ(wave_ch.phase, c.wave_step) << c.x;
    }
    const std::vector<int16_t> out = render(400);
    EXPECT_EQ(side_sounds(out, 1), c.square_step != 0) << c.x;
    EXPECT_EQ(side_sounds(out, 0), c.wave_step != 0) << c.x;
  }
}

TEST_F(MixerTest, WaveLevelsScaleTheNibble) {
  // Level 1 plays the nibble in full, 15 * 512 = 7680, level 2 halves it and level 3 quarters it;
  // level 0 is silent. Equal nibbles in wave RAM keep the output constant, so the phase does not
  // matter.
  constexpr std::array<int, 4> sample_for_level = {0, 7680, 3840, 1920};
  for (int level = 0; level < 4; ++level) {
    for (uint8_t nr30 : {0x80, 0x00}) {
      SetUp();
      master_full();
      write(0x25, 0x04);
      for (uint16_t a = 0x30; a < 0x40; ++a) write(a, 0xFF);
      write(0x1A, nr30);
      write(0x1B, 0x00);
      write(0x1C, static_cast<uint8_t>(level << 5));
      write(0x1E, 0x87);
      const std::vector<int16_t> out = render(64);
      const int expected = nr30 ? sample_for_level[level] : 0;
      for (size_t i = 0; i < 64; ++i) ASSERT_EQ(right(out, i), at_full_master(expected)) << level;
      EXPECT_NE(wave_ch.phase, 0u) << "the channel advances while muted";
    }
  }
}

TEST_F(MixerTest, WavePlaysUpperNibbleFirst) {
  master_full();
  write(0x25, 0x40);
  write(0x30, 0xF3);
  write(0x31, 0x9C);
  write(0x1A, 0x80);
  write(0x1B, 0x00);
  write(0x1C, 0x20);
  write(0x1D, 2000 & 0xFF);
  write(0x1E, 0x80 | (2000 >> 8));  // 64896 per sample: sample p plays at outputs p+1 on
  // A nibble lasts 65536 phase units. Output 1, at 64896, is still in the first nibble, output 2,
  // at 129792, is in the second (3), and output 3, at 194688, in the third (9).
  const std::vector<int16_t> out = render(5);
  EXPECT_EQ(left(out, 0), at_full_master(15 * 512));
  EXPECT_EQ(left(out, 2), at_full_master(3 * 512));
  EXPECT_EQ(left(out, 3), at_full_master(9 * 512));
  EXPECT_EQ(left(out, 4), at_full_master(12 * 512));
}

TEST_F(MixerTest, WaveRetriggerRestartsAnExpiredChannel) {
  master_full();
  for (uint16_t a = 0x30; a < 0x40; ++a) write(a, 0xFF);
  write(0x1A, 0x80);
  write(0x1B, 0xFF);  // 172 samples
  write(0x1C, 0x20);
  write(0x1E, 0xC0);
  std::vector<int16_t> out = render(400);
  EXPECT_EQ(left(out, 171), at_full_master(7680));
  EXPECT_EQ(left(out, 172), 0);
  EXPECT_EQ(left(out, 399), 0);
  write(0x1E, 0xC0);
  out = render(200);
  EXPECT_EQ(left(out, 0), at_full_master(7680)) << "sounds again after the trigger";
  EXPECT_EQ(left(out, 172), 0) << "for a fresh length";
  // The counter stops at the length and does not run on through the 28 silent samples after it.
  EXPECT_EQ(wave_ch.length_count, 172);
}

TEST_F(MixerTest, NoiseStepFromDivisorAndShift) {
  // The upper nibble shifts the step right: 0xF7 is 0x07 shifted by 15, and 55652 >> 15 = 1, so
  // even this slow setting moves on.
  const std::array<std::pair<uint8_t, uint32_t>, 5> cases = {{
      {0x55, 2434},
      {0x00, 97390},
      {0x07, 55652},
      {0xF0, 23},
      {0xF7, 1},
  }};
  for (const auto& [nr43, step] : cases) {
    SetUp();
    master_full();
    write(0x20, 0x00);
    write(0x21, 0xF0);
    write(0x22, nr43);
    write(0x23, 0x80);
    render(100);
    EXPECT_EQ(noise_ch.position, 100 * step) << std::hex << int(nr43);
  }
}

// Only the first 128 table bits reach the 7-bit mode; the 15-bit mode reads beyond them.
TEST_F(MixerTest, NoiseWidthsReadTheirPartOfTheTable) {
  struct width_case {
    uint8_t nr43;
    uint8_t first_16_bytes;
    uint8_t rest;
    bool expect_high;
    bool expect_low;
  };
  // The two parts of the table hold opposite bits. The 7-bit mode must give only the level of the
  // first 16 bytes, while the 15-bit mode must give both, whichever part comes first.
  const std::array<width_case, 4> cases = {{
      {0x08, 0x00, 0xFF, false, true},
      {0x08, 0xFF, 0x00, true, false},
      {0x00, 0x00, 0xFF, true, true},
      {0x00, 0xFF, 0x00, true, true},
  }};
  for (const width_case& c : cases) {
    SetUp();
    master_full();
    auto& table = noise_ch.noise_table;
    std::fill(table.begin(), table.begin() + 16, c.first_16_bytes);
    std::fill(table.begin() + 16, table.end(), c.rest);
    write(0x20, 0x00);
    write(0x21, 0xF0);
    write(0x22, c.nr43);  // 97390 per sample: bit 128 is passed after 87 samples
    write(0x23, 0x80);
    const std::vector<int16_t> out = render(2000);
    EXPECT_EQ(std::count(out.begin(), out.end(), at_full_master(7680)) > 0, c.expect_high)
        << int(c.nr43) << " " << int(c.first_16_bytes);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0) > 0, c.expect_low)
        << int(c.nr43) << " " << int(c.first_16_bytes);
  }
}

TEST_F(MixerTest, NoiseLengthAndEnable) {
  for (uint8_t enable : {0x00, 0x40}) {
    SetUp();
    master_full();
    std::fill(noise_ch.noise_table.begin(), noise_ch.noise_table.end(), 0xFF);
    // Length data 63 is 172 samples, so sample 171 is the last one that sounds when the enable bit
    // is set.
    write(0x20, 0x3F);
    write(0x21, 0xF0);
    write(0x23, 0x80 | enable);
    const std::vector<int16_t> out = render(400);
    EXPECT_EQ(left(out, 171), at_full_master(7680));
    EXPECT_EQ(left(out, 172), enable ? 0 : at_full_master(7680)) << int(enable);
  }
}

struct routing_case {
  uint8_t nr50;
  uint8_t nr51;
  int16_t left;
  int16_t right;
};

TEST_F(MixerTest, Nr50AndNr51RouteAndScaleEachSide) {
  // First samples: channel 1 7680, channel 2 4096, wave 3840, noise 512.
  const std::array<routing_case, 9> cases = {{
      {0x77, 0xFF, (16128 * 7) >> 3, (16128 * 7) >> 3},
      {0x77, 0x00, 0, 0},
      {0x77, 0x10, (7680 * 7) >> 3, 0},
      {0x77, 0x02, 0, (4096 * 7) >> 3},
      {0x77, 0x48, (3840 * 7) >> 3, (512 * 7) >> 3},
      {0x77, 0x84, (512 * 7) >> 3, (3840 * 7) >> 3},
      {0x70, 0xFF, (16128 * 7) >> 3, 0},
      {0x07, 0xFF, 0, (16128 * 7) >> 3},
      {0x31, 0x3C, (11776 * 3) >> 3, (4352 * 1) >> 3},
  }};
  for (const routing_case& c : cases) {
    SetUp();
    write(0x26, 0x80);
    write(0x24, c.nr50);
    write(0x25, c.nr51);
    start_square(0x10, 0x80, 0xF0, 1792, 0);
    start_square(0x15, 0x80, 0x80, 1792, 0);
    for (uint16_t a = 0x30; a < 0x40; ++a) write(a, 0xFF);
    write(0x1A, 0x80);
    write(0x1B, 0x00);
    write(0x1C, 0x40);
    write(0x1E, 0x87);
    // Makes the first noise bit high, so that noise adds its full 512 to the one sample checked.
    noise_ch.noise_table[0] = 0xFF;
    write(0x20, 0x00);
    write(0x21, 0x10);
    write(0x22, 0xF7);
    write(0x23, 0x80);
    const std::vector<int16_t> out = render(1);
    EXPECT_EQ(left(out, 0), c.left) << std::hex << int(c.nr50) << " " << int(c.nr51);
    EXPECT_EQ(right(out, 0), c.right) << std::hex << int(c.nr50) << " " << int(c.nr51);
  }
}

TEST_F(MixerTest, MasterOffZeroesBlockAndFreezesChannels) {
  master_full();
  start_square(0x10, 0x80, 0xF1, 1792, 0);
  write(0x10, 0x11);
  render(100);
  write(0x26, 0x7F);
  const std::vector<uint32_t> before = sound_state();
  // One frame longer than the block rendered, to catch a write past its end. Had the channels kept
  // running, these 299 frames after the first 100 would have passed the sweep step at sample 345
  // and changed the frequency.
  std::vector<int16_t> out(2 * 300, 0x5555);
  sound_render(out.data(), 299);
  EXPECT_TRUE(std::all_of(out.begin(), out.end() - 2, [](int16_t s) { return s == 0; }));
  EXPECT_EQ(out[2 * 299], 0x5555) << "nothing past the block";
  EXPECT_EQ(sound_state(), before);
  EXPECT_EQ(ch1_frequency(), 1792u);
}

TEST_F(MixerTest, ZeroFramesWritesNothingAndAdvancesNothing) {
  master_full();
  start_square(0x10, 0x80, 0xF1, 1792, 0);
  render(10);
  const std::vector<uint32_t> before = sound_state();
  std::array<int16_t, 2> sentinel = {0x1234, 0x1234};
  sound_render(sentinel.data(), 0);
  // A negative count must behave like zero.
  sound_render(sentinel.data(), -5);
  EXPECT_EQ(sentinel[0], 0x1234);
  EXPECT_EQ(sentinel[1], 0x1234);
  EXPECT_EQ(sound_state(), before);
}

// Splitting a stretch into calls of any size, across the internal passes, gives the same audio.
TEST_F(MixerTest, RenderContinuesAcrossCallsOfAnySize) {
  auto setup_all = [] {
    master_full();
    write(0x10, 0x21);
    start_square(0x10, 0x40, 0xF1, 1500, 0);
    start_square(0x15, 0xC0, 0x3A, 1900, 0);
    for (uint16_t a = 0x30; a < 0x40; ++a) write(a, static_cast<uint8_t>(a * 37));
    write(0x1A, 0x80);
    write(0x1B, 0xC0);
    write(0x1C, 0x20);
    write(0x1D, 0x40);
    write(0x1E, 0xC6);
    write(0x20, 0x10);
    write(0x21, 0xA2);
    write(0x22, 0x34);
    write(0x23, 0x80);
  };
  setup_all();
  const std::vector<int16_t> whole = render(5000);
  SetUp();
  setup_all();
  std::vector<int16_t> pieces;
  // The sizes add up to the 5000 frames of the single call and include 1023, 1024 and 1025, so the
  // pieces begin and end at varying points of the stretch.
  for (int frames : {1, 1023, 1024, 1025, 7, 1920}) {
    const std::vector<int16_t> part = render(frames);
    pieces.insert(pieces.end(), part.begin(), part.end());
  }
  ASSERT_EQ(pieces.size(), whole.size());
  EXPECT_EQ(pieces, whole);
}

// Plays a script of register writes ("12=F0": NR12 = 0xF0) and renders ("+735": 735 frames),
// with every render in one call or in calls of one frame each, which work out every sample on
// its own.
std::vector<int16_t> play(const std::string& script, bool sample_by_sample) {
  // Clears all registers and restarts the channels, so two runs of one script start out equal.
  std::memset(mem_io, 0, sizeof mem_io);
  sound_init();
  std::vector<int16_t> out;
  std::istringstream steps(script);
  for (std::string step; steps >> step;) {
    if (step[0] != '+') {
      sound_write(static_cast<uint16_t>(std::stoi(step.substr(0, 2), nullptr, 16)),
                  static_cast<uint8_t>(std::stoi(step.substr(3), nullptr, 16)));
      continue;
    }
    const int frames = std::stoi(step.substr(1));
    const size_t begin = out.size();
    out.resize(begin + 2 * static_cast<size_t>(frames));
    if (!sample_by_sample) sound_render(out.data() + begin, frames);
    // Each one-frame call carries on from the channel state the last one left.
    for (int i = 0; sample_by_sample && i < frames; ++i)
      sound_render(out.data() + begin + 2 * i, 1);
  }
  return out;
}

// A long call renders each channel a stretch at a time between its events; it must give what
// the sample-by-sample rendering gives wherever a channel falls silent or sounds again mid-call.
TEST_F(MixerTest, LongCallsEqualSampleBySampleRendering) {
  // Master on, both sides full; wave RAM with a run of equal nibbles, then mixed ones.
  const std::string setup =
      "26=80 24=77 25=FF 30=77 31=77 32=77 33=77 34=77 35=77 36=2E 37=63 38=98 39=CD 3A=02 3B=37 "
      "3C=6C 3D=A1 3E=D6 3F=0B ";
  // In the sweep case x doubles every 345 samples, 256, 512, 1024, then 2047, where the tone is
  // cut, all within the first 3000 frames. Near the cut, x = 2042 moves 259704 units a sample,
  // more than the 65536 of a one-eighth high part, so that part can fall between two samples.
  const std::array<std::pair<const char*, const char*>, 7> cases = {{
      {"envelope rises from 0 and falls to 0",
       "11=00 12=0B 13=00 14=87 16=C0 17=71 18=00 19=86 +20000"},
      {"sweep doubles past half the output rate, then drops to 0",
       "10=10 11=40 12=F0 13=00 14=81 +3000 10=19 14=84 +9000"},
      {"length runs out mid-call, then wraps without the enable",
       "11=BF 12=F0 13=40 14=C6 16=3F 17=A0 18=FA 19=87 +1500"},
      {"tones near the cut skip whole duty parts in one sample",
       "11=00 12=F0 13=FA 14=87 16=C0 17=F0 18=F3 19=87 +2000"},
      {"wave: DAC off with a level, level 0, fast, then slow until the length runs out",
       "1A=00 1B=F0 1C=40 1D=00 1E=C7 +500 1A=80 +500 1C=00 +300 1C=60 1D=F0 1E=87 +700 1D=00 "
       "1E=40 +3000"},
      {"noise: 7- and 15-bit, faster and slower than the output, envelope and length",
       "20=3D 21=F3 22=00 23=C0 +1200 22=08 23=80 +1200 22=77 21=1A 23=80 +9000 22=31 +2000"},
      {"register writes between calls: volume, routing, master, retrigger",
       "11=80 12=F0 13=00 14=87 1A=80 1B=00 1C=20 1D=80 1E=86 +737 12=50 +735 25=5A +736 24=35 "
       "+735 24=00 +300 24=77 14=87 1E=86 +2100"},
  }};
  for (const auto& [name, script] : cases) {
    const std::vector<int16_t> whole = play(setup + script, false);
    // Saved before the second run, which resets the same channels.
    const std::vector<uint32_t> state = sound_state();
    const std::vector<int16_t> by_sample = play(setup + script, true);
    // Must hold before std::mismatch, which has no end for the second range.
    ASSERT_EQ(whole.size(), by_sample.size()) << name;
    const auto differ = std::mismatch(whole.begin(), whole.end(), by_sample.begin());
    EXPECT_EQ(differ.first, whole.end())
        << name << ": first difference at frame " << (differ.first - whole.begin()) / 2;
    EXPECT_EQ(sound_state(), state) << name;
    // Without this, two silent outputs would count as equal and the case would prove nothing.
    EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](int16_t v) { return v != 0; })) << name;
  }
}

}  // namespace
