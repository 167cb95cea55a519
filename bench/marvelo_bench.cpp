// Timings of the hot paths: a busy line, the upscaler, a sound block and a whole frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "lcd/lcd.hpp"
#include "shell/upscale.hpp"
#include "sound/sound.hpp"

namespace {

constexpr const char* frame_rom = MARVELO_SHARED_DIR "/testroms/blargg/cpu_instrs/cpu_instrs.gb";

bool load(const char* rom) {
  if (emu_load_cart(rom)) return true;
  std::fprintf(stderr, "cannot load %s\n", rom);
  return false;
}

// Background and window on line 60 over varied tiles, with 10 sprites crossing it, two of
// them behind the background.
void set_up_busy_line() {
  for (uint32_t i = 0; i < 0x1800; ++i) mem_vram[i] = static_cast<uint8_t>(i * 37 + (i >> 4));
  for (uint32_t i = 0x1800; i < 0x2000; ++i) mem_vram[i] = static_cast<uint8_t>(i * 7);
  constexpr uint8_t ly = 60;
  for (int s = 0; s < 10; ++s) {
    uint8_t* entry = &mem_oam[4 * s];
    entry[0] = static_cast<uint8_t>(ly + 16 - s % 8);
    entry[1] = static_cast<uint8_t>(8 + 15 * s);
    entry[2] = static_cast<uint8_t>(s * 3);
    entry[3] = static_cast<uint8_t>(s % 5 == 0 ? 0x80 : (s & 1) << 4 | (s & 2) << 4);
  }
  mem_io[io_lcdc] = 0xF3;  // display, window at 0x9C00, tiles 0x8000, sprites, background
  mem_io[io_scx] = 3;
  mem_io[io_scy] = 5;
  mem_io[io_wy] = 0;
  mem_io[io_wx] = 87;
  mem_io[io_bgp] = 0xE4;
  mem_io[io_obp0] = 0xD2;
  mem_io[io_obp1] = 0x1B;
  mem_io[io_ly] = ly;
}

void BM_LcdDrawLineBusy(benchmark::State& state) {
  if (!load(frame_rom)) return state.SkipWithError("no ROM");
  set_up_busy_line();
  for (auto _ : state) {
    lcd_window_line = 0;
    lcd_draw_line();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LcdDrawLineBusy);

void BM_GbUpscale(benchmark::State& state) {
  static std::array<uint16_t, 160 * 144> source;
  static std::array<uint16_t, 320 * 240> destination;
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint16_t>(i * 2654435761u);
  for (auto _ : state) {
    gb_upscale(destination.data(), source.data());
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GbUpscale);

// All four channels playing, without length limits, both sides on.
void BM_SoundRender1024(benchmark::State& state) {
  if (!load(frame_rom)) return state.SkipWithError("no ROM");
  constexpr std::array<std::array<uint8_t, 2>, 17> writes{{
      {0x26, 0x80},
      {0x24, 0x77},
      {0x25, 0xFF},  // on, volume, routing
      {0x10, 0x15},
      {0x11, 0x80},
      {0x12, 0xF3},
      {0x13, 0x40},
      {0x14, 0x87},  // square with sweep
      {0x16, 0x40},
      {0x17, 0xA1},
      {0x18, 0x90},
      {0x19, 0x86},  // square
      {0x1A, 0x80},
      {0x1C, 0x20},
      {0x1E, 0x85},  // wave
      {0x21, 0xF2},
      {0x23, 0x80},  // noise
  }};
  for (int i = 0; i < 16; ++i)
    io_write(static_cast<uint8_t>(0x30 + i), static_cast<uint8_t>(i * 17));
  for (const auto& w : writes) io_write(w[0], w[1]);
  io_write(0x22, 0x35);
  static std::array<int16_t, 2 * 1024> block;
  for (auto _ : state) {
    sound_render(block.data(), 1024);
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_SoundRender1024);

// One frame of the CPU instruction test, drawn; the machine runs on from frame to frame and
// starts again before the test has finished (about 3600 frames).
void BM_EmuDoFrame(benchmark::State& state) {
  constexpr int restart_after = 3000;
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % restart_after == 0) {
      state.PauseTiming();
      if (!load(frame_rom)) return state.SkipWithError("no ROM");
      state.ResumeTiming();
    }
    emu_do_frame(1);
  }
}
BENCHMARK(BM_EmuDoFrame);

}  // namespace

BENCHMARK_MAIN();
