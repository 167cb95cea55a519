// Timings of the hot paths: a busy line, the upscaler, a frame of sound, a whole frame, and the
// colour script's screen match at V-blank.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "colorit/colorit.hpp"
#include "core/clock.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "dbg/dbg.hpp"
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

// Arg 0: the scroll changes before every drawing, so the line is drawn again from tile rows
// already decoded; 1: every kept drawing is forgotten, so the rows are decoded again too; 2:
// nothing changes, so the line is kept.
void BM_LcdDrawLineBusy(benchmark::State& state) {
  if (!load(frame_rom)) return state.SkipWithError("no ROM");
  set_up_busy_line();
  lcd_forget_drawing();
  const int64_t change = state.range(0);
  for (auto _ : state) {
    if (change == 0) mem_io[io_scx] ^= 8;
    if (change == 1) lcd_forget_drawing();
    lcd_window_line = 0;
    lcd_draw_line();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LcdDrawLineBusy)->Arg(0)->Arg(1)->Arg(2);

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

// One frame of sound (70224 clock cycles, 738 samples): all four channels playing, without
// length limits, both sides on, the channels run and the frame's samples finished. The noise
// runs at NR43 = arg, 0x35 a typical drum and 0x00 the fastest (524288 shifts a second).
void BM_SoundFrame(benchmark::State& state) {
  if (!load(frame_rom)) return state.SkipWithError("no ROM");
  constexpr std::array<std::array<uint8_t, 2>, 17> writes{{
      {0x26, 0x80},
      {0x24, 0x77},
      {0x25, 0xFF},  // on, volume, routing
      {0x10, 0x00},
      {0x11, 0x80},
      {0x12, 0xF0},
      {0x13, 0x40},
      {0x14, 0x87},  // square
      {0x16, 0x40},
      {0x17, 0xA0},
      {0x18, 0x90},
      {0x19, 0x86},  // square
      {0x1A, 0x80},
      {0x1C, 0x20},
      {0x1E, 0x85},  // wave
      {0x21, 0xF0},
      {0x23, 0x80},  // noise
  }};
  clock_begin_frame(0);
  for (int i = 0; i < 16; ++i)
    io_write(static_cast<uint8_t>(0x30 + i), static_cast<uint8_t>(i * 17));
  for (const auto& w : writes) io_write(w[0], w[1]);
  io_write(0x22, static_cast<uint8_t>(state.range(0)));
  static std::array<int16_t, 2 * 1024> block;
  for (auto _ : state) {
    sound_end_frame(clock_frame_cycles);
    sound_begin_frame();
    benchmark::DoNotOptimize(sound_frame_samples(block.data(), 1024));
  }
}
BENCHMARK(BM_SoundFrame)->Arg(0x35)->Arg(0x00);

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

// Games copied into a scratch folder beside a script: 0 selects every tile and matches only at
// LCD switch-on (the default), 1 also selects all 32 x 32 map cells and matches at every
// V-blank, so every frame that wrote video RAM hashes 6144 + 1024 bytes (the worst case).
constexpr const char* base_script = "init:\naddtilecrc 0, 383\n";
constexpr const char* vblank_script =
    "init:\naddtilecrc 0, 383\naddmapcrc 0, 0, 31, 31\nmatchonvblank = true\n";

class scratch_rom {
 public:
  scratch_rom(const char* rom, const char* script) {
    char pattern[] = "/tmp/marvelo_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    const std::string copy = folder_ + "/game.gb";
    FILE* in = std::fopen(rom, "rb");
    FILE* out = std::fopen(copy.c_str(), "wb");
    FILE* ini = std::fopen((copy + ".pal.ini").c_str(), "wb");
    bool ok = in && out && ini;
    if (ok) {
      std::vector<char> bytes(1 << 16);
      for (size_t n; (n = std::fread(bytes.data(), 1, bytes.size(), in)) > 0;)
        ok = ok && std::fwrite(bytes.data(), 1, n, out) == n;
      ok = ok && std::fputs(script, ini) >= 0 && std::fputs("end\n[default]:\nend\n", ini) >= 0;
    }
    for (FILE* f : {in, out, ini})
      if (f) ok = std::fclose(f) == 0 && ok;
    if (ok) path_ = copy;
    // Every section looked up prints a line.
    quiet_ = std::fopen("/dev/null", "w");
    dbg_set_streams(quiet_, quiet_, nullptr);
  }
  ~scratch_rom() {
    dbg_set_streams(nullptr, nullptr, nullptr);
    if (quiet_) std::fclose(quiet_);
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  scratch_rom(const scratch_rom&) = delete;
  scratch_rom& operator=(const scratch_rom&) = delete;
  // Empty when the copy failed.
  const std::string& path() const { return path_; }

 private:
  std::string folder_, path_;
  FILE* quiet_ = nullptr;
};

// 2048 redraws its board in video RAM on a third of its frames, snake its playfield on a
// quarter, with the input of the workloads (start, then a move every 30 or 45 frames).
struct vram_game {
  const char* rom;
  int step;  // frames between moves
  std::array<int, 4> moves;
};
constexpr std::array<vram_game, 2> vram_games{{
    {MARVELO_SHARED_DIR "/games/2048-wyattferguson/2048.gb", 30, {1, 2, 0, 3}},
    {MARVELO_SHARED_DIR "/games/gb_raw_snake/snake.gb", 45, {2, 1, 3, 0}},
}};

// One drawn frame of a game in play; range(0) picks the game, range(1) the script.
void BM_EmuDoFrameVramGame(benchmark::State& state) {
  const vram_game& game = vram_games[state.range(0)];
  scratch_rom rom(game.rom, state.range(1) ? vblank_script : base_script);
  constexpr int restart_after = 3000;  // frames
  constexpr int start_line = 7, first_move = 120, hold = 5;
  int64_t frames_writing_vram = 0;
  int frame = 0;
  for (auto _ : state) {
    if (frame == restart_after) frame = 0;
    if (frame == 0) {
      state.PauseTiming();
      if (rom.path().empty() || !load(rom.path().c_str())) {
        state.SkipWithError("no game");
        break;
      }
      state.ResumeTiming();
    }
    if (frame == 60) io_key_press(start_line, 1);
    if (frame == 60 + hold) io_key_press(start_line, 0);
    const int move = game.moves[(frame / game.step) % 4];
    if (frame >= first_move && frame % game.step == 0) io_key_press(move, 1);
    if (frame >= first_move && frame % game.step == hold) io_key_press(move, 0);
    ++frame;
    emu_do_frame(1);
    // The game's writes of this frame come after the V-blank check at its start.
    if (mem_vram_written) ++frames_writing_vram;
    if (!state.range(1)) mem_vram_written = 0;  // nothing else clears them then
  }
  state.counters["frames_writing_vram"] = benchmark::Counter(
      static_cast<double>(frames_writing_vram), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EmuDoFrameVramGame)->ArgsProduct({{0, 1}, {0, 1}});

// The V-blank check alone, matching at V-blank on with every tile and map cell selected:
// 0 nothing written since the last match, 1 one byte of a selected tile written (a full
// re-hash), 2 one map cell written (the map cells only). The CRC stays the same, so no
// section runs.
void BM_ColorItVblank(benchmark::State& state) {
  scratch_rom rom(frame_rom, vblank_script);
  if (rom.path().empty() || !load(rom.path().c_str())) return state.SkipWithError("no ROM");
  ColorIt_exitingLcdc(mem_vram);
  for (auto _ : state) {
    if (state.range(0) == 1) mem_writeb(0x8010, mem_vram[0x10]);
    if (state.range(0) == 2) mem_writeb(0x9905, mem_vram[0x1905]);
    ColorIt_vblank();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ColorItVblank)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
