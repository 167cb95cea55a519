#pragma once
// What the player's keys and joystick controls do: a table of actions, each bound to keys and
// to joystick controls (buttons, hat directions, axis directions past a dead zone); the mapping
// file that changes the table; and the state that turns SDL events into presses and releases.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>

enum class shell_action : uint8_t {
  right,
  left,
  up,
  down,
  a,
  b,
  select,
  start,   // the joypad lines 0-7
  hotkey,  // held for the actions below
  save_state,
  load_state,
  quit,
  menu,
  fast_forward,
  slot_up,
  slot_down,
};
constexpr int shell_action_count = 16;
constexpr int shell_joypad_actions = 8;
constexpr bool action_needs_hotkey(shell_action a) { return a > shell_action::hotkey; }

// One key or joystick control. Any joystick's control of that number counts.
struct input_source {
  enum kind_t : uint8_t { none, key, button, hat, axis } kind = none;
  uint16_t index = 0;    // SDL key symbol, or the button, hat or axis number
  int8_t direction = 0;  // hat: SDL_HAT_UP, _RIGHT, _DOWN or _LEFT; axis: +1 or -1
  constexpr bool operator==(const input_source&) const = default;
};

constexpr int input_sources_per_action = 4;
struct input_binding {
  std::array<input_source, input_sources_per_action> keys{};
  std::array<input_source, input_sources_per_action> joystick{};
};

enum class picture_mode : uint8_t { stretch, aspect, integer };

struct shell_settings {
  std::array<input_binding, shell_action_count> bindings{};
  int dead_zone = 8000;  // axis values within +-this are centred
  picture_mode picture = picture_mode::stretch;
  int audio_latency_ms = 50;
  int volume = 100;                    // percent
  int fast_forward_speed = 4;          // frames per shown frame while fast forward is on
  int screen_w = 320, screen_h = 240;  // 0 x 0: the size SDL reports for the display
  bool fullscreen = false;
};

// The default table: the handheld's keys, and a joystick laid out as the common pads are
// (buttons 0 A, 1 B, 2 X, 3 Y, 4 L, 5 R, 6 Select, 7 Start; hat 0 and axes 0/1 the pad).
shell_settings settings_default();

// The mapping file: $XDG_CONFIG_HOME/marvelo/marvelo.cfg, or ~/.config/marvelo/marvelo.cfg.
// False when neither variable gives a place.
bool settings_path(char* path, size_t size);

// Reads `name = value` lines over the defaults in s. A bad line is reported once on errors as
// "FILE:LINE: reason" and leaves its entry as it was. A missing file changes nothing. Returns
// the number of bad lines.
int settings_read(const char* path, shell_settings* s, FILE* errors);

// Names of the actions as the mapping file spells them.
const char* action_name(shell_action a);

constexpr int input_edges_max = 16;

// A press or release of an action.
struct input_edge {
  shell_action action;
  bool pressed;
};

// Turns key and joystick events into action edges. While the hot key is held, a control bound
// to an action that needs it does that action instead of its joypad line.
class input_state {
 public:
  explicit input_state(const shell_settings* settings) : settings_(settings) {}
  // Handles one event; returns the number of edges written to out (room for input_edges_max).
  int handle(const SDL_Event& event, input_edge* out);
  bool held(shell_action a) const { return held_[static_cast<int>(a)] != 0; }
  // Releases everything (the window lost its keys, a joystick went away).
  int release_all(input_edge* out);

 private:
  int source_changed(const input_source& source, bool down, input_edge* out, int n);
  const shell_settings* settings_;
  // Per action: bit i for keys[i] held, bit 4 + i for joystick[i].
  std::array<uint8_t, shell_action_count> held_{};
  std::array<uint8_t, 8> hats_{};  // last value per hat
  std::array<int8_t, 16> axes_{};  // last direction per axis
};

// Takes every queued SDL event (SDL 1.2 drops what does not fit its 128-event queue, so waiting
// loses presses), hands each action edge to on_edge and returns the number of events taken;
// quit is set when the window was asked to close.
int input_poll_events(input_state* state, void (*on_edge)(const input_edge&), bool* quit);
