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
#include "support/rom_image.hpp"
#include "support/shared.hpp"

namespace {

struct machine {
  std::array<uint8_t, cpu_state_size> cpu{};
  std::vector<uint8_t> io, wram, vram, oam;
  std::vector<uint16_t> picture;
  int32_t lcd_cycles = 0, divider = 0, overflow_left = 0;

  static machine now() {
    machine m;
    cpu_get_state(m.cpu.data());
    m.io.assign(mem_io, mem_io + mem_io_size);
    m.wram.assign(mem_wram, mem_wram + mem_wram_size);
    m.vram.assign(mem_vram, mem_vram + mem_vram_size);
    m.oam.assign(mem_oam, mem_oam + mem_oam_size);
    m.picture.resize(lcd_width * lcd_height);
    lcd_copy_to_buffer(m.picture.data(), lcd_width);
    m.lcd_cycles = lcd_cycles_left;
    m.divider = timer_divider;
    m.overflow_left = timer_overflow_left;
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

// Presses and releases a few keys now and then, so games go past their title screens.
uint8_t keys_at(int frame) {
  static constexpr uint8_t start = 0x80, a = 0x10, right = 0x01, up = 0x04;
  const int phase = frame % 60;
  if (phase < 4) return (frame / 60) % 2 ? start : a;
  if (phase >= 30 && phase < 40) return (frame / 60) % 2 ? right : up;
  return 0;
}

std::vector<machine> run(const std::string& rom, int frames, bool plain, bool press = false) {
  test_support::console quiet;
  std::vector<machine> seen;
  if (!emu_load_cart(rom.c_str())) return seen;
  // Lines the first frame leaves undrawn would otherwise keep the previous run's picture.
  std::memset(lcd_frame_buffer, 0, sizeof(uint16_t) * lcd_buffer_width * lcd_height);
  for (int f = 0; f < frames; ++f) {
    if (press) io_set_joypad(keys_at(f));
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

// Interrupts, HALT, the timer, OAM DMA and LCD mode ends all happen inside these runs: every ROM
// the tests run, from the shared folder ("shared/...") or this build ("build/..."), with keys
// pressed now and then.
TEST_P(RunSteps, FramesMatchThePlainStepLoop) {
  const std::string param = GetParam();
  const bool shared = param.rfind("shared/", 0) == 0;
  const std::string rom =
      std::string(shared ? MARVELO_SHARED_DIR : MARVELO_BINARY_DIR) + param.substr(param.find('/'));
  if (shared) MARVELO_NEED_SHARED(rom);
  constexpr int frames = 240;
  const std::vector<machine> fast = run(rom, frames, false, true);
  const std::vector<machine> plain = run(rom, frames, true, true);
  ASSERT_EQ(fast.size(), size_t{frames}) << rom;
  ASSERT_EQ(plain.size(), size_t{frames});
  for (int f = 0; f < frames; ++f) {
    ASSERT_EQ(fast[f].cpu, plain[f].cpu) << "frame " << f;
    ASSERT_EQ(fast[f].io, plain[f].io) << "frame " << f;
    ASSERT_EQ(fast[f].lcd_cycles, plain[f].lcd_cycles) << "frame " << f;
    ASSERT_EQ(fast[f].divider, plain[f].divider) << "frame " << f;
    ASSERT_EQ(fast[f].overflow_left, plain[f].overflow_left) << "frame " << f;
    ASSERT_EQ(fast[f].wram, plain[f].wram) << "frame " << f;
    ASSERT_EQ(fast[f].vram, plain[f].vram) << "frame " << f;
    ASSERT_EQ(fast[f].oam, plain[f].oam) << "frame " << f;
    ASSERT_EQ(fast[f].picture, plain[f].picture) << "frame " << f;
  }
}

// Opcodes that enable a pending interrupt through a plain store to IE, which syncs nothing: the
// fast loop must look for it right after them. The interrupt handler records in B how far the
// code had got; both loops must agree.
TEST(RunStepsEnable, InterruptEnabledByAStoreToIeIsTakenAtOnce) {
  struct enable_case {
    const char* name;
    std::vector<uint8_t> enable;  // HL = 0xFFFF and A = 0x04 before it
  };
  const std::vector<enable_case> cases = {
      {"SET 2,(HL)", {0xCB, 0xD6}},
      {"LD (HL),A", {0x77}},
      {"LD (HL+),A", {0x22}},
      {"LDH (n),A", {0xE0, 0xFF}},
  };
  for (const enable_case& c : cases) {
    std::vector<uint8_t> rom = test_support::rom_image(0x00, 0x00, 0x00);
    // At 0x0050, the timer vector: B = C; then halt for good with interrupts off.
    const std::vector<uint8_t> handler = {0x41, 0x76, 0x18, 0xFD};
    std::copy(handler.begin(), handler.end(), rom.begin() + 0x50);
    // At 0x0100: IE = 0, IF = timer, EI, the enabling store, then C counts up.
    std::vector<uint8_t> code = {0xAF, 0xE0, 0xFF, 0x3E, 0x04, 0xE0, 0x0F,
                                 0x0E, 0x00, 0x21, 0xFF, 0xFF, 0xFB, 0x00};
    code.insert(code.end(), c.enable.begin(), c.enable.end());
    for (int i = 0; i < 8; ++i) code.push_back(0x0C);  // INC C
    code.insert(code.end(), {0x76, 0x18, 0xFD});
    std::copy(code.begin(), code.end(), rom.begin() + 0x100);

    const test_support::scratch_folder folder;
    const std::string path = folder.file("enable.gb");
    test_support::write_file(path, rom);
    const std::vector<machine> fast = run(path, 2, false);
    const std::vector<machine> plain = run(path, 2, true);
    ASSERT_EQ(fast.size(), 2u) << c.name;
    ASSERT_EQ(plain.size(), 2u) << c.name;
    EXPECT_EQ(plain[1].cpu[cpu_reg_b], 0) << c.name;  // taken before the first INC C
    EXPECT_EQ(fast[1].cpu, plain[1].cpu) << c.name;
  }
}

// Waits on a byte that only events change, in every form the fast loop runs several rounds of
// at once: LY by CP with JR NZ and JR C, by OR A and by AND A; STAT and IF by AND d8; high RAM
// set by the timer interrupt by AND A. Before the waits, a delay that grows by one round each pass moves them
// against the LCD and the timer; after them, loops that no shortcut takes count to the next
// change, and DIV and TIMA are logged, so a round too many or too few shows in work RAM.
TEST(RunStepsPoll, WaitsOnEventBytesMatchThePlainStepLoop) {
  std::vector<uint8_t> rom = test_support::rom_image(0x00, 0x00, 0x00);
  const std::vector<uint8_t> handler = {0xF5, 0x3E, 0x01, 0xE0, 0x80, 0xF1, 0xD9};  // (0x80) = 1
  std::copy(handler.begin(), handler.end(), rom.begin() + 0x50);
  const std::vector<uint8_t> entry = {0x00, 0xC3, 0x50, 0x01};  // NOP, JP 0x0150
  std::copy(entry.begin(), entry.end(), rom.begin() + 0x100);
  const std::vector<uint8_t> code = {
      0x31, 0xFE, 0xFF,              // 0150 LD SP,0xFFFE
      0x21, 0x00, 0xC0,              // 0153 LD HL,0xC000
      0xAF, 0xE0, 0x06,              // 0156 XOR A; LDH (TMA),A
      0x3E, 0x05, 0xE0, 0x07,        // 0159 TAC = timer on, 16 clock cycles a count
      0x3E, 0x04, 0xE0, 0xFF,        // 015D IE = timer
      0x06, 0x00,                    // 0161 LD B,0
      0x04, 0x48,                    // 0163 pass: INC B; LD C,B
      0x0D, 0x20, 0xFD,              // 0165 DEC C; JR NZ,-3
      0xF0, 0x44, 0xFE, 0x90, 0x20, 0xFA,  // 0168 LDH A,(LY); CP 144; JR NZ,-6
      0x16, 0x00,                          // 016E LD D,0
      0x14, 0xF0, 0x44, 0xFE, 0x90, 0x28, 0xF9,  // 0170 INC D; LY still 144: JR Z,-7
      0x7A, 0x22,                                // 0177 LD A,D; LD (HL+),A
      0xF0, 0x41, 0xE6, 0x03, 0x20, 0xFA,        // 0179 LDH A,(STAT); AND 3; JR NZ,-6
      0x16, 0x00,                                // 017F LD D,0
      0x14, 0xF0, 0x41, 0xE6, 0x03, 0x28, 0xF9,  // 0181 INC D; mode 0 still: JR Z,-7
      0x7A, 0x22,                                // 0188 LD A,D; LD (HL+),A
      0xAF, 0xE0, 0x80, 0xFB,                    // 018A (0x80) = 0; EI
      0xF0, 0x80, 0xA7, 0x28, 0xFB,              // 018E LDH A,(0x80); AND A; JR Z,-5
      0xF3, 0xF0, 0x04, 0x22,                    // 0193 DI; log DIV
      0xF0, 0x0F, 0xE6, 0x04, 0x28, 0xFA,        // 0197 LDH A,(IF); AND 4; JR Z,-6
      0xAF, 0xE0, 0x0F,                          // 019D XOR A; LDH (IF),A
      0xF0, 0x04, 0x22,                          // 01A0 log DIV
      0xF0, 0x44, 0xFE, 0x50, 0x38, 0xFA,        // 01A3 LDH A,(LY); CP 80; JR C,-6
      0xF0, 0x44, 0xB7, 0x20, 0xFB,              // 01A9 LDH A,(LY); OR A; JR NZ,-5
      0xF0, 0x44, 0xA7, 0x28, 0xFB,              // 01AE LDH A,(LY); AND A; JR Z,-5
      0xF0, 0x05, 0x22,                          // 01B3 log TIMA
      0x7C, 0xFE, 0xDF, 0x20, 0xA8,              // 01B6 LD A,H; CP 0xDF; JR NZ,pass
      0x21, 0x00, 0xC0, 0x18, 0xA3,              // 01BB LD HL,0xC000; JR pass
  };
  std::copy(code.begin(), code.end(), rom.begin() + 0x150);

  const test_support::scratch_folder folder;
  const std::string path = folder.file("poll.gb");
  test_support::write_file(path, rom);
  constexpr int frames = 120;
  const std::vector<machine> fast = run(path, frames, false);
  const std::vector<machine> plain = run(path, frames, true);
  ASSERT_EQ(fast.size(), size_t{frames});
  ASSERT_EQ(plain.size(), size_t{frames});
  EXPECT_NE(plain.back().wram[0], 0) << "the first pass logged nothing";
  for (int f = 0; f < frames; ++f) {
    ASSERT_EQ(fast[f].cpu, plain[f].cpu) << "frame " << f;
    ASSERT_EQ(fast[f].io, plain[f].io) << "frame " << f;
    ASSERT_EQ(fast[f].wram, plain[f].wram) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roms, RunSteps,
    ::testing::Values("shared/testroms/blargg/cpu_instrs/cpu_instrs.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/01-special.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/02-interrupts.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/03-op_sp_hl.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/04-op_r_imm.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/05-op_rp.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/06-ld_r_r.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/07-jr_jp_call_ret_rst.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/08-misc_instrs.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/09-op_r_r.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/10-bit_ops.gb",
                      "shared/testroms/blargg/cpu_instrs/individual/11-op_a_hl.gb",
                      "shared/testroms/blargg/instr_timing/instr_timing.gb",
                      "shared/testroms/blargg/dmg_sound/dmg_sound.gb",
                      "shared/games/gbt-player-demos/effects_test.gb",
                      "shared/games/gbt-player-demos/instr_test.gb",
                      "shared/games/gbt-player-demos/range_test.gb",
                      "shared/games/2048-wyattferguson/2048.gb",
                      "shared/games/gb_raw_snake/snake.gb",
                      "shared/games/shock-lobster/shocklobster.gb",
                      "build/demo/demo.gb",
                      "build/roms/boot_logo.gb",
                      "build/roms/ei_delay.gb",
                      "build/roms/frame_end_switch_on.gb",
                      "build/roms/hblank_split.gb",
                      "build/roms/joypad_both_groups.gb",
                      "build/roms/joypad_show.gb",
                      "build/roms/lcd_off_copy.gb",
                      "build/roms/lcd_off_on_loop.gb",
                      "build/roms/ly144_wait_vblank_irq.gb",
                      "build/roms/oam_dma_bus.gb",
                      "build/roms/screens_by_map.gb",
                      "build/roms/screens_by_tile_data.gb",
                      "build/roms/sound_tones.gb",
                      "build/roms/tilemap_cells.gb",
                      "build/roms/timer_read_cycle.gb"));

}  // namespace
