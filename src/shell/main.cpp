// The emulator program: SDL 1.2 screen, keys, hot keys, frame pacing and shutdown.
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/emu.hpp"
#include "core/io.hpp"
#include "dbg/dbg.hpp"
#include "lcd/lcd.hpp"
#include "save/save.hpp"
#include "shell/audio.hpp"
#include "shell/pacing.hpp"
#include "shell/shell.hpp"
#include "shell/upscale.hpp"

#ifndef MARVELO_VERSION
#define MARVELO_VERSION "unknown"
#endif

namespace {

constexpr int64_t FRAME_PERIOD_US = 16742;  // one Game Boy frame, about 59.73 per second
constexpr int screen_width = 320;
constexpr int screen_height = 240;
constexpr int screen_depth = 16;
constexpr int screen_pitch = 640;  // bytes per row of RGB565
constexpr int frame_pitch = 320;   // bytes per row of the 160-pixel picture
constexpr Uint32 screen_flags = SDL_HWSURFACE | SDL_ANYFORMAT | SDL_HWPALETTE;
constexpr Uint32 rgb565_red = 0xF800;
constexpr Uint32 rgb565_green = 0x07E0;
constexpr Uint32 rgb565_blue = 0x001F;
constexpr int save_slot = 0;
constexpr unsigned stalled_shutdown_s = 2;  // seconds a crash shutdown may take
constexpr long largest_rom_file = 8L * 1024 * 1024;

constexpr int exit_bad_file = 1;
constexpr int exit_usage = 2;

enum class key_action : uint8_t { joypad, hotkey_modifier, save, load, quit };

struct key_binding {
  SDLKey symbol;
  key_action action;
  int joypad_line;
};

constexpr std::array<key_binding, 12> key_table{{
    {SDLK_RIGHT, key_action::joypad, 0},
    {SDLK_LEFT, key_action::joypad, 1},
    {SDLK_UP, key_action::joypad, 2},
    {SDLK_DOWN, key_action::joypad, 3},
    {SDLK_LCTRL, key_action::joypad, 4},   // A
    {SDLK_LALT, key_action::joypad, 5},    // B
    {SDLK_ESCAPE, key_action::joypad, 6},  // Select
    {SDLK_RETURN, key_action::joypad, 7},  // Start
    {SDLK_TAB, key_action::hotkey_modifier, 0},
    {SDLK_SPACE, key_action::save, 0},
    {SDLK_LSHIFT, key_action::load, 0},
    {SDLK_BACKSPACE, key_action::quit, 0},
}};

SDL_Surface* screen_surface = nullptr;
SDL_Surface* frame_surface = nullptr;
uint8_t hotkey_modifier = 0;
uint8_t held_lines = 0;     // joypad lines held, bit n for line n
uint8_t pressed_lines = 0;  // lines pressed since the last frame began, held for it at least
int64_t frame_deadline = 0;
bool trace_input = false;  // hidden option: one line per frame that took events
int audio_latency_ms = 50;
std::array<int16_t, emu_frame_audio_capacity * 2> frame_audio{};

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

// The hot keys act on the press of their key while the modifier is held.
void handle_key(SDLKey symbol, uint8_t state) {
  for (const key_binding& binding : key_table) {
    if (binding.symbol != symbol) continue;
    switch (binding.action) {
      case key_action::joypad:
        held_lines = static_cast<uint8_t>(state ? held_lines | 1u << binding.joypad_line
                                                : held_lines & ~(1u << binding.joypad_line));
        if (state) pressed_lines = static_cast<uint8_t>(pressed_lines | 1u << binding.joypad_line);
        break;
      case key_action::hotkey_modifier:
        hotkey_modifier = state;
        break;
      case key_action::save:
        if (hotkey_modifier && state) save_state(save_slot);
        break;
      case key_action::load:
        if (hotkey_modifier && state) load_state(save_slot);
        break;
      case key_action::quit:
        if (hotkey_modifier && state) quit_handler(0);
        break;
    }
    return;
  }
}

// Takes every queued event, so a burst of mouse or axis motion cannot hold a press back.
int poll_events() {
  int taken = 0;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    ++taken;
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        handle_key(event.key.keysym.sym, event.key.state);
        break;
      case SDL_QUIT:
        quit_handler(0);
      default:
        break;
    }
  }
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

bool is_rgb565(const SDL_Surface* surface, int width, int height, int pitch) {
  const SDL_PixelFormat* format = surface->format;
  return surface->w == width && surface->h == height && surface->pitch == pitch &&
         format->BitsPerPixel == screen_depth && format->Rmask == rgb565_red &&
         format->Gmask == rgb565_green && format->Bmask == rgb565_blue;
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
  for (const Uint8 type : {SDL_ACTIVEEVENT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN,
                           SDL_MOUSEBUTTONUP, SDL_JOYBALLMOTION, SDL_SYSWMEVENT, SDL_VIDEOEXPOSE})
    SDL_EventState(type, SDL_IGNORE);
}

void set_up_video() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) fail_setup("SDL_Init", SDL_GetError());
  refuse_invisible_driver();
  SDL_ShowCursor(SDL_DISABLE);
  ignore_unread_events();
  sound_driver_init(audio_latency_ms);
  screen_surface = SDL_SetVideoMode(screen_width, screen_height, screen_depth, screen_flags);
  if (!screen_surface) fail_setup("SDL_SetVideoMode", SDL_GetError());
  if (!is_rgb565(screen_surface, screen_width, screen_height, screen_pitch))
    fail_setup("SDL_SetVideoMode", "the screen is not 320x240 RGB565 with 640 bytes per row");
  frame_surface =
      SDL_CreateRGBSurface(SDL_SWSURFACE, lcd_width, lcd_height, screen_depth, 0, 0, 0, 0);
  if (!frame_surface) fail_setup("SDL_CreateRGBSurface", SDL_GetError());
  if (!is_rgb565(frame_surface, lcd_width, lcd_height, frame_pitch))
    fail_setup("SDL_CreateRGBSurface", "the picture surface is not 160x144 RGB565");
}

// The frame's picture, already in the off-screen surface, scaled onto the screen.
void draw_frame() {
  if (SDL_LockSurface(screen_surface) != 0) return;
  gb_upscale(static_cast<uint16_t*>(screen_surface->pixels),
             static_cast<uint16_t*>(frame_surface->pixels));
  SDL_UnlockSurface(screen_surface);
  SDL_Flip(screen_surface);
}

[[noreturn]] void run_frames() {
  hotkey_modifier = 0;
  emu_frame_io frame_io;
  frame_io.picture = static_cast<uint16_t*>(frame_surface->pixels);
  frame_io.picture_pitch = lcd_width;
  // Without a device the frames' sound is not made at all.
  frame_io.audio = sound_open() ? frame_audio.data() : nullptr;
  uint64_t frame = 0;
  int skipped = 0;  // frames in a row left undrawn
  for (;; ++frame) {
    const int events = poll_events();
    // A press and its release in one poll still give the game one frame of the press.
    frame_io.joypad = held_lines | pressed_lines;
    pressed_lines = 0;
    if (trace_input && events)
      std::fprintf(stderr, "frame %llu: %d events, joypad %02x\n",
                   static_cast<unsigned long long>(frame), events, frame_io.joypad);
    emu_run_frame(&frame_io);
    sound_queue_frame(frame_audio.data(), frame_io.audio_frames);
    if (emu_quit_requested) quit_handler(0);
    save_sram_autosave();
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
void note_header_message(const char* level, const char* message) {
  if (!isatty(STDIN_FILENO)) std::fprintf(stderr, "%s: %s: %s\n", emu_file_name, level, message);
}

constexpr const char* usage_line = "Usage: marvelo [--help] [--version] romname";

void print_help() {
  std::printf(
      "%s\n"
      "Runs a Game Boy ROM full screen, coloured by the script beside it (romname.pal.ini).\n"
      "Keys: arrows = direction pad, Left Ctrl = A, Left Alt = B, Esc = Select,\n"
      "      Return = Start, Tab + Space = save state, Tab + Left Shift = load state,\n"
      "      Tab + Backspace = quit.\n"
      "Files beside the ROM: the battery RAM (.sav), the save states (.st0 to .st9) and the\n"
      "colour script (the ROM name + .pal.ini; see docs/scripting.md).\n"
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

void quit_handler(int) {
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
  dbg_set_message_hook(note_header_message);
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
