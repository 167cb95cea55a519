// The frame driver, which runs steps against the clock budget and syncs the units only when an
// event falls due, against a plain loop that syncs after every cpu_exec_instruction. Both must
// leave the same machine.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "core/timer.hpp"
#include "cpu/cpu.hpp"
#include "lcd/lcd.hpp"
#include "support/console.hpp"
#include "support/shared.hpp"

namespace {

struct machine {
  std::array<uint8_t, cpu_state_size> cpu{};
  std::vector<uint8_t> io, wram, vram;
  std::vector<uint16_t> picture;
  int32_t lcd_cycles = 0, div_counter = 0, tima_counter = 0;

  static machine now() {
    machine m;
    cpu_get_state(m.cpu.data());
    m.io.assign(mem_io, mem_io + mem_io_size);
    m.wram.assign(mem_wram, mem_wram + mem_wram_size);
    m.vram.assign(mem_vram, mem_vram + mem_vram_size);
    m.picture.resize(lcd_width * lcd_height);
    lcd_copy_to_buffer(m.picture.data(), lcd_width);
    m.lcd_cycles = lcd_cycles_left;
    m.div_counter = timer_div_counter;
    m.tima_counter = timer_tima_counter;
    return m;
  }
  bool operator==(const machine&) const = default;
};

void plain_frame() {
  clock_begin_frame(1);
  do {
    const int32_t clock_cycles = cpu_exec_instruction() * 4;
    clock_budget -= clock_cycles;
  } while (!clock_sync());
  clock_end_frame();
}

std::vector<machine> run(const std::string& rom, int frames, bool plain) {
  test_support::console quiet;
  std::vector<machine> seen;
  if (!emu_load_cart(rom.c_str())) return seen;
  // Lines the first frame leaves undrawn would otherwise keep the previous run's picture.
  std::memset(lcd_frame_buffer, 0, sizeof(uint16_t) * lcd_buffer_width * lcd_height);
  for (int f = 0; f < frames; ++f) {
    if (plain)
      plain_frame();
    else
      emu_do_frame(1);
    seen.push_back(machine::now());
  }
  emu_unload();
  return seen;
}

class RunSteps : public ::testing::TestWithParam<const char*> {};

// Interrupts, HALT, the timer and LCD mode ends all happen inside these runs.
TEST_P(RunSteps, FramesMatchThePlainStepLoop) {
  const std::string rom = std::string(MARVELO_SHARED_DIR) + "/" + GetParam();
  MARVELO_NEED_SHARED(rom);
  constexpr int frames = 240;
  const std::vector<machine> fast = run(rom, frames, false);
  const std::vector<machine> plain = run(rom, frames, true);
  ASSERT_EQ(fast.size(), size_t{frames}) << rom;
  ASSERT_EQ(plain.size(), size_t{frames});
  for (int f = 0; f < frames; ++f) {
    ASSERT_EQ(fast[f].cpu, plain[f].cpu) << "frame " << f;
    ASSERT_EQ(fast[f].io, plain[f].io) << "frame " << f;
    ASSERT_EQ(fast[f].lcd_cycles, plain[f].lcd_cycles) << "frame " << f;
    ASSERT_EQ(fast[f].div_counter, plain[f].div_counter) << "frame " << f;
    ASSERT_EQ(fast[f].tima_counter, plain[f].tima_counter) << "frame " << f;
    ASSERT_EQ(fast[f].wram, plain[f].wram) << "frame " << f;
    ASSERT_EQ(fast[f].vram, plain[f].vram) << "frame " << f;
    ASSERT_EQ(fast[f].picture, plain[f].picture) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Roms, RunSteps,
                         ::testing::Values("testroms/blargg/cpu_instrs/individual/02-interrupts.gb",
                                           "testroms/blargg/instr_timing/instr_timing.gb",
                                           "games/gbt-player-demos/effects_test.gb",
                                           "games/2048-wyattferguson/2048.gb",
                                           "games/gb_raw_snake/snake.gb"));

}  // namespace
