/*
 * Checks what sound register writes do to the channel state, mostly by looking at that state
 * rather than at rendered samples. A write goes in through the fixture, stores its byte in mem_io
 * and may load a length, volume or period, clear a counter or trigger a channel; the tests then
 * look at tone_ch, wave_ch, noise_ch and the byte read back. These are globals shared by all
 * tests, so tests that loop over independent cases run SetUp again before each one.
 */
#include <array>
#include <cstdlib>

#include "sound_fixture.hpp"

namespace {

using ChannelsTest = SoundTest;

struct field_case {
  const char* name;
  uint16_t address;
  uint8_t value;
  // Called only after the write has been made. Going through a function lets one table cover
  // fields of different channel structs, all widened to uint32_t.
  uint32_t (*field)();
  uint32_t expected;
};

uint32_t ch1_length() { return tone_ch[0].length; }
uint32_t ch2_length() { return tone_ch[1].length; }
uint32_t wave_length() { return wave_ch.length; }
uint32_t noise_length() { return noise_ch.length; }
uint32_t ch1_volume() { return tone_ch[0].volume; }
uint32_t ch2_volume() { return tone_ch[1].volume; }
uint32_t noise_volume() { return noise_ch.volume; }
uint32_t ch1_env_period() { return tone_ch[0].env_period; }
uint32_t ch2_env_period() { return tone_ch[1].env_period; }
uint32_t noise_env_period() { return noise_ch.env_period; }
uint32_t ch1_sweep_period() { return tone_ch[0].sweep_period; }
uint32_t ch2_sweep_period() { return tone_ch[1].sweep_period; }

TEST_F(ChannelsTest, RegisterWritesLoadLengthsVolumesAndPeriods) {
  // Lengths and periods are counted in output samples at 44100 Hz, with the fraction dropped.
  // Square and noise lengths are (64 - n) / 256 s, so 32 gives 5512.5, stored as 5512; the wave
  // length is (256 - n) / 256 s, so 128 gives 22050. The volume is the upper nibble of NRx2.
  const std::array<field_case, 22> cases = {{
      {"NR11 data 63", 0x11, 0x3F, ch1_length, 172},
      {"NR11 data 0", 0x11, 0x00, ch1_length, 11025},
      {"NR11 duty bits ignored", 0x11, 0xC0, ch1_length, 11025},
      {"NR11 data 32", 0x11, 0x20, ch1_length, 5512},
      {"NR21 data 63", 0x16, 0xBF, ch2_length, 172},
      {"NR21 data 0", 0x16, 0x00, ch2_length, 11025},
      {"NR31 0", 0x1B, 0x00, wave_length, 44100},
      {"NR31 255", 0x1B, 0xFF, wave_length, 172},
      {"NR31 128", 0x1B, 0x80, wave_length, 22050},
      {"NR41 data 0", 0x20, 0x00, noise_length, 11025},
      {"NR41 data 63 upper bits ignored", 0x20, 0xFF, noise_length, 172},
      {"NR12 volume", 0x12, 0xF3, ch1_volume, 15},
      {"NR22 volume", 0x17, 0x70, ch2_volume, 7},
      {"NR42 volume", 0x21, 0xA0, noise_volume, 10},
      {"NR12 direction ignored", 0x12, 0x0B, ch1_env_period, 2067},
      {"NR22 period 7", 0x17, 0x07, ch2_env_period, 4823},
      {"NR42 period 1", 0x21, 0xF9, noise_env_period, 689},
      {"NR10 period 1", 0x10, 0x1F, ch1_sweep_period, 344},
      {"NR10 period 7", 0x10, 0x70, ch1_sweep_period, 2411},
      {"NR10 low bits ignored", 0x10, 0x0F, ch1_sweep_period, 0},
      {"NR10 leaves channel 2", 0x10, 0x70, ch2_sweep_period, 0},
      {"NR12 on channel 1 only", 0x12, 0xF0, ch2_volume, 0},
  }};
  for (const field_case& c : cases) {
    // Runs the fixture's setup again, so that a case sees the effect of its own write and not of
    // the case before it.
    SetUp();
    write(c.address, c.value);
    EXPECT_EQ(c.field(), c.expected) << c.name;
  }
}

TEST_F(ChannelsTest, EnvelopeAndSweepPeriodTables) {
  // Periods are n / 64 s for the envelope and n / 128 s for the sweep, rounded down only after
  // multiplying: sweep 2 is 689, not twice the 344 of sweep 1.
  constexpr std::array<uint16_t, 8> envelope = {0, 689, 1378, 2067, 2756, 3445, 4134, 4823};
  constexpr std::array<uint16_t, 8> sweep = {0, 344, 689, 1033, 1378, 1722, 2067, 2411};
  for (uint8_t n = 0; n < 8; ++n) {
    write(0x12, n);
    // The extra bits here and in the next write, direction and volume, must not change the period
    // taken from the low three bits.
    write(0x17, n | 0x08);
    write(0x21, n | 0xF0);
    write(0x10, static_cast<uint8_t>(n << 4));
    EXPECT_EQ(tone_ch[0].env_period, envelope[n]) << int(n);
    EXPECT_EQ(tone_ch[1].env_period, envelope[n]) << int(n);
    EXPECT_EQ(noise_ch.env_period, envelope[n]) << int(n);
    EXPECT_EQ(tone_ch[0].sweep_period, sweep[n]) << int(n);
  }
}

TEST_F(ChannelsTest, ReloadingRegistersRestartsTheirCounters) {
  auto dirty = [] {
    // 99 marks a counter as untouched: after the writes below, 0 means that the register restarted
    // it and 99 that it was left alone.
    for (tone_channel& t : tone_ch) t.length_count = t.env_count = t.sweep_count = 99;
    wave_ch.length_count = noise_ch.length_count = noise_ch.env_count = 99;
  };
  dirty();
  write(0x11, 0);
  write(0x17, 0);
  write(0x10, 0x10);
  write(0x1B, 0);
  write(0x21, 0);
  EXPECT_EQ(tone_ch[0].length_count, 0);
  EXPECT_EQ(tone_ch[0].env_count, 99);
  EXPECT_EQ(tone_ch[0].sweep_count, 0);
  EXPECT_EQ(tone_ch[1].env_count, 0);
  EXPECT_EQ(tone_ch[1].length_count, 99);
  EXPECT_EQ(wave_ch.length_count, 0);
  EXPECT_EQ(noise_ch.env_count, 0);
  EXPECT_EQ(noise_ch.length_count, 99);
  write(0x20, 0);
  EXPECT_EQ(noise_ch.length_count, 0);
}

TEST_F(ChannelsTest, SquareTriggerRestartsChannelAndClearsTriggerBit) {
  for (int ch = 0; ch < 2; ++ch) {
    SetUp();
    // Both square channels use the same offsets from their base: +1 length and duty, +2 envelope,
    // +4 trigger. Channel 2 has no sweep register, so the test writes nothing to 0x15.
    const uint16_t base = ch == 0 ? 0x10 : 0x15;
    write(0x10, 0x30);
    write(base + 1, 0x3F);
    write(base + 2, 0xF2);
    tone_channel& t = tone_ch[ch];
    t.phase = 12345;
    t.volume = 3;
    t.length_count = t.env_count = t.sweep_count = 50;
    // 0xC5 is the trigger bit, the length enable and frequency bits 5. Only the trigger bit is
    // dropped from the stored byte, which reads back as 0x45. The volume comes back from NRx2 as
    // 15, not the 3 set above.
    write(base + 4, 0xC5);
    EXPECT_EQ(t.volume, 15) << ch;
    EXPECT_EQ(t.phase, 0u) << ch;
    EXPECT_EQ(t.length_count, 0) << ch;
    EXPECT_EQ(t.env_count, 0) << ch;
    EXPECT_EQ(t.sweep_count, 0) << ch;
    EXPECT_EQ(t.length, 172) << "length survives the trigger";
    EXPECT_EQ(t.env_period, 1378) << ch;
    EXPECT_EQ(sound_read(base + 4), 0x45) << ch;
  }
  // The last pass triggered channel 2, and channel 1 still holds the period its NR10 write loaded:
  // 3 / 128 s is 1033 samples.
  EXPECT_EQ(tone_ch[0].sweep_period, 1033);
}

TEST_F(ChannelsTest, SquareWriteWithoutTriggerKeepsPhase) {
  write(0x12, 0xF0);
  tone_ch[0].phase = 777;
  tone_ch[0].length_count = 5;
  write(0x13, 0x22);
  write(0x14, 0x47);
  EXPECT_EQ(tone_ch[0].phase, 777u);
  EXPECT_EQ(tone_ch[0].length_count, 5);
  EXPECT_EQ(sound_read(0x14), 0x47);
}

// A stored trigger bit (put back by a raw image copy) fires on the next NRx3 write.
TEST_F(ChannelsTest, Nr13WriteTakesAStoredTrigger) {
  write(0x12, 0x90);
  tone_ch[0].phase = 777;
  // Stored directly in mem_io, past the write handler, so the trigger bit stays pending until the
  // NR13 write below acts on it and clears it.
  mem_io[0x14] = 0x86;
  write(0x13, 0x10);
  EXPECT_EQ(tone_ch[0].phase, 0u);
  EXPECT_EQ(tone_ch[0].volume, 9);
  EXPECT_EQ(sound_read(0x14), 0x06);
}

TEST_F(ChannelsTest, NoiseTriggerRestartsAndKeepsTriggerBit) {
  write(0x21, 0xC3);
  noise_ch.volume = 1;
  noise_ch.position = 999;
  noise_ch.env_count = noise_ch.length_count = 40;
  // Unlike NRx4 of the squares and NR34, the stored NR44 byte keeps bit 7 after the trigger.
  write(0x23, 0x80);
  EXPECT_EQ(noise_ch.volume, 12);
  EXPECT_EQ(noise_ch.position, 0u);
  EXPECT_EQ(noise_ch.env_count, 0);
  EXPECT_EQ(noise_ch.length_count, 0);
  EXPECT_EQ(sound_read(0x23), 0x80);
}

TEST_F(ChannelsTest, WaveTriggerRestartsPhaseAndLengthAndClearsBit) {
  write(0x1B, 0x00);
  wave_ch.phase = 0x123456;
  wave_ch.length_count = 300;
  write(0x1E, 0x47);
  EXPECT_EQ(wave_ch.phase, 0x123456u) << "no trigger without bit 7";
  EXPECT_EQ(wave_ch.length_count, 300);
  write(0x1E, 0xC7);
  EXPECT_EQ(wave_ch.phase, 0u);
  EXPECT_EQ(wave_ch.length_count, 0);
  EXPECT_EQ(wave_ch.length, 44100) << "the length is kept";
  EXPECT_EQ(sound_read(0x1E), 0x47);
}

TEST_F(ChannelsTest, StoreOnlyRegistersChangeNothingButTheirByte) {
  write(0x11, 0x80);
  write(0x12, 0xF3);
  write(0x14, 0x87);
  write(0x1B, 0x10);
  write(0x20, 0x05);
  // Nonzero positions make an unwanted restart visible, since a trigger would set them to 0.
  tone_ch[0].phase = wave_ch.phase = noise_ch.position = 4242;
  const std::vector<uint32_t> before = sound_state();
  // NR13 is not in this list because a write to it can fire a stored trigger.
  std::vector<uint16_t> addresses = {0x15, 0x1A, 0x1C, 0x1D, 0x1F, 0x22, 0x24, 0x25, 0x26};
  for (uint16_t a = 0x27; a <= 0x3F; ++a) addresses.push_back(a);
  for (uint16_t a : addresses) {
    write(a, 0x7B);
    EXPECT_EQ(sound_read(a), 0x7B) << std::hex << a;
  }
  EXPECT_EQ(sound_state(), before);
}

TEST_F(ChannelsTest, EveryRegisterReadsBackAsWritten) {
  for (uint16_t a = 0x10; a <= 0x3F; ++a) {
    const uint8_t value = static_cast<uint8_t>(0x7F - a);  // bit 7 clear: no trigger
    write(a, value);
    EXPECT_EQ(sound_read(a), value) << std::hex << a;
    EXPECT_EQ(mem_io[a], value) << std::hex << a;
  }
  write(0x26, 0x8F);
  EXPECT_EQ(sound_read(0x26), 0x8F) << "NR52 is not masked";
}

TEST_F(ChannelsTest, OutOfRangeAddressesAreIgnored) {
  // 0x40 is the first address past the sound registers, so its byte must survive the write. A read
  // just below the range, at 0x0F, gives 0xFF.
  mem_io[0x40] = 0x91;
  write(0x40, 0x00);
  write(0xFFFF, 0x00);
  EXPECT_EQ(mem_io[0x40], 0x91);
  EXPECT_EQ(sound_read(0x0F), 0xFF);
}

TEST_F(ChannelsTest, NoiseTableIsSeededRandomWalkLeastSignificantBitFirst) {
  // The expected table is rebuilt from the same seed with the same rand, so the test does not
  // depend on one library's number sequence. An odd number flips the running bit and an even one
  // repeats it; bit i = 10 is bit 2 of byte 1.
  std::srand(100);
  unsigned bit = 0;
  for (uint32_t i = 0; i < sound_noise_bits; ++i) {
    if (std::rand() & 1) bit ^= 1;
    ASSERT_EQ((noise_ch.noise_table[i >> 3] >> (i & 7)) & 1, bit) << i;
  }
}

TEST_F(ChannelsTest, InitAgainResetsEverythingLikeTheFirstCall) {
  const std::vector<uint32_t> fresh = sound_state();
  master_full();
  write(0x10, 0x77);
  write(0x11, 0x80);
  write(0x12, 0xF1);
  write(0x14, 0x86);
  write(0x19, 0x80);
  write(0x1B, 1);
  write(0x1E, 0x80);
  write(0x21, 0xF1);
  write(0x23, 0x80);
  render(3000);
  noise_ch.noise_table[7] ^= 0xFF;
  std::rand();  // a later caller of the generator must not change the rebuilt table
  sound_init();
  EXPECT_EQ(sound_state(), fresh);
  // Each tone block starts one address below its NRx1, which gives both the same offsets, while
  // the noise block starts at NR41 itself.
  EXPECT_EQ(tone_ch[0].regs, mem_io + 0x10);
  EXPECT_EQ(tone_ch[1].regs, mem_io + 0x15);
  EXPECT_EQ(wave_ch.regs, mem_io + 0x1A);
  EXPECT_EQ(noise_ch.regs, mem_io + 0x20);
}

}  // namespace
