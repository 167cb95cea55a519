#include "core/emu.hpp"

#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colorit/colorit.hpp"
#include "core/clock.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "core/timer.hpp"
#include "cpu/cpu.hpp"
#include "lcd/lcd.hpp"
#include "mbc/mbc.hpp"
#include "save/atomic_file.hpp"
#include "save/save.hpp"
#include "sound/sound.hpp"

char emu_file_name[256];
volatile std::sig_atomic_t emu_quit_requested = 0;

namespace {

constexpr uint32_t bank_bytes = 16384;
constexpr uint32_t smallest_image = 32768;
// Twice the largest size a header can name; anything bigger is not a cartridge.
constexpr long largest_file = 8L * 1024 * 1024;

// Reads the whole file into a fresh image of at least 32 KiB, whole 16 KiB banks, the bytes past
// the end of the file 0xFF. Null when the file cannot be read.
uint8_t* read_image(const char* path, uint32_t* image_size) {
  FILE* file = save_open_regular_file(path);
  if (!file) return nullptr;
  uint8_t* image = nullptr;
  long file_size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    file_size = std::ftell(file);
  }
  if (file_size >= 0 && file_size <= largest_file && std::fseek(file, 0, SEEK_SET) == 0) {
    uint32_t size = static_cast<uint32_t>(file_size);
    if (size < smallest_image) size = smallest_image;
    size = (size + bank_bytes - 1) / bank_bytes * bank_bytes;
    image = static_cast<uint8_t*>(std::malloc(size));
    if (image) {
      std::memset(image, 0xFF, size);
      std::fread(image, 1, size, file);
      if (std::ferror(file)) {
        std::free(image);
        image = nullptr;
      }
      *image_size = size;
    }
  }
  std::fclose(file);
  return image;
}

uint64_t frames_run = 0;  // by emu_run_frame since the cartridge was loaded
uint32_t rom_crc = 0;

constexpr unsigned pending_mask = 0x1F;    // IF/IE bits that have an interrupt
constexpr int32_t halted_step_cycles = 4;  // clock cycles of one step spent halted

// A halted step with no interrupt pending changes nothing but the timed units, so the steps up
// to the one in which the next event falls due are run at once.
void run_halted_steps() {
  if (mem_io[io_if] & mem_io[io_ie] & pending_mask) {
    const int32_t clock_cycles = cpu_exec_instruction() * 4;
    clock_budget -= clock_cycles;
  } else {
    const int32_t steps = std::max((clock_budget + halted_step_cycles - 1) / halted_step_cycles, 1);
    clock_budget -= steps * halted_step_cycles;
  }
  clock_sync();
}

// What the boot ROM leaves that depends on the cartridge header.
constexpr uint16_t header_logo = 0x0104;
constexpr int header_logo_bytes = 48;
constexpr uint16_t header_checksum = 0x014D;
constexpr uint8_t flags_checksum_zero = 0x80;  // Z only; H and C come from a non-zero checksum
constexpr uint8_t flags_checksum_nonzero = 0xB0;
// The registered mark beside the logo, one byte per row of bit plane 0.
constexpr std::array<uint8_t, 8> registered_mark{0x3C, 0x42, 0xB9, 0xA5, 0xB9, 0xA5, 0x42, 0x3C};
constexpr int logo_first_tile = 1;
constexpr int registered_mark_tile = 25;
constexpr int tile_bytes = 16;
constexpr int logo_tiles_per_row = 12;
constexpr uint16_t logo_map_top = 0x1904;  // 0x9904 in video RAM
constexpr uint16_t logo_map_bottom = 0x1924;
constexpr uint16_t registered_mark_map = 0x1910;

// Each bit of the 4-bit nibble twice, as the boot ROM widens the logo.
uint8_t double_bits(unsigned nibble) {
  unsigned wide = 0;
  for (int bit = 0; bit < 4; ++bit)
    if (nibble & (1u << bit)) wide |= 3u << (2 * bit);
  return static_cast<uint8_t>(wide);
}

// The logo scrolled into place: two header bytes make a tile, each nibble two rows of bit
// plane 0.
void draw_boot_logo(const uint8_t* rom) {
  uint8_t* row = &mem_vram[logo_first_tile * tile_bytes];
  for (int i = 0; i < header_logo_bytes; ++i) {
    const uint8_t byte = rom[header_logo + i];
    for (const unsigned nibble : {unsigned(byte >> 4), unsigned(byte & 0x0F)}) {
      row[0] = row[2] = double_bits(nibble);
      row += 4;
    }
  }
  for (size_t r = 0; r < registered_mark.size(); ++r)
    mem_vram[registered_mark_tile * tile_bytes + 2 * r] = registered_mark[r];
  for (int i = 0; i < logo_tiles_per_row; ++i) {
    mem_vram[logo_map_top + i] = static_cast<uint8_t>(logo_first_tile + i);
    mem_vram[logo_map_bottom + i] = static_cast<uint8_t>(logo_first_tile + logo_tiles_per_row + i);
  }
  mem_vram[registered_mark_map] = registered_mark_tile;
}

}  // namespace

int emu_load_cart(const char* path) {
  if (!path || std::strlen(path) >= sizeof emu_file_name) return 0;
  uint32_t image_size = 0;
  uint8_t* image = read_image(path, &image_size);
  if (!image) return 0;

  std::strcpy(emu_file_name, path);
  emu_unload();
  mem_rom = image;
  rom_crc = crc32(0, image, image_size);

  cpu_init();
  lcd_init();
  sound_init();
  timer_reset();
  mem_init();
  // After the power-on LCD switch-on, whose tile-set match thus still sees a cleared video RAM.
  draw_boot_logo(mem_rom);
  cpu_registers[cpu_reg_f] =
      mem_rom[header_checksum] ? flags_checksum_nonzero : flags_checksum_zero;
  mbc_init(image_size);
  load_sram();
  ColorIt_init(emu_file_name, mem_rom);
  return 1;
}

void emu_unload() {
  // The power-on writes of the next load must not run this cartridge's script.
  ColorIt_exit();
  mbc_unload();
  std::free(mem_rom);
  mem_rom = nullptr;
}

void emu_run_frame(emu_frame_io* frame) {
  io_set_joypad(frame->joypad);
  emu_do_frame(1);
  if (frame->picture) lcd_copy_to_buffer(frame->picture, frame->picture_pitch);
  ++frames_run;
  frame->audio_frames =
      frame->audio ? sound_frame_samples(frame->audio, emu_frame_audio_capacity) : 0;
}

uint32_t emu_rom_crc32() { return rom_crc; }

uint64_t emu_frames_run() { return frames_run; }
void emu_set_frames_run(uint64_t frames) { frames_run = frames; }

void emu_set_audio_rate_trim(int32_t ppm) { sound_set_rate_trim(ppm); }

void emu_do_frame(int draw) {
  clock_begin_frame(draw);
  do {
    if (!cpu_halted) [[likely]]
      cpu_run_steps();
    else
      run_halted_steps();
  } while (!clock_frame_ended() && !emu_quit_requested);
  clock_end_frame();
  // The cartridge's clock counts the frame's emulated time.
  if (mbc_has_clock()) mbc_clock_advance(clock_last_frame_cycles);
}

namespace {
void note_quit_signal(int) { emu_quit_requested = 1; }
}  // namespace

void emu_catch_quit_signals() {
  struct sigaction action {};
  action.sa_handler = note_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
