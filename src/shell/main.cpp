// The emulator program: SDL 1.2 screen, keys, hot keys, frame pacing and shutdown.
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "colorit/colorit.hpp"
#include "core/emu.hpp"
#include "core/io.hpp"
#include "core/mem.hpp"
#include "dbg/dbg.hpp"
#include "headless/png_writer.hpp"
#include "lcd/lcd.hpp"
#include "lcd/registers.hpp"
#include "save/save.hpp"
#include "shell/audio.hpp"
#include "shell/input.hpp"
#include "shell/menu.hpp"
#include "shell/overlay.hpp"
#include "shell/pacing.hpp"
#include "shell/screen.hpp"
#include "shell/shell.hpp"
#include "shell/upscale.hpp"

#ifndef MARVELO_VERSION
#define MARVELO_VERSION "unknown"
#endif

namespace {

constexpr int64_t FRAME_PERIOD_US = 16742;  // one Game Boy frame, about 59.73 per second
constexpr int screen_depth = 16;
constexpr int frame_pitch = 320;  // bytes per row of the 160-pixel picture
constexpr Uint32 screen_flags = SDL_HWSURFACE | SDL_ANYFORMAT | SDL_HWPALETTE;
constexpr Uint32 rgb565_red = 0xF800;
constexpr Uint32 rgb565_green = 0x07E0;
constexpr Uint32 rgb565_blue = 0x001F;
constexpr unsigned stalled_shutdown_s = 2;  // seconds a crash shutdown may take
constexpr long largest_rom_file = 8L * 1024 * 1024;
constexpr int message_frames = 120;  // about two seconds
constexpr int slot_count = 10;
constexpr uint16_t text_colour = 0xFFFF, chosen_colour = 0xFFE0, title_colour = 0x07FF;

constexpr int exit_bad_file = 1;
constexpr int exit_usage = 2;

SDL_Surface* screen_surface = nullptr;
SDL_Surface* frame_surface = nullptr;
int screen_w = 0, screen_h = 0;  // as SDL gives the screen
shell_settings settings = settings_default();
input_state input(&settings);
menu_state menu;
uint8_t held_lines = 0;     // joypad lines held, bit n for line n
uint8_t pressed_lines = 0;  // lines pressed since the last frame began, held for it at least
int64_t frame_deadline = 0;
bool trace_input = false;  // hidden option: a line per frame that took events, queue figures
const char* screen_dump_path = nullptr;  // hidden option: the screen as PNG at the shutdown
std::array<int16_t, emu_frame_audio_capacity * 2> frame_audio{};
uint64_t frames_emulated = 0, frames_shown = 0;

// The message shown over the picture, counting down frames.
std::array<char, 128> message{};
int message_left = 0;

const char* rom_failure_reason(const char* path);

// Shows the text for about two seconds; a second message before any frame has shown the
// first (the header's warnings at the load) is added to it.
__attribute__((format(printf, 1, 2))) void show_message(const char* format, ...) {
  const size_t kept = message_left == message_frames ? std::strlen(message.data()) : 0;
  if (kept) std::snprintf(message.data() + kept, message.size() - kept, " / ");
  const size_t at = kept ? std::strlen(message.data()) : 0;
  va_list args;
  va_start(args, format);
  std::vsnprintf(message.data() + at, message.size() - at, format, args);
  va_end(args);
  message_left = message_frames;
}

// A SIGSEGV that interrupts SDL while it holds its display lock makes SDL_Quit wait for ever;
// this alarm then still writes the battery file and ends the process.
void finish_stalled_shutdown(int) {
  save_sram();
  _exit(0);
}

void crash_handler(int signal_number) {
  std::signal(SIGALRM, finish_stalled_shutdown);
  alarm(stalled_shutdown_s);
  quit_handler(signal_number);
}

void save_to_slot(int slot) {
  char reason[96] = "";
  if (save_state_report(slot, reason, sizeof reason)) {
    show_message("State %d saved", slot);
  } else {
    show_message("State %d not saved: %s", slot, reason);
  }
}

void load_from_slot(int slot) {
  char reason[96] = "";
  const int result = load_state_report(slot, reason, sizeof reason);
  if (result == 1) {
    show_message("State %d loaded", slot);
  } else if (result == 0) {
    show_message("State %d has no file", slot);
  } else if (reason[0] == '\0' || std::strcmp(reason, "refused") == 0) {
    show_message("State %d refused", slot);
  } else {
    show_message("State %d refused: %s", slot, reason);
  }
}

void show_slot() {
  show_message("Slot %d %s", menu.slot, state_slot_exists(menu.slot) ? "(saved)" : "(empty)");
}

// The 160x144 picture beside the ROM as NAME-N.png, N the first number not taken.
void write_screenshot() {
  char name[256];
  for (int n = 1; n < 1000; ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%d.png", n);
    if (!replace_extension(name, emu_file_name, suffix)) break;
    if (access(name, F_OK) == 0) continue;
    if (png_write_rgb565(name, static_cast<uint16_t*>(frame_surface->pixels), lcd_width, lcd_height,
                         lcd_width)) {
      const char* base = std::strrchr(name, '/');
      show_message("Screenshot %s", base ? base + 1 : name);
    } else {
      show_message("Screenshot not written: %s", std::strerror(errno));
    }
    return;
  }
  show_message("Screenshot not written: no free name");
}

// Starts the cartridge again from power-on; its battery RAM is written first and read back.
void reset_game() {
  save_sram();
  char path[sizeof emu_file_name];
  std::memcpy(path, emu_file_name, sizeof path);
  if (emu_load_cart(path)) {
    show_message("Reset");
  } else {
    std::fprintf(stderr, "%s: cannot load the ROM again: %s\n", path, rom_failure_reason(path));
    quit_handler(0);
  }
}

// The script's colours, or the default palette; a script switched on matches the screen shown.
void set_colours(bool on) {
  if (!on) {
    ColorIt_stopScript();
    show_message("Colours off");
    return;
  }
  if (ColorIt_init(emu_file_name, mem_rom)) {
    if (mem_io[io_lcdc] & lcdc_display_on) ColorIt_exitingLcdc(mem_vram);
    show_message("Colours on");
  } else {
    show_message("No colour script beside the ROM");
  }
}

void set_menu_open(bool open) {
  menu.open = open;
  sound_pause(open || menu.fast_forward);
  if (open) {
    menu.entry = 0;
    held_lines = pressed_lines = 0;  // the game sees nothing of the menu's presses
  }
}

void run_menu_command(menu_command command) {
  switch (command) {
    case menu_command::none:
      break;
    case menu_command::close:
      set_menu_open(false);
      break;
    case menu_command::save_state:
      save_to_slot(menu.slot);
      set_menu_open(false);
      break;
    case menu_command::load_state:
      load_from_slot(menu.slot);
      set_menu_open(false);
      break;
    case menu_command::reset:
      reset_game();
      set_menu_open(false);
      break;
    case menu_command::toggle_fast_forward:
      set_menu_open(false);
      show_message("Fast forward %s", menu.fast_forward ? "on" : "off");
      break;
    case menu_command::toggle_colours:
      set_colours(menu.colours);
      set_menu_open(false);
      break;
    case menu_command::screenshot:
      write_screenshot();
      set_menu_open(false);
      break;
    case menu_command::volume_changed:
      sound_set_volume(menu.volume);
      break;
    case menu_command::picture_changed:
      break;
    case menu_command::quit:
      quit_handler(0);
  }
}

void handle_edge(const input_edge& edge) {
  const int line = static_cast<int>(edge.action);
  if (menu.open) {
    if (!edge.pressed) return;
    // The hot key may still be held from opening the menu: its actions move as the pad does.
    shell_action action = edge.action;
    if (action == shell_action::slot_up) action = shell_action::up;
    if (action == shell_action::slot_down) action = shell_action::down;
    if (action == shell_action::fast_forward) action = shell_action::right;
    if (action == shell_action::menu) action = shell_action::b;
    run_menu_command(menu_press(&menu, action));
    return;
  }
  if (line < shell_joypad_actions) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    held_lines = static_cast<uint8_t>(edge.pressed ? held_lines | bit : held_lines & ~bit);
    if (edge.pressed) pressed_lines = static_cast<uint8_t>(pressed_lines | bit);
    return;
  }
  if (!edge.pressed) return;
  switch (edge.action) {
    case shell_action::save_state:
      save_to_slot(menu.slot);
      break;
    case shell_action::load_state:
      load_from_slot(menu.slot);
      break;
    case shell_action::quit:
      quit_handler(0);
    case shell_action::menu:
      set_menu_open(true);
      break;
    case shell_action::slot_up:
      menu.slot = (menu.slot + 1) % slot_count;
      show_slot();
      break;
    case shell_action::slot_down:
      menu.slot = (menu.slot + slot_count - 1) % slot_count;
      show_slot();
      break;
    default:
      break;
  }
}

// Joysticks present at the start; SDL 1.2 sees no later ones, and a lost one only goes quiet.
void open_joysticks() {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) SDL_JoystickOpen(i);
  SDL_JoystickEventState(SDL_ENABLE);
}

int poll_events() {
  bool quit = false;
  const int taken = input_poll_events(&input, handle_edge, &quit);
  if (quit) quit_handler(0);
  return taken;
}

// Sleeps to the next schedule point on the monotonic clock, to the microsecond the schedule
// counts in; a signal that ends the sleep early makes pacing_wait sleep again.
void wait_for_frame_deadline() {
  frame_deadline = pacing_wait(frame_deadline, FRAME_PERIOD_US, get_time_us, [](int64_t point) {
    const timespec until{static_cast<time_t>(point / 1000000),
                         static_cast<long>(point % 1000000) * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
  });
  frame_deadline = pacing_write_off_stall(get_time_us(), frame_deadline, FRAME_PERIOD_US);
}

bool is_rgb565(const SDL_Surface* surface) {
  const SDL_PixelFormat* format = surface->format;
  return format->BitsPerPixel == screen_depth && format->Rmask == rgb565_red &&
         format->Gmask == rgb565_green && format->Bmask == rgb565_blue && surface->pitch % 2 == 0;
}

// Set-up failures end the program before anything is drawn or written.
[[noreturn]] void fail_setup(const char* call, const char* reason) {
  std::fprintf(stderr, "%s failed: %s\n", call, reason);
  SDL_Quit();
  std::exit(1);
}

// SDL falls back to a driver that draws nowhere when no display is reachable; a program that
// runs unseen and for ever helps nobody. Asked for by name (SDL_VIDEODRIVER) it is kept.
void refuse_invisible_driver() {
  char name[32] = "";
  if (!SDL_VideoDriverName(name, sizeof name)) return;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && std::strstr(asked, name)) return;
  if (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0) {
    std::fprintf(stderr,
                 "SDL_Init failed: no display (video driver \"%s\" shows nothing; is DISPLAY "
                 "set?)\n",
                 name);
    SDL_Quit();
    std::exit(1);
  }
}

// SDL 1.2 keeps at most 128 events between polls and drops the rest, so a burst of pointer
// motion could push a key press out; the kinds nobody reads are not queued at all.
void ignore_unread_events() {
  for (const Uint8 type : {SDL_ACTIVEEVENT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                           SDL_JOYBALLMOTION, SDL_SYSWMEVENT, SDL_VIDEOEXPOSE})
    SDL_EventState(type, SDL_IGNORE);
}

void set_up_video() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) fail_setup("SDL_Init", SDL_GetError());
  refuse_invisible_driver();
  SDL_ShowCursor(SDL_DISABLE);
  ignore_unread_events();
  sound_driver_init(settings.audio_latency_ms);
  sound_set_volume(settings.volume);
  open_joysticks();
  screen_surface = SDL_SetVideoMode(settings.screen_w, settings.screen_h, screen_depth,
                                    screen_flags | (settings.fullscreen ? SDL_FULLSCREEN : 0));
  if (!screen_surface) fail_setup("SDL_SetVideoMode", SDL_GetError());
  if (!is_rgb565(screen_surface)) fail_setup("SDL_SetVideoMode", "the screen is not RGB565");
  screen_w = screen_surface->w;
  screen_h = screen_surface->h;
  frame_surface =
      SDL_CreateRGBSurface(SDL_SWSURFACE, lcd_width, lcd_height, screen_depth, 0, 0, 0, 0);
  if (!frame_surface) fail_setup("SDL_CreateRGBSurface", SDL_GetError());
  if (!is_rgb565(frame_surface) || frame_surface->pitch != frame_pitch)
    fail_setup("SDL_CreateRGBSurface", "the picture surface is not 160x144 RGB565");
}

void draw_menu(const overlay_target& t) {
  const int cw = overlay_char_width * t.scale, lh = overlay_line_height * t.scale;
  const int lines = menu_entry_count + 2;
  const int top = std::max(0, (t.height - lines * lh) / 2);
  overlay_darken(t, 0, top - t.scale, t.width, lines * lh + 2 * t.scale);
  overlay_text(t, cw, top, "marvelo - paused", title_colour);
  const bool slot_has_file = state_slot_exists(menu.slot);
  for (int e = 0; e < menu_entry_count; ++e) {
    char text[64];
    menu_line(menu, e, slot_has_file, text, sizeof text);
    const bool chosen = e == menu.entry;
    const int y = top + (e + 1) * lh + lh / 2;
    if (chosen) overlay_text(t, cw, y, "=", chosen_colour);
    overlay_text(t, 3 * cw, y, text, chosen ? chosen_colour : text_colour);
  }
}

// The message at the bottom, broken at blanks into as many lines as it needs (at most 3).
void draw_message(const overlay_target& t) {
  const int cw = overlay_char_width * t.scale, lh = overlay_line_height * t.scale;
  const int columns = std::max(8, t.width / cw - 2);
  std::array<std::array<char, 128>, 3> lines{};
  int count = 0;
  for (const char* rest = message.data(); *rest && count < 3; ++count) {
    int take = static_cast<int>(std::strlen(rest));
    if (take > columns) {
      take = columns;
      while (take > columns / 2 && rest[take] != ' ') --take;
    }
    std::snprintf(lines[count].data(), lines[count].size(), "%.*s", take, rest);
    rest += take;
    while (*rest == ' ') ++rest;
  }
  const int top = t.height - count * lh - t.scale;
  overlay_darken(t, 0, top - t.scale, t.width, count * lh + 2 * t.scale);
  for (int i = 0; i < count; ++i) overlay_text(t, cw, top + i * lh, lines[i].data(), text_colour);
}

// The frame's picture, already in the off-screen surface, put on the screen by the picture
// mode, with the menu or the message over it.
void draw_frame() {
  if (SDL_LockSurface(screen_surface) != 0) return;
  uint16_t* pixels = static_cast<uint16_t*>(screen_surface->pixels);
  const int pitch = screen_surface->pitch / 2;
  const uint16_t* picture = static_cast<uint16_t*>(frame_surface->pixels);
  const screen_box box = screen_picture_box(menu.picture, screen_w, screen_h);
  if (box.w == 320 && box.h == 240 && box.x == 0 && box.y == 0 && pitch == 320) {
    gb_upscale(pixels, picture);
  } else {
    for (int y = 0; y < screen_h; ++y) std::fill_n(pixels + y * pitch, screen_w, uint16_t{0});
    screen_scale_nearest(pixels, pitch, box, picture);
  }
  const overlay_target target{pixels, screen_w, screen_h, pitch, overlay_scale_for(screen_h)};
  if (menu.open) draw_menu(target);
  if (message_left > 0) {
    draw_message(target);
    --message_left;
  }
  SDL_UnlockSurface(screen_surface);
  SDL_Flip(screen_surface);
  ++frames_shown;
}

[[noreturn]] void run_frames() {
  emu_frame_io frame_io;
  frame_io.picture = static_cast<uint16_t*>(frame_surface->pixels);
  frame_io.picture_pitch = lcd_width;
  uint64_t frame = 0;
  int skipped = 0;  // frames in a row left undrawn
  for (;; ++frame) {
    const int events = poll_events();
    if (menu.open) {
      // Paused: only the menu is drawn, and the schedule starts again when it closes.
      draw_frame();
      wait_for_frame_deadline();
      frame_deadline = get_time_us();
      if (emu_quit_requested) quit_handler(0);
      continue;
    }
    // Fast forward runs several frames per shown one, without sound.
    const bool fast = menu.fast_forward || input.held(shell_action::fast_forward);
    sound_pause(fast);
    const int runs = fast ? settings.fast_forward_speed : 1;
    for (int run = 0; run < runs; ++run) {
      // A press and its release in one poll still give the game one frame of the press.
      frame_io.joypad = held_lines | pressed_lines;
      pressed_lines = 0;
      if (trace_input && events && run == 0)
        std::fprintf(stderr, "frame %llu: %d events, joypad %02x\n",
                     static_cast<unsigned long long>(frame), events, frame_io.joypad);
      // Without a device, or while fast, the frames' sound is not made at all.
      frame_io.audio = sound_open() && !fast ? frame_audio.data() : nullptr;
      emu_run_frame(&frame_io);
      ++frames_emulated;
      sound_queue_frame(frame_audio.data(), frame_io.audio_frames);
      if (emu_quit_requested) quit_handler(0);
      save_sram_autosave();
    }
    if (skipped < pacing_max_skipped &&
        pacing_behind(get_time_us(), frame_deadline, FRAME_PERIOD_US)) {
      ++skipped;
    } else {
      skipped = 0;
      draw_frame();
    }
    wait_for_frame_deadline();
    // SIGINT and SIGTERM end a frame early; the shutdown runs here, outside the handler.
    if (emu_quit_requested) quit_handler(0);
  }
}

// Why the ROM at path cannot be loaded, in the words of strerror where the system has them.
const char* rom_failure_reason(const char* path) {
  if (std::strlen(path) >= sizeof emu_file_name) return std::strerror(ENAMETOOLONG);
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info {};
  const char* reason = "cannot be read as a ROM image";
  if (fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    reason = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
  } else if (info.st_size > largest_rom_file) {
    reason = std::strerror(EFBIG);
  } else {
    char byte;
    if (read(fd, &byte, 1) < 0) reason = std::strerror(errno);
  }
  close(fd);
  return reason;
}

// Warnings of the cartridge header: printed on standard output by the core; shown also on
// standard error when nobody waits at a terminal, since the program goes on at once.
void note_header_message(const char* level, const char* text) {
  if (!isatty(STDIN_FILENO)) std::fprintf(stderr, "%s: %s: %s\n", emu_file_name, level, text);
  show_message("%s: %s", level, text);
}

// Standard error for the core's lines, which also puts a failed battery write on the screen.
ssize_t write_error_stream(void*, const char* text, size_t size) {
  std::fwrite(text, 1, size, stderr);
  std::fflush(stderr);
  constexpr char failed[] = "battery RAM not saved";
  const char* at = static_cast<const char*>(memmem(text, size, failed, sizeof failed - 1));
  if (at) {
    const char* end = static_cast<const char*>(std::memchr(at, '\n', size - (at - text)));
    const int length = static_cast<int>((end ? end : text + size) - at);
    show_message("B%.*s", length - 1, at + 1);
  }
  return static_cast<ssize_t>(size);
}

FILE* open_error_stream() {
  cookie_io_functions_t functions{};
  functions.write = write_error_stream;
  FILE* stream = fopencookie(nullptr, "w", functions);
  if (stream) setvbuf(stream, nullptr, _IOLBF, 0);
  return stream;
}

constexpr const char* usage_line = "Usage: marvelo [--help] [--version] romname";

void print_help() {
  std::printf(
      "%s\n"
      "Runs a Game Boy ROM, coloured by the script beside it (romname.pal.ini).\n"
      "Keys: arrows = direction pad, Left Ctrl = A, Left Alt = B, Esc = Select,\n"
      "      Return = Start, Tab + Esc = menu, Tab + Space = save state,\n"
      "      Tab + Left Shift = load state, Tab + Up/Down = choose the slot (0-9),\n"
      "      Tab + Right = fast forward, Tab + Backspace = quit.\n"
      "A joystick's hat, axes and buttons work too; the keys and controls can be changed in\n"
      "$XDG_CONFIG_HOME/marvelo/marvelo.cfg (see man marvelo).\n"
      "Files beside the ROM: the battery RAM (.sav), the save states (.st0 to .st9),\n"
      "screenshots (-N.png) and the colour script (the ROM name + .pal.ini).\n"
      "  -h, --help     print this help\n"
      "  -V, --version  print the version\n"
      "Exit status: 0 after quitting, 1 when the ROM or the screen fails, 2 for a usage error.\n",
      usage_line);
}

struct options {
  const char* rom = nullptr;
};

// Options anywhere; the first other argument is the ROM, later ones are ignored. Ends the
// process for --help, --version and usage errors.
options parse_options(int argc, char** argv) {
  options o;
  bool only_paths = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!only_paths && arg[0] == '-' && arg[1] != '\0') {
      if (std::strcmp(arg, "--") == 0) {
        only_paths = true;
      } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        print_help();
        std::exit(0);
      } else if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0) {
        std::printf("marvelo %s\n", MARVELO_VERSION);
        std::exit(0);
      } else if (std::strcmp(arg, "--trace-input") == 0) {
        trace_input = true;
      } else if (std::strcmp(arg, "--screen-dump") == 0 && i + 1 < argc) {
        screen_dump_path = argv[++i];
      } else {
        std::fprintf(stderr, "marvelo: unknown option %s\n%s\n", arg, usage_line);
        std::exit(exit_usage);
      }
    } else if (!o.rom) {
      o.rom = arg;
    }
  }
  if (!o.rom) {
    std::fprintf(stderr, "%s\n", usage_line);
    std::exit(exit_usage);
  }
  return o;
}

}  // namespace

int64_t get_time_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The screen as it was last shown, for pictures of the program (a hidden option).
void dump_screen() {
  if (!screen_dump_path || !screen_surface || SDL_LockSurface(screen_surface) != 0) return;
  if (!png_write_rgb565(screen_dump_path, static_cast<uint16_t*>(screen_surface->pixels), screen_w,
                        screen_h, screen_surface->pitch / 2))
    std::fprintf(stderr, "%s: screen not written\n", screen_dump_path);
  SDL_UnlockSurface(screen_surface);
}

void quit_handler(int) {
  dump_screen();
  if (trace_input) {
    std::fprintf(stderr, "frames: %llu emulated, %llu shown\n",
                 static_cast<unsigned long long>(frames_emulated),
                 static_cast<unsigned long long>(frames_shown));
    sound_report(stderr);
  }
  sound_driver_close();
  SDL_Quit();
  save_sram();
  std::exit(0);
}

int main(int argc, char** argv) {
  emu_catch_quit_signals();
  std::signal(SIGSEGV, crash_handler);
  frame_deadline = get_time_us();

  const options opts = parse_options(argc, argv);
  char settings_file[512];
  if (settings_path(settings_file, sizeof settings_file))
    settings_read(settings_file, &settings, stderr);
  menu.volume = settings.volume;
  menu.picture = settings.picture;
  dbg_set_message_hook(note_header_message);
  dbg_set_streams(nullptr, open_error_stream(), nullptr);
  if (!emu_load_cart(opts.rom)) {
    std::fprintf(stderr, "%s: cannot load the ROM: %s\n", opts.rom, rom_failure_reason(opts.rom));
    return exit_bad_file;
  }
  // A signal during a warning's wait for a key.
  if (emu_quit_requested) quit_handler(0);

  // sdl12-compat would otherwise start an OpenGL renderer for a plain 320x240 framebuffer.
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
  set_up_video();
  if (emu_quit_requested) quit_handler(0);
  run_frames();
}
