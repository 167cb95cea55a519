// The window program's input table, mapping file, menu and picture boxes. Joystick and key
// events go through SDL's own queue (SDL_PushEvent, then the program's poll), as a device's do.
#include "shell/input.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/menu.hpp"
#include "shell/screen.hpp"

namespace {

namespace fs = std::filesystem;
using A = shell_action;

// The poll callback receives nothing but the edge, so the edges are collected in this shared
// vector. SetUp and feed empty it.
std::vector<input_edge> seen;
void note_edge(const input_edge& e) { seen.push_back(e); }

// SDL with a video driver that needs no display, for its event queue.
class SdlQueue : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The driver has to be in the environment before SDL_Init, which
  // reads it when it starts the video part.
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }
  void SetUp() override { seen.clear(); }

  // Pushes the events, polls them as the program does and returns the edges.
  std::vector<input_edge> feed(std::vector<SDL_Event> events) {
    // Clears the edges but not state_, so a key or button left down in one call is still held in
    // the next.
    seen.clear();
    for (SDL_Event& e : events) EXPECT_EQ(SDL_PushEvent(&e), 0) << SDL_GetError();
    bool quit = false;
    // The count must match exactly, so an event left in the queue by an earlier step would fail
    // here too.
    EXPECT_EQ(input_poll_events(&state_, note_edge, &quit), static_cast<int>(events.size()));
    EXPECT_FALSE(quit);
    return seen;
  }

  // Must stay declared before state_, which is given its address; members are built in order of
  // declaration.
  shell_settings settings_ = settings_default();
  input_state state_{&settings_};
};

SDL_Event key(SDLKey k, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = k;
  return e;
}
SDL_Event button(int b, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
  e.jbutton.button = static_cast<Uint8>(b);
  e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return e;
}
// The value is a mask of SDL_HAT_ bits, so a diagonal is two bits in one event. The hat number
// stays 0 from the zeroed event.
SDL_Event hat(int value) {
  SDL_Event e{};
  e.type = SDL_JOYHATMOTION;
  e.jhat.value = static_cast<Uint8>(value);
  return e;
}
SDL_Event axis(int a, int value) {
  SDL_Event e{};
  e.type = SDL_JOYAXISMOTION;
  e.jaxis.axis = static_cast<Uint8>(a);
  e.jaxis.value = static_cast<Sint16>(value);
  return e;
}

// Writes the edges in the order they came, each followed by a space: a press and release of Start
// give "+start -start ". Expected texts therefore end in a space, and no edges give an empty text.
std::string describe(const std::vector<input_edge>& edges) {
  std::string text;
  for (const input_edge& e : edges)
    text += std::string(e.pressed ? "+" : "-") + action_name(e.action) + " ";
  return text;
}

// The hot key decides what a key means at the moment it is pressed. The release then ends that
// same action, even if the hot key has gone up in between, as in the row where Tab is released
// before Right and fast forward still ends.
TEST_F(SdlQueue, KeysGiveJoypadLinesAndHotActionsOnlyWithTheHotKey) {
  struct key_case {
    std::vector<SDL_Event> events;
    const char* edges;
  };
  const std::vector<key_case> cases = {
      {{key(SDLK_RETURN, true), key(SDLK_RETURN, false)}, "+start -start "},
      {{key(SDLK_ESCAPE, true), key(SDLK_ESCAPE, false)}, "+select -select "},
      // With Tab held, Escape opens the menu and is no Select; Right is fast forward.
      {{key(SDLK_TAB, true), key(SDLK_ESCAPE, true), key(SDLK_ESCAPE, false)},
       "+hotkey +menu -menu "},
      {{key(SDLK_TAB, true), key(SDLK_RIGHT, true), key(SDLK_TAB, false), key(SDLK_RIGHT, false)},
       "+hotkey +fast_forward -hotkey -fast_forward "},
      // A joypad key held across the hot key keeps its line.
      {{key(SDLK_LEFT, true), key(SDLK_TAB, true), key(SDLK_LEFT, false), key(SDLK_TAB, false)},
       "+left +hotkey -left -hotkey "},
      {{key(SDLK_SPACE, true), key(SDLK_SPACE, false)}, ""},
      {{key(SDLK_TAB, true), key(SDLK_SPACE, true), key(SDLK_SPACE, false), key(SDLK_LSHIFT, true),
        key(SDLK_UP, true), key(SDLK_DOWN, true), key(SDLK_BACKSPACE, true), key(SDLK_TAB, false)},
       "+hotkey +save_state -save_state +load_state +slot_up +slot_down +quit -hotkey "},
  };
  for (const key_case& c : cases) {
    // Each row starts with nothing held. The last row leaves Shift, Up, Down and Backspace down,
    // which would otherwise carry over into whatever follows it.
    input_state fresh(&settings_);
    state_ = fresh;
    EXPECT_EQ(describe(feed(c.events)), c.edges);
  }
}

TEST_F(SdlQueue, JoystickButtonsHatsAndAxesPastTheDeadZone) {
  // One input state serves this whole test. Button 7 is never released, so Start stays held from
  // here on; the later sequences do not use that button.
  EXPECT_EQ(describe(feed({button(0, true), button(7, true), button(0, false)})), "+a +start -a ");
  EXPECT_EQ(
      describe(feed({hat(SDL_HAT_UP | SDL_HAT_RIGHT), hat(SDL_HAT_RIGHT), hat(SDL_HAT_CENTERED)})),
      "+up +right -up -right ");
  // Within the dead zone nothing; past it a direction; across the centre one release, one press.
  EXPECT_EQ(describe(feed({axis(0, 7999), axis(0, -8000)})), "");
  // -8001 is the first value past the dead zone. -32768 is still left and gives no new edge; it
  // also has no positive 16-bit counterpart, so its size cannot be taken in 16 bits. 32767
  // releases left before it presses right, and 100 is back inside the zone.
  EXPECT_EQ(describe(feed({axis(0, -8001), axis(0, -32768), axis(0, 32767), axis(0, 100)})),
            "+left -left +right -right ");
  EXPECT_EQ(describe(feed({axis(1, 20000), axis(1, 0)})), "+down -down ");
  // L (button 4) is the hot key: L + Select opens the menu, L + Y saves.
  EXPECT_EQ(describe(feed({button(4, true), button(6, true), button(3, true), button(6, false),
                           button(3, false), button(4, false)})),
            "+hotkey +menu +save_state -menu -save_state -hotkey ");
  // The hat and the axis both hold Left: it ends with the last of them.
  EXPECT_EQ(describe(feed({hat(SDL_HAT_LEFT), axis(0, -20000), hat(SDL_HAT_CENTERED), axis(0, 0)})),
            "+left -left ");
}

// The close request counts as a handled event and is reported through the flag, not as an edge.
TEST_F(SdlQueue, ClosingTheWindowSetsQuit) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&e), 0);
  bool quit = false;
  EXPECT_EQ(input_poll_events(&state_, note_edge, &quit), 1);
  EXPECT_TRUE(quit);
}

class MappingFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs that run at the same time out of each other's
    // directory, which TearDown removes as a whole.
    dir_ = fs::temp_directory_path() / ("marvelo-cfg-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "marvelo.cfg").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Reads the text as the mapping file; returns what it printed.
  std::string read(const std::string& text, shell_settings* s, int* bad) {
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before settings_read opens it. Each call replaces the earlier contents.
    std::ofstream(path_) << text;
    FILE* errors = std::tmpfile();
    *bad = settings_read(path_.c_str(), s, errors);
    // After the messages are written the file position is their length. It has to be taken before
    // the rewind.
    std::string printed(static_cast<size_t>(std::ftell(errors)), '\0');
    std::rewind(errors);
    if (!printed.empty()) {
      EXPECT_EQ(std::fread(printed.data(), 1, printed.size(), errors), printed.size());
    }
    std::fclose(errors);
    return printed;
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(MappingFile, GoodLinesChangeTheirEntryAndEachBadLineIsReportedOnceKeepingTheDefault) {
  shell_settings s = settings_default();
  int bad = 0;
  const std::string printed = read(
      "# a comment\n"
      "\n"
      "start = space            # Start on the space bar\n"
      "A = Left Shift, z\n"
      "joy_b = button 9, hat 1 left, axis 3 -\n"
      "picture = integer\n"
      "volume = 70\n"
      "select = no such key\n"
      "joy_start = button\n"
      "picture = zoom\n"
      "volume = 101\n"
      "this line has no equals sign\n"
      "colour = 3\n"
      "joy_quit = none\n"
      "screen = 480x320\n"
      "screen = big\n"
      "fullscreen = yes\n",
      &s, &bad);
  // Each message starts with the path and the line's number, counted from 1 with comments and
  // blank lines included: "select = no such key" is the eighth line of the text.
  EXPECT_EQ(printed, path_ + ":8: unknown key name\n" + path_ +
                         ":9: not a joystick control (button N, hat N up, axis N +)\n" + path_ +
                         ":10: picture must be stretch, aspect or integer\n" + path_ +
                         ":11: volume must be 0 to 100\n" + path_ + ":12: expected name = value\n" +
                         path_ + ":13: unknown setting\n" + path_ +
                         ":16: screen must be WIDTHxHEIGHT (at least 160x144) or auto\n");
  EXPECT_EQ(bad, 7);
  EXPECT_EQ(s.screen_w, 480);
  EXPECT_EQ(s.screen_h, 320);
  EXPECT_TRUE(s.fullscreen);
  const shell_settings d = settings_default();
  const auto& start = s.bindings[static_cast<int>(A::start)];
  EXPECT_EQ(start.keys[0].index, SDLK_SPACE);
  // A line replaces the whole list of keys, so with one name given the second place is empty.
  EXPECT_EQ(start.keys[1].kind, input_source::none);
  EXPECT_EQ(start.joystick, d.bindings[static_cast<int>(A::start)].joystick) << "keys only";
  EXPECT_EQ(s.bindings[static_cast<int>(A::a)].keys[0].index, SDLK_LSHIFT);
  EXPECT_EQ(s.bindings[static_cast<int>(A::a)].keys[1].index, SDLK_z);
  const auto& b = s.bindings[static_cast<int>(A::b)].joystick;
  // The third field depends on the kind: 0 for a button, the SDL_HAT_ bit for a hat, and the sign
  // of the direction for an axis.
  EXPECT_EQ(b[0], (input_source{input_source::button, 9, 0}));
  EXPECT_EQ(b[1], (input_source{input_source::hat, 1, SDL_HAT_LEFT}));
  EXPECT_EQ(b[2], (input_source{input_source::axis, 3, -1}));
  EXPECT_EQ(s.picture, picture_mode::integer);
  EXPECT_EQ(s.volume, 70);
  // The bad lines left their entries alone.
  EXPECT_EQ(s.bindings[static_cast<int>(A::select)].keys,
            d.bindings[static_cast<int>(A::select)].keys);
  EXPECT_EQ(s.bindings[static_cast<int>(A::start)].joystick,
            d.bindings[static_cast<int>(A::start)].joystick);
  // The word none empties an entry and is not an error.
  EXPECT_EQ(s.bindings[static_cast<int>(A::quit)].joystick[0].kind, input_source::none);

  // The remapped table is the one events go through.
  input_state state(&s);
  SDL_Event space{};
  space.type = SDL_KEYDOWN;
  space.key.keysym.sym = SDLK_SPACE;
  input_edge edges[input_edges_max];
  // Stops the test if no edge was written, because the next line would then read an unset entry.
  ASSERT_EQ(state.handle(space, edges), 1);
  EXPECT_EQ(edges[0].action, A::start);
}

TEST_F(MappingFile, MissingFileChangesNothingAndThePathFollowsXdg) {
  shell_settings s = settings_default();
  // A file that is not there counts as no bad lines, so the program can start without one.
  EXPECT_EQ(settings_read((dir_ / "none.cfg").c_str(), &s, stderr), 0);
  EXPECT_EQ(s.picture, picture_mode::stretch);
  char path[512];
  // The path is worked out from the environment at each call, so the second call below sees the
  // changed variables. They stay set after this test.
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  ASSERT_TRUE(settings_path(path, sizeof path));
  EXPECT_STREQ(path, "/x/config/marvelo/marvelo.cfg");
  setenv("XDG_CONFIG_HOME", "", 1);
  setenv("HOME", "/home/p", 1);
  ASSERT_TRUE(settings_path(path, sizeof path));
  EXPECT_STREQ(path, "/home/p/.config/marvelo/marvelo.cfg");
}

TEST(Menu, PadMovesChangesAndChooses) {
  menu_state m;
  EXPECT_EQ(menu_press(&m, A::up), menu_command::none);
  EXPECT_EQ(m.entry, menu_entry_count - 1) << "wraps to Quit";
  EXPECT_EQ(menu_press(&m, A::a), menu_command::quit);
  // The first step wraps from Quit back to the top of the menu.
  menu_press(&m, A::down);
  menu_press(&m, A::down);  // Save state
  // The slots run from 0 to 9 and wrap both ways: 13 steps right from 0 end at 3, and four steps
  // left from there pass 0 and end at 9.
  for (int i = 0; i < 13; ++i) menu_press(&m, A::right);
  EXPECT_EQ(m.slot, 3);
  menu_press(&m, A::left);
  menu_press(&m, A::left);
  menu_press(&m, A::left);
  menu_press(&m, A::left);
  EXPECT_EQ(m.slot, 9);
  EXPECT_EQ(menu_press(&m, A::a), menu_command::save_state);
  char text[64];
  menu_line(m, m.entry, true, text, sizeof text);
  EXPECT_STREQ(text, "Save state  - slot 9 +  (saved)");
  // Sets the entry directly, so this part does not depend on the order of the menu.
  m.entry = static_cast<int>(menu_entry::volume);
  EXPECT_EQ(menu_press(&m, A::right), menu_command::volume_changed);
  EXPECT_EQ(m.volume, 100) << "no more than 100";
  // More presses than the range needs: the volume has to stop at 0 rather than wrap as the slots
  // do.
  for (int i = 0; i < 12; ++i) menu_press(&m, A::left);
  EXPECT_EQ(m.volume, 0);
  m.entry = static_cast<int>(menu_entry::picture);
  EXPECT_EQ(menu_press(&m, A::left), menu_command::picture_changed);
  EXPECT_EQ(m.picture, picture_mode::integer);
  EXPECT_EQ(menu_press(&m, A::b), menu_command::close);
  EXPECT_EQ(menu_press(&m, A::start), menu_command::none);
}

TEST(PictureBox, StretchAspectAndIntegerOnCommonScreens) {
  struct box_case {
    picture_mode mode;
    int w, h;
    screen_box box;
  };
  // Aspect keeps 160:144 and centres the result: at 320x240 the height limits, 240 * 160 / 144 =
  // 266 rounded down, and (320 - 266) / 2 = 27. Integer takes the largest whole factor that fits
  // both ways: 480x320 allows 3 across but 2 down, so the box is 320x288 with margins of 80 and
  // 16. Where not even a factor of 1 fits, the box is the whole screen.
  const std::vector<box_case> cases = {
      {picture_mode::stretch, 320, 240, {0, 0, 320, 240}},
      {picture_mode::aspect, 320, 240, {27, 0, 266, 240}},
      {picture_mode::aspect, 200, 400, {0, 110, 200, 180}},
      {picture_mode::integer, 320, 240, {80, 48, 160, 144}},
      {picture_mode::integer, 480, 320, {80, 16, 320, 288}},
      {picture_mode::integer, 640, 480, {80, 24, 480, 432}},
      {picture_mode::integer, 100, 100, {0, 0, 100, 100}},  // smaller than the picture
  };
  for (const box_case& c : cases) {
    const screen_box b = screen_picture_box(c.mode, c.w, c.h);
    EXPECT_EQ(b.x, c.box.x) << c.w << "x" << c.h;
    EXPECT_EQ(b.y, c.box.y) << c.w << "x" << c.h;
    EXPECT_EQ(b.w, c.box.w) << c.w << "x" << c.h;
    EXPECT_EQ(b.h, c.box.h) << c.w << "x" << c.h;
  }
  // Integer scale: every picture pixel becomes a 2x2 block.
  std::vector<uint16_t> picture(160 * 144), screen(480 * 320, 0);
  // Each pixel holds its own index, at most 23039, so a value found on the screen tells which
  // picture pixel it came from.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint16_t>(i);
  screen_scale_nearest(screen.data(), 480, screen_picture_box(picture_mode::integer, 480, 320),
                       picture.data());
  EXPECT_EQ(screen[16 * 480 + 80], 0);
  EXPECT_EQ(screen[17 * 480 + 81], 0);
  // The last picture pixel, column 159 of row 143, seen at the far corner of its block: column 80
  // + 318 + 1 = 399, row 16 + 286 + 1 = 303, the last ones inside the box.
  EXPECT_EQ(screen[(16 + 2 * 143 + 1) * 480 + 80 + 2 * 159 + 1], 160 * 144 - 1);
  // The row just above the box keeps the 0 it was filled with, as scaling writes inside the box
  // only.
  EXPECT_EQ(screen[15 * 480 + 80], 0);
}

}  // namespace
