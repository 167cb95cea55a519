// marvelo as a libretro core: one cartridge at a time, driven frame by frame by the frontend.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "colorit/colorit.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "lcd/lcd.hpp"
#include "lcd/registers.hpp"
#include "libretro/console.hpp"
#include "libretro/libretro_api.hpp"
#include "libretro/options.hpp"
#include "libretro/script_lookup.hpp"
#include "mbc/mbc.hpp"
#include "save/save.hpp"
#include "sound/sound.hpp"

#ifndef MARVELO_VERSION
#define MARVELO_VERSION "unknown"
#endif

namespace {

constexpr uint64_t clock_rate = 4194304;  // clock cycles per second
constexpr uint64_t frame_cycles = 70224;  // clock cycles per frame

struct frontend_callbacks {
  retro_environment_t environment = nullptr;
  retro_video_refresh_t video = nullptr;
  retro_audio_sample_t audio_sample = nullptr;
  retro_audio_sample_batch_t audio_batch = nullptr;
  retro_input_poll_t input_poll = nullptr;
  retro_input_state_t input_state = nullptr;
  retro_log_printf_t log = nullptr;
};
frontend_callbacks frontend;

bool game_loaded = false;
libretro_options options;
libretro_content_place content;  // where the loaded ROM came from, for its colour script

alignas(4) std::array<uint16_t, lcd_width * lcd_height> frame{};
std::array<int16_t, 2 * emu_frame_audio_capacity> audio{};
std::array<uint8_t, mbc_sram_capacity> kept_sram{};

// The cartridge clock as the frontend keeps it (RETRO_MEMORY_RTC), in the battery file's
// 48-byte layout: refreshed after every frame; a block the frontend has written in between
// (its saved clock, after loading the game) is taken before the next one.
std::array<uint8_t, mbc_clock_block_size> rtc_block{};
std::array<uint8_t, mbc_clock_block_size> rtc_given{};

int64_t unix_now() { return static_cast<int64_t>(std::time(nullptr)); }

void refresh_rtc_block() {
  if (!mbc_has_clock()) return;
  mbc_get_clock_block(rtc_block.data(), unix_now());
  rtc_given = rtc_block;
}

void take_rtc_block_if_written() {
  if (!mbc_has_clock() || rtc_block == rtc_given) return;
  mbc_set_clock_block(rtc_block.data(), mbc_clock_block_size, unix_now());
  rtc_given = rtc_block;
}

// Joypad ids of the frontend in the order of the joypad lines: 0 Right ... 7 Start.
constexpr std::array<unsigned, 8> line_buttons = {
    retro_joypad_right, retro_joypad_left, retro_joypad_up,     retro_joypad_down,
    retro_joypad_a,     retro_joypad_b,    retro_joypad_select, retro_joypad_start};

constexpr std::array<retro_input_descriptor, 9> input_descriptors = {{
    {0, retro_device_joypad, 0, retro_joypad_left, "Left"},
    {0, retro_device_joypad, 0, retro_joypad_up, "Up"},
    {0, retro_device_joypad, 0, retro_joypad_down, "Down"},
    {0, retro_device_joypad, 0, retro_joypad_right, "Right"},
    {0, retro_device_joypad, 0, retro_joypad_b, "B"},
    {0, retro_device_joypad, 0, retro_joypad_a, "A"},
    {0, retro_device_joypad, 0, retro_joypad_select, "Select"},
    {0, retro_device_joypad, 0, retro_joypad_start, "Start"},
    {0, 0, 0, 0, nullptr},
}};

void log_line(int level, const char* text) {
  if (frontend.log) frontend.log(level, "marvelo: %s\n", text);
}

// The areas of the address space the core's memory backs: video RAM, the first bank of
// cartridge RAM, work RAM, and high RAM with the interrupt enable register.
std::array<retro_memory_descriptor, 4> memory_descriptors{};

retro_memory_descriptor descriptor(uint64_t flags, void* ptr, size_t offset, size_t start,
                                   size_t length) {
  return {flags, ptr, offset, start, 0, 0, length, nullptr};
}

void declare_memory_map() {
  unsigned count = 0;
  memory_descriptors[count++] =
      descriptor(retro_memdesc_video_ram, mem_vram, 0, 0x8000, mem_vram_size);
  if (mbc_ram_size > 0)
    memory_descriptors[count++] = descriptor(retro_memdesc_save_ram, mbc_sram, 0, 0xA000,
                                             std::min<size_t>(mbc_ram_size, 0x2000));
  memory_descriptors[count++] =
      descriptor(retro_memdesc_system_ram, mem_wram, 0, 0xC000, mem_wram_size);
  memory_descriptors[count++] = descriptor(0, mem_io, 0x80, 0xFF80, 0x80);
  retro_memory_map map{memory_descriptors.data(), count};
  frontend.environment(retro_env_set_memory_maps, &map);
}

// After a cartridge load (which ran the script beside the ROM's path): the script of a ROM
// taken out of an archive, or none when the option says so.
void start_colours() {
  if (!options.colour_script) {
    ColorIt_stopScript();
    return;
  }
  if (!ColorIt_enabled) libretro_run_archive_script(content, log_line);
}

// Options changed while the game runs: the palette shows at once where no script colours the
// game; a script switched on matches the screen on display.
void apply_options(const libretro_options& now) {
  const bool script_switched_on = now.colour_script && !options.colour_script;
  options = now;
  ColorIt_setDefaultPalette(options.palette);
  if (script_switched_on) {
    if (!ColorIt_init(content.rom_path.c_str(), mem_rom))
      libretro_run_archive_script(content, log_line);
    if (mem_io[io_lcdc] & lcdc_display_on) ColorIt_exitingLcdc(mem_vram);
  } else if (!options.colour_script || !ColorIt_enabled) {
    ColorIt_stopScript();
  }
}

// The held joypad lines, bit n for line n.
uint8_t read_joypad() {
  if (frontend.input_poll) frontend.input_poll();
  uint8_t held = 0;
  for (size_t line = 0; line < line_buttons.size(); ++line) {
    if (frontend.input_state &&
        frontend.input_state(0, retro_device_joypad, 0, line_buttons[line]) != 0)
      held = static_cast<uint8_t>(held | 1u << line);
  }
  return held;
}

void hand_over_audio(int count) {
  if (frontend.audio_batch) {
    // The frontend may take a block in parts; a frontend that takes nothing ends the frame's audio.
    size_t done = 0;
    while (done < static_cast<size_t>(count)) {
      const size_t taken = frontend.audio_batch(audio.data() + 2 * done, count - done);
      if (taken == 0) break;
      done += std::min(taken, count - done);
    }
  } else if (frontend.audio_sample) {
    for (int i = 0; i < count; ++i) frontend.audio_sample(audio[2 * i], audio[2 * i + 1]);
  }
}

}  // namespace

extern "C" {

void retro_set_environment(retro_environment_t callback) {
  frontend.environment = callback;
  libretro_options_declare(callback);
}
void retro_set_video_refresh(retro_video_refresh_t callback) { frontend.video = callback; }
void retro_set_audio_sample(retro_audio_sample_t callback) { frontend.audio_sample = callback; }
void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) {
  frontend.audio_batch = callback;
}
void retro_set_input_poll(retro_input_poll_t callback) { frontend.input_poll = callback; }
void retro_set_input_state(retro_input_state_t callback) { frontend.input_state = callback; }

void retro_init() {
  retro_log_callback log{};
  frontend.log = nullptr;
  if (frontend.environment && frontend.environment(retro_env_get_log_interface, &log))
    frontend.log = log.log;
  libretro_console_attach(frontend.log);
}

void retro_deinit() {
  if (game_loaded) retro_unload_game();
  // Unfinished lines go to the log; afterwards the console goes nowhere, never to the
  // process's streams.
  libretro_console_attach(nullptr);
  frontend.log = nullptr;
}

unsigned retro_api_version() { return retro_api_version_number; }

void retro_get_system_info(retro_system_info* info) {
  if (!info) return;
  info->library_name = "marvelo";
  info->library_version = MARVELO_VERSION;
  info->valid_extensions = "gb|dmg";
  // The frontend reads the ROM, so one inside an archive comes with the archive's path and the
  // colour script is found beside or inside the archive; a ROM that is a file of its own is
  // loaded from its path, with the script beside it.
  info->need_fullpath = false;
  info->block_extract = false;
}

void retro_get_system_av_info(retro_system_av_info* info) {
  if (!info) return;
  info->geometry = {lcd_width, lcd_height, lcd_width, lcd_height, 10.0f / 9.0f};
  info->timing = {static_cast<double>(clock_rate) / static_cast<double>(frame_cycles),
                  static_cast<double>(sound_sample_rate)};
}

void retro_set_controller_port_device(unsigned, unsigned) {}

bool retro_load_game(const retro_game_info* game) {
  if (game_loaded) retro_unload_game();
  if (!game || (!game->path && !game->data)) {
    log_line(retro_log_error, "a cartridge file is needed");
    return false;
  }
  int format = retro_pixel_format_rgb565;
  if (!frontend.environment || !frontend.environment(retro_env_set_pixel_format, &format)) {
    log_line(retro_log_error, "the frontend refused RGB565 pictures");
    return false;
  }
  frontend.environment(retro_env_set_input_descriptors,
                       const_cast<retro_input_descriptor*>(input_descriptors.data()));
  // The archive a ROM came from is known only while the frontend loads it.
  const retro_game_info_ext* ext = nullptr;
  if (!frontend.environment(retro_env_get_game_info_ext, &ext)) ext = nullptr;
  content = libretro_content_place_of(game, ext);
  options = libretro_options_read(frontend.environment);
  ColorIt_setDefaultPalette(options.palette);
  if (!libretro_rom_file(game, ext, &content) || !emu_load_cart(content.rom_path.c_str())) {
    libretro_remove_rom_copy(&content);
    log_line(retro_log_error, "the cartridge file cannot be read");
    return false;
  }
  start_colours();
  declare_memory_map();
  game_loaded = true;
  refresh_rtc_block();
  return true;
}

bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

void retro_unload_game() {
  if (!game_loaded) return;
  emu_unload();
  libretro_remove_rom_copy(&content);
  content = {};
  game_loaded = false;
}

void retro_reset() {
  if (!game_loaded) return;
  // emu_load_cart copies the path into emu_file_name, so it needs a copy of its own.
  std::array<char, sizeof emu_file_name> path;
  std::memcpy(path.data(), emu_file_name, path.size());
  const uint32_t sram_length = mbc_get_sram_data(kept_sram.data(), mbc_sram_capacity);
  // The cartridge's clock runs on its own battery too.
  std::array<uint8_t, mbc_clock_block_size> clock{};
  mbc_get_clock_block(clock.data(), 0);
  if (!emu_load_cart(path.data())) {
    log_line(retro_log_error, "the cartridge file cannot be read again; the game goes on");
    return;
  }
  mbc_set_sram_data(kept_sram.data(), sram_length);
  if (mbc_has_clock()) mbc_set_clock_block(clock.data(), mbc_clock_block_size, 0);
  refresh_rtc_block();
  start_colours();
}

void retro_run() {
  if (!game_loaded) return;
  take_rtc_block_if_written();
  if (libretro_options_changed(frontend.environment))
    apply_options(libretro_options_read(frontend.environment));
  emu_frame_io frame_io;
  frame_io.joypad = read_joypad();
  frame_io.picture = frame.data();
  frame_io.picture_pitch = lcd_width;
  frame_io.audio = audio.data();
  emu_run_frame(&frame_io);
  if (frontend.video)
    frontend.video(frame.data(), lcd_width, lcd_height, lcd_width * sizeof(uint16_t));
  hand_over_audio(frame_io.audio_frames);
  refresh_rtc_block();
}

size_t retro_serialize_size() { return game_loaded ? save_state_size() : 0; }

bool retro_serialize(void* data, size_t size) {
  if (!game_loaded || !data) return false;
  const auto capacity = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
  return save_state_to_buffer(static_cast<uint8_t*>(data), capacity) != 0;
}

bool retro_unserialize(const void* data, size_t size) {
  if (!game_loaded || !data) return false;
  const auto length = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
  if (!load_state_from_buffer(static_cast<const uint8_t*>(data), length)) return false;
  refresh_rtc_block();
  return true;
}

void retro_cheat_reset() {}
void retro_cheat_set(unsigned, bool, const char*) {}

unsigned retro_get_region() { return retro_region_ntsc; }

void* retro_get_memory_data(unsigned id) {
  if (!game_loaded) return nullptr;
  switch (id) {
    case retro_memory_save_ram:
      return mbc_ram_size > 0 ? mbc_sram : nullptr;
    case retro_memory_rtc:
      return mbc_has_clock() ? rtc_block.data() : nullptr;
    case retro_memory_system_ram:
      return mem_wram;
    case retro_memory_video_ram:
      return mem_vram;
    default:
      return nullptr;
  }
}

size_t retro_get_memory_size(unsigned id) {
  if (!game_loaded) return 0;
  switch (id) {
    case retro_memory_save_ram:
      return mbc_ram_size;
    case retro_memory_rtc:
      return mbc_has_clock() ? rtc_block.size() : 0;
    case retro_memory_system_ram:
      return mem_wram_size;
    case retro_memory_video_ram:
      return mem_vram_size;
    default:
      return 0;
  }
}

}  // extern "C"
