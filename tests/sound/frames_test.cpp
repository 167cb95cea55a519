// Through the machine: every frame emu_run_frame runs hands out the samples of its own clock
// cycles, also one lengthened to the next V-blank by an LCD switch-on, so the sound keeps the
// emulated time exactly.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/clock.hpp"
#include "core/emu.hpp"

namespace {

TEST(SoundFrames, EachFrameGivesTheSamplesOfItsClockCycles) {
  const std::string rom = MARVELO_BINARY_DIR "/roms/frame_end_switch_on.gb";
  ASSERT_TRUE(std::ifstream(rom).good()) << rom << " was not built";
  ASSERT_EQ(emu_load_cart(rom.c_str()), 1);
  static std::array<int16_t, 2 * emu_frame_audio_capacity> audio;
  static std::array<uint16_t, 160 * 144> picture;
  emu_frame_io frame;
  frame.audio = audio.data();
  frame.picture = picture.data();
  frame.picture_pitch = 160;
  int64_t cycles = 0;
  bool lengthened = false;
  for (int f = 0; f < 120; ++f) {
    emu_run_frame(&frame);
    const int64_t before = cycles * 44100 / 4194304;
    cycles += clock_last_frame_cycles;
    lengthened |= clock_last_frame_cycles > clock_frame_cycles;
    ASSERT_EQ(frame.audio_frames, cycles * 44100 / 4194304 - before)
        << "frame " << f << " of " << clock_last_frame_cycles << " clock cycles";
  }
  EXPECT_TRUE(lengthened) << "the switch-on should lengthen a frame";
  emu_unload();
}

}  // namespace
