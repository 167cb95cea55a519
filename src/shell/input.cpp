/*
 * Turns SDL key, button, hat and axis events into press and release edges of shell actions, using
 * bindings that can be changed in a text file. settings_default gives the built-in bindings, and
 * settings_read changes only what the file names, so the record should be filled before it is
 * read. For each event input_poll_events calls handle, which reduces it to one or more sources
 * going down or up. source_changed then looks these up in the bindings. The state kept between
 * events is a mask of held sources per action and the last position of each hat and axis, so an
 * edge appears only when something really changes.
 */
#include "shell/input.hpp"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Indexed by the value of shell_action, so the order here must follow the enum. The same strings
// are the setting names in the file, alone for keys and after "joy_" for joystick controls;
// renaming one makes stored files fail with "unknown setting".
constexpr std::array<const char*, shell_action_count> action_names = {
    "right",  "left",         "up",      "down",       "a",          "b",
    "select", "start",        "hotkey",  "save_state", "load_state", "quit",
    "menu",   "fast_forward", "slot_up", "slot_down"};

constexpr input_source key(SDLKey k) { return {input_source::key, static_cast<uint16_t>(k), 0}; }
constexpr input_source button(int n) { return {input_source::button, static_cast<uint16_t>(n), 0}; }
// Gives hat 0 only; parse_control fills in the source itself so that it can carry another hat
// number.
constexpr input_source hat(int direction) {
  return {input_source::hat, 0, static_cast<int8_t>(direction)};
}
constexpr input_source axis(int n, int direction) {
  return {input_source::axis, static_cast<uint16_t>(n), static_cast<int8_t>(direction)};
}

// Each list may hold at most input_sources_per_action entries, because they are stored by position
// without a check. That position also picks the source's bit in held_.
void set(shell_settings& s, shell_action a, std::initializer_list<input_source> keys,
         std::initializer_list<input_source> joystick) {
  input_binding& b = s.bindings[static_cast<int>(a)];
  int i = 0;
  for (const input_source& k : keys) b.keys[i++] = k;
  i = 0;
  for (const input_source& j : joystick) b.joystick[i++] = j;
}

// A value's words without surrounding blanks, lower case.
void trim(char* text) {
  char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  // This end is cut with isspace, not just at blanks and tabs, so the newline that fgets leaves
  // goes too.
  char* end = start + std::strlen(start);
  while (end > start && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  *end = '\0';
  // The two ranges can overlap, hence memmove; the extra byte carries the terminator along.
  std::memmove(text, start, static_cast<size_t>(end - start) + 1);
}

// Accepts only a text that is a number from start to end, so "80%" is refused. On failure *value
// is untouched and the setting keeps what it had.
bool parse_int(const char* text, int lowest, int highest, int* value) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a stale error would otherwise refuse a
  // good number.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end != '\0' || v < lowest || v > highest) return false;
  *value = static_cast<int>(v);
  return true;
}

// Searches SDL's own key names for a match without regard to case. Codes that SDL has no name for
// share the text "unknown key", which must not match or it would bind an arbitrary code.
bool parse_key(const char* name, input_source* out) {
  for (int k = 1; k < SDLK_LAST; ++k) {
    const char* known = SDL_GetKeyName(static_cast<SDLKey>(k));
    if (known && std::strcmp(known, "unknown key") != 0 && strcasecmp(known, name) == 0) {
      *out = key(static_cast<SDLKey>(k));
      return true;
    }
  }
  return false;
}

// "button N", "hat N up|down|left|right" or "axis N +|-".
bool parse_control(const char* text, input_source* out) {
  char kind[16] = "", extra[16] = "";
  int number = -1;
  char tail = 0;
  // The count of converted fields tells the forms apart: "button 3" gives 2, "hat 0 up" gives 3,
  // and anything after that fills tail, gives 4 and is refused. The width of 15 leaves room for
  // the terminator in each 16-byte array.
  const int fields = std::sscanf(text, "%15s %d %15s %c", kind, &number, extra, &tail);
  if (fields < 2 || number < 0 || number > 255 || fields == 4) return false;
  if (strcasecmp(kind, "button") == 0 && fields == 2) {
    *out = button(number);
    return true;
  }
  if (fields != 3) return false;
  if (strcasecmp(kind, "axis") == 0 &&
      (std::strcmp(extra, "+") == 0 || std::strcmp(extra, "-") == 0)) {
    *out = axis(number, extra[0] == '+' ? 1 : -1);
    return true;
  }
  if (strcasecmp(kind, "hat") == 0 && number < 8) {
    static constexpr std::array<std::pair<const char*, int>, 4> directions = {
        {{"up", SDL_HAT_UP},
         {"right", SDL_HAT_RIGHT},
         {"down", SDL_HAT_DOWN},
         {"left", SDL_HAT_LEFT}}};
    for (const auto& [name, bit] : directions)
      if (strcasecmp(extra, name) == 0) {
        *out = {input_source::hat, static_cast<uint16_t>(number), static_cast<int8_t>(bit)};
        return true;
      }
  }
  return false;
}

// A comma-separated list of keys or of joystick controls, or "none".
const char* parse_sources(char* value, bool joystick, std::array<input_source, 4>* out) {
  // Filled here and copied out only once every item has parsed, so a refused line leaves the
  // earlier binding whole. An accepted list replaces the old one entirely and does not add to it.
  std::array<input_source, 4> sources{};
  if (strcasecmp(value, "none") == 0) {
    *out = sources;
    return nullptr;
  }
  int count = 0;
  for (char* item = value; item;) {
    char* comma = std::strchr(item, ',');
    // Cuts the item off in place, so that trim and the parsers see it alone; the text in value is
    // used up by this.
    if (comma) *comma = '\0';
    trim(item);
    // Checked before parsing, since a fifth item would be written past the end of sources.
    if (count == input_sources_per_action) return "more than 4 controls";
    const bool ok =
        joystick ? parse_control(item, &sources[count]) : parse_key(item, &sources[count]);
    if (!ok)
      return joystick ? "not a joystick control (button N, hat N up, axis N +)"
                      : "unknown key name";
    ++count;
    item = comma ? comma + 1 : nullptr;
  }
  *out = sources;
  return nullptr;
}

// Applies one setting; the reason when it is refused.
const char* apply(shell_settings* s, const char* name, char* value) {
  // The name must already be in lower case, as these comparisons are exact; settings_read sees to
  // that.
  for (int a = 0; a < shell_action_count; ++a) {
    if (std::strcmp(name, action_names[a]) == 0)
      return parse_sources(value, false, &s->bindings[a].keys);
    if (std::strncmp(name, "joy_", 4) == 0 && std::strcmp(name + 4, action_names[a]) == 0)
      return parse_sources(value, true, &s->bindings[a].joystick);
  }
  if (std::strcmp(name, "picture") == 0) {
    static constexpr std::array<const char*, 3> modes = {"stretch", "aspect", "integer"};
    // The position in modes becomes the picture_mode value, so both must keep the same order.
    for (size_t m = 0; m < modes.size(); ++m)
      if (strcasecmp(value, modes[m]) == 0) {
        s->picture = static_cast<picture_mode>(m);
        return nullptr;
      }
    return "picture must be stretch, aspect or integer";
  }
  if (std::strcmp(name, "screen") == 0) {
    int w = 0, h = 0;
    // Catches text after the height: "640x480" converts two fields, "640x480p" three, and only two
    // are accepted.
    char tail = 0;
    if (strcasecmp(value, "auto") == 0) {
      s->screen_w = s->screen_h = 0;
      return nullptr;
    }
    if (std::sscanf(value, "%dx%d%c", &w, &h, &tail) != 2 || w < 160 || h < 144 || w > 8192 ||
        h > 8192)
      return "screen must be WIDTHxHEIGHT (at least 160x144) or auto";
    s->screen_w = w;
    s->screen_h = h;
    return nullptr;
  }
  if (std::strcmp(name, "fullscreen") == 0) {
    if (strcasecmp(value, "yes") == 0 || strcasecmp(value, "on") == 0) {
      s->fullscreen = true;
    } else if (strcasecmp(value, "no") == 0 || strcasecmp(value, "off") == 0) {
      s->fullscreen = false;
    } else {
      return "fullscreen must be yes or no";
    }
    return nullptr;
  }
  struct number_setting {
    const char* name;
    int* field;
    int lowest, highest;
    const char* reason;
  };
  // Built on each call because the rows point into the settings record that was passed in.
  const std::array<number_setting, 4> numbers = {{
      {"dead_zone", &s->dead_zone, 0, 32767, "dead_zone must be 0 to 32767"},
      {"audio_latency", &s->audio_latency_ms, 10, 300, "audio_latency must be 10 to 300 (ms)"},
      {"volume", &s->volume, 0, 100, "volume must be 0 to 100"},
      {"fast_forward_speed", &s->fast_forward_speed, 2, 8, "fast_forward_speed must be 2 to 8"},
  }};
  for (const number_setting& n : numbers)
    if (std::strcmp(name, n.name) == 0)
      return parse_int(value, n.lowest, n.highest, n.field) ? nullptr : n.reason;
  return "unknown setting";
}

}  // namespace

const char* action_name(shell_action a) { return action_names[static_cast<int>(a)]; }

// Some sources are bound twice: the right arrow to both right and fast_forward, Escape to both
// select and menu. source_changed picks between such actions by action_needs_hotkey and whether
// the hot key is held.
shell_settings settings_default() {
  shell_settings s;
  using A = shell_action;
  set(s, A::right, {key(SDLK_RIGHT)}, {hat(SDL_HAT_RIGHT), axis(0, 1)});
  set(s, A::left, {key(SDLK_LEFT)}, {hat(SDL_HAT_LEFT), axis(0, -1)});
  set(s, A::up, {key(SDLK_UP)}, {hat(SDL_HAT_UP), axis(1, -1)});
  set(s, A::down, {key(SDLK_DOWN)}, {hat(SDL_HAT_DOWN), axis(1, 1)});
  set(s, A::a, {key(SDLK_LCTRL)}, {button(0)});
  set(s, A::b, {key(SDLK_LALT)}, {button(1)});
  set(s, A::select, {key(SDLK_ESCAPE)}, {button(6)});
  set(s, A::start, {key(SDLK_RETURN)}, {button(7)});
  set(s, A::hotkey, {key(SDLK_TAB)}, {button(4)});         // L
  set(s, A::save_state, {key(SDLK_SPACE)}, {button(3)});   // Y
  set(s, A::load_state, {key(SDLK_LSHIFT)}, {button(2)});  // X
  set(s, A::quit, {key(SDLK_BACKSPACE)}, {button(5)});     // R
  set(s, A::menu, {key(SDLK_ESCAPE)}, {button(6)});        // Select
  set(s, A::fast_forward, {key(SDLK_RIGHT)}, {hat(SDL_HAT_RIGHT), axis(0, 1)});
  set(s, A::slot_up, {key(SDLK_UP)}, {hat(SDL_HAT_UP), axis(1, -1)});
  set(s, A::slot_down, {key(SDLK_DOWN)}, {hat(SDL_HAT_DOWN), axis(1, 1)});
  return s;
}

// False when there is no home directory to build on or the path does not fit; an empty
// XDG_CONFIG_HOME counts as unset.
bool settings_path(char* path, size_t size) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  int n;
  if (config && *config) {
    n = std::snprintf(path, size, "%s/marvelo/marvelo.cfg", config);
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    n = std::snprintf(path, size, "%s/.config/marvelo/marvelo.cfg", home);
  }
  // snprintf returns the length the whole path needs without its terminator, so a length equal to
  // size already means it was cut short.
  return n > 0 && static_cast<size_t>(n) < size;
}

// Returns the number of refused lines; the good ones still take effect. A file that cannot be
// opened gives 0, like one without errors. When a name appears twice, the later accepted line
// wins.
int settings_read(const char* path, shell_settings* s, FILE* errors) {
  FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  int bad = 0, line_number = 0;
  char line[512];
  while (std::fgets(line, sizeof line, file)) {
    ++line_number;
    const size_t length = std::strlen(line);
    const char* reason = nullptr;
    // The buffer holds 511 characters, so 510 and a newline just fit. A full buffer without a
    // newline is refused, and the rest of the line is read away so that it is not taken for a new
    // line and the line numbers stay right.
    if (length == sizeof line - 1 && line[length - 1] != '\n') {
      reason = "line longer than 510 characters";
      for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) {
      }
    } else {
      // Cut before the search for '=', so a setting that is commented out becomes an empty line
      // and is skipped.
      char* hash = std::strchr(line, '#');
      if (hash) *hash = '\0';
      trim(line);
      if (line[0] == '\0') continue;
      char* equals = std::strchr(line, '=');
      if (!equals) {
        reason = "expected name = value";
      } else {
        *equals = '\0';
        char* value = equals + 1;
        trim(line);
        trim(value);
        // Only the name is lowered; values keep their case and are compared without regard to it
        // where they are words.
        for (char* c = line; *c; ++c)
          *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        reason = line[0] == '\0'    ? "expected name = value"
                 : value[0] == '\0' ? "missing value"
                                    : apply(s, line, value);
      }
    }
    if (reason) {
      ++bad;
      std::fprintf(errors, "%s:%d: %s\n", path, line_number, reason);
    }
  }
  std::fclose(file);
  return bad;
}

// Appends the edges of one source to out from index n and returns the new count, so several calls
// can share one array. Bit i of held_[a] stands for the action's i-th source, keys in bits 0 to 3
// and joystick controls in bits 4 to 7. An action bound to both a key and a button thus stays held
// until both are up.
int input_state::source_changed(const input_source& source, bool down, input_edge* out, int n) {
  // Read before the loop changes held_, so the press that starts the hot key does not count as
  // made under it.
  const bool hot = down && held(shell_action::hotkey);
  bool took_hot = false;
  for (int pass = 0; pass < 2; ++pass) {
    for (int a = 0; a < shell_action_count; ++a) {
      const shell_action action = static_cast<shell_action>(a);
      const input_binding& b = settings_->bindings[a];
      for (int i = 0; i < 2 * input_sources_per_action; ++i) {
        const input_source& bound =
            i < input_sources_per_action ? b.keys[i] : b.joystick[i - input_sources_per_action];
        if (bound.kind == input_source::none || !(bound == source)) continue;
        const uint8_t bit = static_cast<uint8_t>(1u << i);
        if (!down) {
          // Releases are finished in pass 0 and ignore the hot key: an action ends with its own
          // source even if the hot key was let go first.
          if (pass == 1 || !(held_[a] & bit)) continue;
          held_[a] = static_cast<uint8_t>(held_[a] & ~bit);
          if (!held_[a] && n < input_edges_max) out[n++] = {action, false};
          continue;
        }
        // Pass 0 gives the hot actions while the hot key is held; pass 1 the others, unless a
        // hot action took the press.
        if ((pass == 0) != action_needs_hotkey(action)) continue;
        if (pass == 0 && !hot) continue;
        if (pass == 1 && took_hot) continue;
        if (held_[a] & bit) continue;
        if (pass == 0) took_hot = true;
        // The bit is set only afterwards, so held_ still shows the time before this press, and a
        // second source of a held action gives no new edge.
        if (!held_[a] && n < input_edges_max) out[n++] = {action, true};
        held_[a] = static_cast<uint8_t>(held_[a] | bit);
      }
    }
  }
  return n;
}

int input_state::handle(const SDL_Event& event, input_edge* out) {
  int n = 0;
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return source_changed(key(event.key.keysym.sym), event.type == SDL_KEYDOWN, out, 0);
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      return source_changed(button(event.jbutton.button), event.type == SDL_JOYBUTTONDOWN, out, 0);
    case SDL_JOYHATMOTION: {
      const uint8_t h = event.jhat.hat;
      if (h >= hats_.size()) return 0;
      const uint8_t before = hats_[h], now = event.jhat.value;
      hats_[h] = now;
      // Releases go first, so moving from up to right ends up before right begins. From up-right
      // to right only the up bit differs, and right stays held without an edge.
      for (const int bit : {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT}) {
        const input_source s{input_source::hat, h, static_cast<int8_t>(bit)};
        if ((before & bit) && !(now & bit)) n = source_changed(s, false, out, n);
      }
      for (const int bit : {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT}) {
        const input_source s{input_source::hat, h, static_cast<int8_t>(bit)};
        if (!(before & bit) && (now & bit)) n = source_changed(s, true, out, n);
      }
      return n;
    }
    case SDL_JOYAXISMOTION: {
      const uint8_t x = event.jaxis.axis;
      if (x >= axes_.size()) return 0;
      const int value = event.jaxis.value;
      // The limit itself is still the centre: with a dead_zone of 8000, a value of 8000 gives 0
      // and 8001 gives 1.
      const int8_t now = value > settings_->dead_zone ? 1 : value < -settings_->dead_zone ? -1 : 0;
      const int8_t before = axes_[x];
      if (now == before) return 0;
      axes_[x] = now;
      // A stick can jump from one side to the other between two events; the old direction is then
      // released before the new one is pressed.
      if (before) n = source_changed(axis(x, before), false, out, n);
      if (now) n = source_changed(axis(x, now), true, out, n);
      return n;
    }
    default:
      return 0;
  }
}

// Ends every held action at once. Positions are forgotten too, so a stick still pushed over counts
// as a new press at its next event, while a key still down gives no second release when it comes
// up.
int input_state::release_all(input_edge* out) {
  int n = 0;
  for (int a = 0; a < shell_action_count; ++a) {
    if (held_[a] && n < input_edges_max) out[n++] = {static_cast<shell_action>(a), false};
    held_[a] = 0;
  }
  hats_ = {};
  axes_ = {};
  return n;
}

// Returns the number of events taken, including those without an edge. *quit is only ever set to
// true, so the caller must give it a starting value. The edges of one event are delivered before
// the next is read, so on_edge runs with the state as of that event.
int input_poll_events(input_state* state, void (*on_edge)(const input_edge&), bool* quit) {
  int taken = 0;
  SDL_Event event;
  std::array<input_edge, input_edges_max> edges;
  while (SDL_PollEvent(&event)) {
    ++taken;
    if (event.type == SDL_QUIT) *quit = true;
    const int n = state->handle(event, edges.data());
    for (int i = 0; i < n; ++i) on_edge(edges[i]);
  }
  return taken;
}
