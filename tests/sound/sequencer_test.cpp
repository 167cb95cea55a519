// The frame sequencer steps on falling edges of divider bit 12: every 8192 clock cycles, and at
// once when a DIV write clears the divider while that bit is set.
#include "sound/sound_fixture.hpp"

namespace {

class Sequencer : public SoundTest {
 protected:
  // Channel 2 with one length step left and its length counting, triggered at cycle 0 when the
  // sequencer's next step clocks the lengths: the next length step ends it.
  void start_last_length_step(uint16_t divider) {
    power_full();
    sound_divider_set(divider);
    write(0, 0x17, 0xF0);
    write(0, 0x16, 0x3F);  // length 1
    write(0, 0x19, 0xC0);  // trigger, length counting
    ASSERT_EQ(read(0, 0x26) & 0x02, 0x02);
  }
  bool playing(int32_t cycle) { return read(cycle, 0x26) & 0x02; }
};

TEST_F(Sequencer, LengthStepsOnTheDividerEdge) {
  start_last_length_step(0x1000);  // bit 12 set: the edge comes 4096 cycles on
  EXPECT_TRUE(playing(4095));
  EXPECT_FALSE(playing(4096));
}

TEST_F(Sequencer, DivWriteWithBit12SetStepsAtOnce) {
  start_last_length_step(0x1000);
  at(100);
  sound_divider_reset();
  EXPECT_FALSE(playing(100));
}

TEST_F(Sequencer, DivWriteWithBit12ClearWaitsAFullPeriod) {
  start_last_length_step(0x0800);  // bit 12 clear: the edge would come at 6144
  at(100);
  sound_divider_reset();  // the divider starts again from 0
  EXPECT_TRUE(playing(6144));
  EXPECT_TRUE(playing(100 + 8191));
  EXPECT_FALSE(playing(100 + 8192));
}

// Envelopes step on the eighth step: 64 times a second.
TEST_F(Sequencer, EnvelopeStepsSixtyFourTimesASecond) {
  power_full();
  sound_divider_set(0);
  write(0, 0x17, 0xF1);  // volume 15, down one a step
  write(0, 0x19, 0x80);
  run_frames(60);  // 4213440 cycles: 514 sequencer steps, 64 of them envelope steps
  const uint8_t before = read(0, 0x26);
  EXPECT_EQ(before & 0x02, 0x02) << "volume 0 still plays";
  // The output has gone quiet: 15 envelope steps of 1/64 s took it to 0 within 0.25 s.
  EXPECT_LT(rms(left, 44100 / 4 + 2000, left.size()), 5);
  EXPECT_GT(rms(left, 0, 44100 / 8), 500);
}

}  // namespace

namespace {

// Writing NRx2 while the channel plays moves its volume as on the DMG ("zombie" writes): one up
// after a period of 0, two up after a decreasing envelope with a period, mirrored (16 - v)
// when the direction changes.
TEST_F(SoundTest, EnvelopeWritesWhilePlayingMoveTheVolumeAsTheDmgDoes) {
  power_full();
  write(0, 0x16, 0x80);
  write(0, 0x17, 0x80);  // volume 8, period 0, decreasing
  write(0, 0x19, 0x87);  // 1024 Hz
  struct step {
    std::vector<uint8_t> nr22;  // written at one cycle
    int volume;                 // after the writes
  };
  const step steps[] = {
      {{0x80}, 9},                       // period 0: one up
      {{0x88}, 16 - 10},                 // and the direction turned: mirrored
      {{0x88}, 7},                       // one up again
      {{0x81, 0x81, 0x80}, 16 - 8 + 4},  // turned (8 -> 8), then twice two up after decreasing
  };
  std::vector<double> levels;
  run_frames(10);
  levels.push_back(rms(left, left.size() - 4000, left.size()));
  for (const step& s : steps) {
    for (const uint8_t v : s.nr22) write(0, 0x17, v);
    run_frames(10);
    levels.push_back(rms(left, left.size() - 4000, left.size()));
  }
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_NEAR(levels[i + 1] / levels[0], steps[i].volume / 8.0, 0.02) << "step " << i;
}

}  // namespace
