// The sound unit's output against the hardware's formulas: pitch from the periods in clock
// cycles, master volume and routing, the cycle each register write is heard at, samples per
// frame, the rate trim, and how little a square wave's harmonics fold back.
#include <algorithm>
#include <array>
#include <complex>
#include <cstdio>
#include <string>

#include "sound/sound_fixture.hpp"

namespace {

// The period in samples of a periodic signal near p0: the lag near m periods (about 20000
// samples) at which the signal best matches itself, placed between samples by a parabola.
double measured_period(const std::vector<int16_t>& s, size_t first, double p0) {
  const int m = std::max(1, static_cast<int>(20000 / p0));
  const int centre = static_cast<int>(std::lround(m * p0));
  const int reach = std::max(2, static_cast<int>(p0 / 4));
  constexpr size_t span = 10000;
  if (s.size() < first + span + centre + reach + 1) return 0;
  auto match = [&](int lag) {
    double sum = 0;
    for (size_t i = first; i < first + span; ++i) sum += double(s[i]) * s[i + lag];
    return sum;
  };
  int best = centre;
  double best_match = match(centre);
  for (int lag = centre - reach; lag <= centre + reach; ++lag) {
    const double v = match(lag);
    if (v > best_match) best = lag, best_match = v;
  }
  const double a = match(best - 1), b = best_match, c = match(best + 1);
  const double offset = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
  return (best + offset) / m;
}

struct tone_case {
  const char* name;
  int channel;    // 1 square 2, 2 wave, 3 noise
  uint16_t x;     // frequency value, or NR43 for noise
  double cycles;  // clock cycles of one period of the output
};

constexpr double square_cycles(int x) { return (2048.0 - x) * 4 * 8; }
constexpr double wave_cycles(int x) { return (2048.0 - x) * 2 * 32; }
// The LFSR repeats after 32767 shifts (127 in 7-bit mode), each divisor << shift cycles.
constexpr double noise_cycles(int nr43) {
  constexpr std::array<int, 8> divisors = {8, 16, 32, 48, 64, 80, 96, 112};
  return double(divisors[nr43 & 7] << (nr43 >> 4)) * ((nr43 & 8) ? 127 : 32767);
}

const tone_case tone_cases[] = {
    {"square_64Hz", 1, 0, square_cycles(0)},
    {"square_85Hz", 1, 512, square_cycles(512)},
    {"square_128Hz", 1, 1024, square_cycles(1024)},
    {"square_256Hz", 1, 1536, square_cycles(1536)},
    {"square_440Hz", 1, 1750, square_cycles(1750)},
    {"square_886Hz", 1, 1900, square_cycles(1900)},
    {"square_2048Hz", 1, 1984, square_cycles(1984)},
    {"square_4096Hz", 1, 2016, square_cycles(2016)},
    {"wave_32Hz", 2, 0, wave_cycles(0)},
    {"wave_64Hz", 2, 1024, wave_cycles(1024)},
    {"wave_128Hz", 2, 1536, wave_cycles(1536)},
    {"wave_264Hz", 2, 1800, wave_cycles(1800)},
    {"wave_669Hz", 2, 1950, wave_cycles(1950)},
    {"wave_1365Hz", 2, 2000, wave_cycles(2000)},
    {"noise15_div8", 3, 0x00, noise_cycles(0x00)},
    {"noise7_div8", 3, 0x08, noise_cycles(0x08)},
    {"noise7_div48_shift1", 3, 0x1B, noise_cycles(0x1B)},
    {"noise7_div112_shift5", 3, 0x5F, noise_cycles(0x5F)},
};

class Pitch : public SoundTest, public ::testing::WithParamInterface<tone_case> {};

TEST_P(Pitch, IsThePeriodInClockCyclesWithinACent) {
  const tone_case& c = GetParam();
  power_full();
  switch (c.channel) {
    case 1:
      write(0, 0x16, 0x80);  // duty 50 %
      write(0, 0x17, 0xF0);
      write(0, 0x18, uint8_t(c.x));
      write(0, 0x19, uint8_t(0x80 | (c.x >> 8)));
      break;
    case 2:
      for (int i = 0; i < 16; ++i) write(0, uint8_t(0x30 + i), i < 8 ? 0xFF : 0x00);
      write(0, 0x1A, 0x80);
      write(0, 0x1C, 0x20);
      write(0, 0x1D, uint8_t(c.x));
      write(0, 0x1E, uint8_t(0x80 | (c.x >> 8)));
      break;
    default:
      write(0, 0x21, 0xF0);
      write(0, 0x22, uint8_t(c.x));
      write(0, 0x23, 0x80);
      break;
  }
  run_frames(60);
  const double expected = c.cycles * samples_per_cycle;
  const double period = measured_period(left, 5000, expected);
  ASSERT_GT(period, 0);
  const double error = cents(expected, period);
  std::printf("%s: period %.4f samples, expected %.4f, %+.4f cents\n", c.name, period, expected,
              error);
  EXPECT_LT(std::abs(error), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Channels, Pitch, ::testing::ValuesIn(tone_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A square wave on channel 2 at NR50 = n for the left and 7 - n for the right.
TEST_F(SoundTest, MasterVolumeScalesEachSideByItsLevelPlusOneEighths) {
  std::array<double, 8> left_rms{}, right_rms{};
  for (int n = 0; n < 8; ++n) {
    left.clear();
    right.clear();
    write(0, 0x26, 0x00);
    write(0, 0x26, 0x80);
    write(0, 0x24, uint8_t(n << 4 | (7 - n)));
    write(0, 0x25, 0x22);
    write(0, 0x16, 0x80);
    write(0, 0x17, 0xF0);
    write(0, 0x18, 0x00);
    write(0, 0x19, 0x87);  // 1024 Hz
    run_frames(20);
    left_rms[n] = rms(left, 5000, left.size());
    right_rms[7 - n] = rms(right, 5000, right.size());
  }
  for (int n = 0; n < 8; ++n) {
    EXPECT_NEAR(left_rms[n] / left_rms[7], (n + 1) / 8.0, 0.005) << "left level " << n;
    EXPECT_NEAR(right_rms[n] / right_rms[7], (n + 1) / 8.0, 0.005) << "right level " << n;
  }
  EXPECT_GT(left_rms[0], 300) << "level 0 is an eighth, not silence";
}

TEST_F(SoundTest, RoutingSendsEachChannelOnlyWhereNr51Says) {
  write(0, 0x26, 0x80);
  write(0, 0x24, 0x77);
  write(0, 0x25, 0x20);  // channel 2 left only
  write(0, 0x17, 0xF0);
  write(0, 0x19, 0x87);
  write(0, 0x1A, 0x80);  // channel 3 right only, from frame 10
  for (int i = 0; i < 16; ++i) write(0, uint8_t(0x30 + i), 0xF0);
  write(0, 0x1C, 0x20);
  run_frames(10);
  EXPECT_GT(rms(left, 4000, left.size()), 1000);
  EXPECT_EQ(rms(right, 0, right.size()), 0);
  write(0, 0x25, 0x04);
  write(0, 0x1E, 0x87);
  left.clear();
  right.clear();
  run_frames(10);
  EXPECT_LT(rms(left, 4000, left.size()), 10) << "channel 2 no longer on the left";
  EXPECT_GT(rms(right, 4000, right.size()), 1000);
}

// The output is centred: a held level decays away through the capacitor, to exact silence.
TEST_F(SoundTest, CapacitorTakesAHeldLevelBackToZero) {
  power_full();
  write(0, 0x17, 0xF0);  // DAC on, channel idle: a constant level
  run_frames(1);
  EXPECT_LT(*std::min_element(left.begin(), left.end()), -3000);
  run_frames(30);
  const size_t last_frame = left.size() - 738;
  for (size_t i = last_frame; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << i;
  // A square wave's mean over whole cycles is 0.
  write(0, 0x16, 0x80);
  write(0, 0x19, 0x87);
  left.clear();
  run_frames(45);
  constexpr size_t cycles_500 = 21533;  // 500 cycles of 1024 Hz at 44100 Hz
  ASSERT_GE(left.size(), 8000 + cycles_500);
  double sum = 0;
  for (size_t i = 8000; i < 8000 + cycles_500; ++i) sum += left[i];
  EXPECT_LT(std::abs(sum / cycles_500), 5.0);
}

// Level changes land at the sample their clock cycle falls in, delayed by the step's middle.
TEST_F(SoundTest, EachWriteIsHeardAtTheSampleOfItsCycle) {
  power_full();
  struct toggle {
    int frame;
    int32_t cycle;
  };
  const toggle toggles[] = {{0, 1000},  {0, 20001}, {0, 45678}, {0, 69999},
                            {1, 33333}, {2, 3},     {3, 7},     {3, 50000}};
  int frame = 0;
  bool dac_on = false;
  for (const toggle& t : toggles) {
    while (frame < t.frame) end_frame(), ++frame;
    dac_on = !dac_on;
    write(t.cycle, 0x17, dac_on ? 0xF0 : 0x00);
  }
  while (frame < 5) end_frame(), ++frame;
  for (const toggle& t : toggles) {
    const double position = (double(t.frame) * clock_frame_cycles + t.cycle) * samples_per_cycle;
    const int expected = static_cast<int>(position) + sound_output_delay;
    // The steepest change of the band-limited step near the expected sample.
    int found = -1;
    int steepest = 0;
    for (int i = expected - 8; i <= expected + 8; ++i) {
      const int change = std::abs(left[i] - left[i - 1]);
      if (change > steepest) steepest = change, found = i;
    }
    EXPECT_GT(steepest, 1000) << "cycle " << t.cycle << " of frame " << t.frame;
    EXPECT_NEAR(found, expected, 1) << "cycle " << t.cycle << " of frame " << t.frame;
  }
}

// Each frame gives the whole samples its clock cycles end, however long it is.
TEST_F(SoundTest, FrameGivesTheSamplesOfItsClockCycles) {
  const int32_t lengths[] = {70224, 70224, 35112, 1000, 70224, 70300, 4, 69000, 70224};
  int64_t cycles = 0;
  for (const int32_t length : lengths) {
    const int64_t before = cycles * 44100 / 4194304;
    cycles += length;
    EXPECT_EQ(end_frame(length), cycles * 44100 / 4194304 - before) << "frame of " << length;
  }
}

TEST_F(SoundTest, RateTrimChangesTheSamplesPerFrameByItsPartsPerMillion) {
  for (const int32_t ppm : {5000, -5000, 1500}) {
    sound_set_rate_trim(ppm);
    end_frame();  // the trim applies from here on
    int total = 0;
    for (int i = 0; i < 100; ++i) total += end_frame();
    EXPECT_NEAR(total, 100 * 70224 * 44100.0 / 4194304 * (1 + ppm / 1e6), 1.0) << ppm;
  }
}

// A front end that plays on its own thread takes the finished frames in order, then silence;
// the frames are those emu_run_frame hands out.
TEST_F(SoundTest, RenderQueueGivesTheFinishedFramesInOrderThenSilence) {
  power_full();
  std::vector<int16_t> block(2 * 4000, 1);
  sound_render(block.data(), 10);  // the queue fills from the first call on
  write(0, 0x17, 0xF0);
  write(0, 0x19, 0x87);
  end_frame();
  end_frame();
  const size_t made = left.size();
  sound_render(block.data(), 4000);
  for (size_t i = 0; i < made; ++i) {
    ASSERT_EQ(block[2 * i], left[i]) << i;
    ASSERT_EQ(block[2 * i + 1], right[i]) << i;
  }
  for (size_t i = made; i < 4000; ++i) ASSERT_EQ(block[2 * i], 0) << i;
  EXPECT_GT(rms(left, 100, made), 1000);
}

// In-place radix-2 transform of a power-of-two length.
void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> u(1);
      for (size_t k = 0; k < len / 2; ++k, u *= w) {
        const std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
        a[i + k] = x + y;
        a[i + k + len / 2] = x - y;
      }
    }
  }
}

// Energy of a square wave's spectrum away from its harmonics, against its whole energy, in dB.
double alias_db(const std::vector<int16_t>& s, size_t first, double hz) {
  constexpr size_t n = 1 << 15;
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / (n - 1);  // Blackman-Harris window
    const double w = 0.35875 - 0.48829 * std::cos(2 * M_PI * t) + 0.14128 * std::cos(4 * M_PI * t) -
                     0.01168 * std::cos(6 * M_PI * t);
    a[i] = s[first + i] * w;
  }
  fft(a);
  double total = 0, alias = 0;
  const double bin_hz = 44100.0 / n;
  for (size_t k = 1; k < n / 2; ++k) {
    const double e = std::norm(a[k]);
    total += e;
    const double f = k * bin_hz;
    const double harmonic = std::round(f / hz) * hz;
    if (std::abs(f - harmonic) > 5 * bin_hz) alias += e;
  }
  return 10 * std::log10(alias / total);
}

TEST_F(SoundTest, SquareWaveHarmonicsHardlyFoldBack) {
  power_full();
  for (const int x : {1750, 2000}) {  // 439.8 Hz and 2730.7 Hz
    left.clear();
    write(0, 0x16, 0x80);
    write(0, 0x17, 0xF0);
    write(0, 0x18, uint8_t(x));
    write(0, 0x19, uint8_t(0x80 | (x >> 8)));
    run_frames(60);
    const double db = alias_db(left, 5000, 131072.0 / (2048 - x));
    std::printf("square %d: alias energy %.1f dB\n", x, db);
    EXPECT_LT(db, -55.0) << x;
  }
}

}  // namespace
