// The emulator program: SDL 1.2 screen, keys, hot keys, frame pacing and shutdown.
#include <SDL.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/emu.hpp"
#include "core/io.hpp"
#include "lcd/lcd.hpp"
#include "save/save.hpp"
#include "shell/audio.hpp"
#include "shell/pacing.hpp"
#include "shell/shell.hpp"
#include "shell/upscale.hpp"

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
uint8_t held_lines = 0;  // joypad lines held, bit n for line n
int64_t frame_deadline = 0;
SDL_Event event;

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

// The hot keys look only at the modifier, so they act on both the press and the release.
void handle_key(SDLKey symbol, uint8_t state) {
  for (const key_binding& binding : key_table) {
    if (binding.symbol != symbol) continue;
    switch (binding.action) {
      case key_action::joypad:
        held_lines = static_cast<uint8_t>(state ? held_lines | 1u << binding.joypad_line
                                                : held_lines & ~(1u << binding.joypad_line));
        break;
      case key_action::hotkey_modifier:
        hotkey_modifier = state;
        break;
      case key_action::save:
        if (hotkey_modifier) save_state(save_slot);
        break;
      case key_action::load:
        if (hotkey_modifier) load_state(save_slot);
        break;
      case key_action::quit:
        if (hotkey_modifier) quit_handler(0);
        break;
    }
    return;
  }
}

void poll_one_event() {
  if (!SDL_PollEvent(&event)) return;
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
    handle_key(event.key.keysym.sym, event.key.state);
}

// Waits until the next schedule point: sleeps until shortly before it, then spins the rest.
// A late frame does not wait, and a clock reading before the deadline (the clock stepped back)
// ends the wait at once. A signal that cuts the sleep short leaves the spin to finish the wait.
void wait_for_frame_deadline() {
  frame_deadline = pacing_wait(frame_deadline, FRAME_PERIOD_US, get_time_us, [](int64_t us) {
    const timespec nap{0, static_cast<long>(us) * 1000};
    nanosleep(&nap, nullptr);
  });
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

void set_up_video() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) fail_setup("SDL_Init", SDL_GetError());
  SDL_ShowCursor(SDL_DISABLE);
  sound_driver_init();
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
  // The sound goes to the device from the audio callback, so the frame gives none.
  emu_frame_io frame_io;
  frame_io.picture = static_cast<uint16_t*>(frame_surface->pixels);
  frame_io.picture_pitch = lcd_width;
  for (;;) {
    frame_io.joypad = held_lines;
    emu_run_frame(&frame_io);
    if (emu_quit_requested) quit_handler(0);
    save_sram_autosave();
    draw_frame();
    poll_one_event();
    wait_for_frame_deadline();
    // SIGINT and SIGTERM end a frame early; the shutdown runs here, outside the handler.
    if (emu_quit_requested) quit_handler(0);
  }
}

}  // namespace

int64_t get_time_us() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

void quit_handler(int) {
  SDL_Quit();
  save_sram();
  std::exit(0);
}

void print_help() {
  std::puts(
      "Usage: marvelo romname\n"
      "Runs a Game Boy ROM full screen, coloured by the script beside it (romname.pal.ini).\n"
      "Keys: arrows = direction pad, Left Ctrl = A, Left Alt = B, Esc = Select,\n"
      "      Return = Start, Tab + Space = save state, Tab + Left Shift = load state,\n"
      "      Tab + Backspace = quit.\n"
      "Files beside the ROM: the battery RAM (.sav), the save state (.st0) and the colour\n"
      "script (the ROM name + .pal.ini; see docs/scripting.md).\n"
      "  -h, --help  print this help");
}

int main(int argc, char** argv) {
  emu_catch_quit_signals();
  std::signal(SIGSEGV, crash_handler);
  frame_deadline = get_time_us();

  if (argc < 2) {
    std::puts("Usage: marvelo romname");
    return 0;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    print_help();
    return 0;
  }
  if (!emu_load_cart(argv[1])) {
    std::printf("%s: failed to load ROM\n", argv[1]);
    return 0;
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
