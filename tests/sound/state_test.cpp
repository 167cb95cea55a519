// The sound record: a round trip through its stored bytes resumes sample-exact, and a damaged
// record is brought into range.
#include <cstring>

#include "save/state_fields.hpp"
#include "sound/sound_fixture.hpp"

namespace {

// Bytes of a record as a save state stores them, and back.
std::vector<uint8_t> stored(sound_state s) {
  state_fields::sizer size;
  sound_state_fields(s, size);
  std::vector<uint8_t> bytes(size.size);
  sound_state_fields(s, state_fields::writer{bytes.data()});
  return bytes;
}
sound_state loaded(const std::vector<uint8_t>& bytes) {
  sound_state s{};
  sound_state_fields(s, state_fields::reader{bytes.data()});
  return s;
}

class SoundState : public SoundTest {
 protected:
  // All four channels busy, with sweep, envelopes, lengths and noise, and writes inside each
  // frame, so that every part of the record matters to what follows.
  void start_music() {
    power_full();
    for (int i = 0; i < 16; ++i) write(0, uint8_t(0x30 + i), uint8_t(i * 0x1F));
    const uint8_t writes[][2] = {{0x10, 0x23}, {0x11, 0x90}, {0x12, 0xF3}, {0x13, 0x40},
                                 {0x14, 0xC6}, {0x16, 0x50}, {0x17, 0x97}, {0x18, 0x20},
                                 {0x19, 0x87}, {0x1A, 0x80}, {0x1B, 0x10}, {0x1C, 0x20},
                                 {0x1D, 0x80}, {0x1E, 0xC6}, {0x21, 0xF2}, {0x22, 0x35},
                                 {0x23, 0xC0}, {0x24, 0x53}, {0x25, 0xE7}};
    for (const auto& w : writes) write(0, w[0], w[1]);
  }
  // Frame f's writes: a new note on channel 2, noise restarted, the panning moved.
  void play_frame(int f) {
    write(1000 + 300 * f, 0x18, uint8_t(0x20 + 7 * f));
    write(1000 + 300 * f, 0x19, 0x87);
    if (f % 3 == 0) write(30000, 0x23, 0x80);
    write(52000, 0x25, f % 2 ? 0xE7 : 0x7E);
    end_frame();
  }
};

TEST_F(SoundState, RoundTripResumesSampleExact) {
  start_music();
  for (int f = 0; f < 7; ++f) play_frame(f);
  std::array<uint8_t, 0x30> registers;
  std::memcpy(registers.data(), &mem_io[0x10], registers.size());
  sound_state saved;
  sound_get_state(&saved);
  const std::vector<uint8_t> bytes = stored(saved);

  left.clear();
  right.clear();
  for (int f = 7; f < 40; ++f) play_frame(f);
  const std::vector<int16_t> first_left = left, first_right = right;
  ASSERT_GT(rms(first_left, 0, first_left.size()), 500) << "the music should be heard";

  // Something else plays meanwhile; then the record and the registers come back.
  write(0, 0x26, 0x00);
  write(0, 0x26, 0x80);
  write(0, 0x12, 0xF0);
  write(0, 0x14, 0x87);
  run_frames(3);
  std::memcpy(&mem_io[0x10], registers.data(), registers.size());
  sound_state back = loaded(bytes);
  ASSERT_TRUE(sound_check_state(&back));
  const std::vector<uint8_t> checked = stored(back);
  for (size_t i = 0; i < bytes.size(); ++i)
    EXPECT_EQ(checked[i], bytes[i]) << "a record in range is kept as it is; byte " << i;
  sound_set_state(back);
  left.clear();
  right.clear();
  for (int f = 7; f < 40; ++f) play_frame(f);
  EXPECT_TRUE(left == first_left);
  EXPECT_TRUE(right == first_right);
}

// A state file without the record: the registers alone bring back the notes held.
TEST_F(SoundState, RegistersAloneBringBackTheHeldNotes) {
  start_music();
  run_frames(5);
  std::array<uint8_t, 0x30> registers;
  std::memcpy(registers.data(), &mem_io[0x10], registers.size());
  sound_init();
  std::memcpy(&mem_io[0x10], registers.data(), registers.size());
  sound_restore();
  EXPECT_EQ(read(0, 0x26) & 0x0F, 0x0F) << "all four channels on";
  left.clear();
  run_frames(5);
  EXPECT_GT(rms(left, 1000, left.size()), 1000);
}

TEST_F(SoundState, DamagedRecordIsBroughtIntoRange) {
  std::vector<uint8_t> bytes = stored(sound_state{});
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(0xA5 ^ (i * 37));
  sound_state s = loaded(bytes);
  ASSERT_TRUE(sound_check_state(&s));
  EXPECT_GE(s.seq_countdown, 1);
  EXPECT_LE(s.seq_countdown, 8192);
  EXPECT_LT(s.seq_step, 8);
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_LE(s.length[ch], ch == 2 ? 256 : 64);
    EXPECT_LT(s.volume[ch], 16);
    EXPECT_GE(s.timer[ch], 1);
    EXPECT_LE(std::abs(int(s.amp[ch])), 15);
  }
  EXPECT_LT(s.lfsr, 0x8000);
  EXPECT_LT(s.wave_pos, 32);
  // The unit runs on from it without fault.
  power_full();
  sound_set_state(s);
  run_frames(3);
  EXPECT_EQ(left.size() / 3 > 700, true);
}

}  // namespace
