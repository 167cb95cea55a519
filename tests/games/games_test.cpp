// The shared games at fixed frames with fixed input: each picture's hash against the value
// approved when that frame was compared with the peer emulator. A changed hash needs a look at
// the game against the peer and a new row; tests/games/print_hashes.sh prints the rows as they
// are now.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/emu.hpp"
#include "lcd/lcd.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/shared.hpp"

namespace {

// "FIRST..LAST every STEP, BUTTONS in turn, each held HOLD frames", as bench/workloads.sh's
// press_cycle writes it.
std::string press_cycle(int first, int last, int step, int hold,
                        const std::vector<std::string>& buttons) {
  std::string spec;
  size_t i = 0;
  for (int f = first; f <= last; f += step, ++i) {
    const std::string& b = buttons[i % buttons.size()];
    spec += "," + std::to_string(f) + ":" + b + "," + std::to_string(f + hold) + ":-" + b;
  }
  return spec;
}

struct game {
  const char* name;
  const char* rom;    // below the shared folder
  std::string input;  // marvelo-headless's --input syntax
  std::vector<int> frames;  // pictures checked, after this many frames
};

const std::vector<int> common_frames = {60, 120, 300, 600, 900, 1200};

// Inputs as the benchmark workloads and the games README give them.
const std::vector<game> games = {
    {"twenty48", "games/2048-wyattferguson/2048.gb",
     "60:start,66:-start" + press_cycle(120, 1800, 30, 6, {"left", "up", "right", "down"}),
     common_frames},
    {"snake", "games/gb_raw_snake/snake.gb",
     "10:start,14:-start" + press_cycle(75, 1800, 45, 5, {"up", "left", "down", "right"}),
     common_frames},
    {"effects_test", "games/gbt-player-demos/effects_test.gb", "100:start,110:-start,200:a,210:-a",
     common_frames},
    {"instr_test", "games/gbt-player-demos/instr_test.gb", "100:start,110:-start,200:a,210:-a",
     common_frames},
    {"range_test", "games/gbt-player-demos/range_test.gb", "100:start,110:-start,200:a,210:-a",
     common_frames},
    {"shock_lobster", "games/shock-lobster/shocklobster.gb",
     "100:start,105:-start,150:a,155:-a,200:start,205:-start,250:a,255:-a,300:start,305:-start,"
     "350:a,355:-a,400:start,405:-start,450:a,455:-a,500:right,560:-right,600:a,605:-a,"
     "700:left,760:-left,800:a,805:-a,900:right,1000:-right",
     {60, 200, 300, 400, 600, 800, 1200}},
};

struct expected_picture {
  const char* game;
  int frame;  // after this many frames
  uint64_t hash;
};

// Approved against the peer (../shared/bench/peer-mgba, the same input, pictures compared by
// shade) with the EI delay, both joypad groups, the divider-based timer, the HALT repeat and
// frames that end at V-blank:
// - shock_lobster: every frame listed equals the peer's (logo 60, title 200, play 300, pause
//   window 400, play 600, game over 800, 1200); as at every 60th frame to 1800.
// - effects_test, instr_test, range_test: equal to the peer's; they show only the boot logo
//   while they play, so their rows guard the picture, not the music.
// - snake: 60 equal (every frame to 113 is); from the first direction press on the snake is
//   one step ahead of the peer's (frame 120 here equals the peer's 121 but for the apple) and
//   the apple lies elsewhere: 185, 614, 569, 614, 569 px at 120-1200. Before frames ended at
//   V-blank the snake was where the peer has it and only the apple differed (100 px).
// - twenty48 (2048): 60 equal; at 120-1200 the new tiles come up in other cells (573, 907,
//   997, 996, 875 px), from a random seed.
const std::vector<expected_picture> expected = {
    // clang-format off
    {"twenty48", 60, 0xada1f236716e3ed8ull},
    {"twenty48", 120, 0x98f2ed3eacee5dfbull},
    {"twenty48", 300, 0x1e48108c2f346501ull},
    {"twenty48", 600, 0xaabb0c5476cc2aaeull},
    {"twenty48", 900, 0xf812e3724b7db40cull},
    {"twenty48", 1200, 0xab0bc8608be4ad50ull},
    {"snake", 60, 0xab2fb4a39905dc72ull},
    {"snake", 120, 0xfda3ddf5c14f9c5aull},
    {"snake", 300, 0xfda3ddf5c14f9c5aull},
    {"snake", 600, 0x429118832a95d65aull},
    {"snake", 900, 0x04ffc34482ff9d82ull},
    {"snake", 1200, 0xecf2d626d6c99ddaull},
    {"effects_test", 60, 0x42e887513cf5a185ull},
    {"effects_test", 120, 0x42e887513cf5a185ull},
    {"effects_test", 300, 0x42e887513cf5a185ull},
    {"effects_test", 600, 0x42e887513cf5a185ull},
    {"effects_test", 900, 0x42e887513cf5a185ull},
    {"effects_test", 1200, 0x42e887513cf5a185ull},
    {"instr_test", 60, 0x42e887513cf5a185ull},
    {"instr_test", 120, 0x42e887513cf5a185ull},
    {"instr_test", 300, 0x42e887513cf5a185ull},
    {"instr_test", 600, 0x42e887513cf5a185ull},
    {"instr_test", 900, 0x42e887513cf5a185ull},
    {"instr_test", 1200, 0x42e887513cf5a185ull},
    {"range_test", 60, 0x42e887513cf5a185ull},
    {"range_test", 120, 0x42e887513cf5a185ull},
    {"range_test", 300, 0x42e887513cf5a185ull},
    {"range_test", 600, 0x42e887513cf5a185ull},
    {"range_test", 900, 0x42e887513cf5a185ull},
    {"range_test", 1200, 0x42e887513cf5a185ull},
    {"shock_lobster", 60, 0x691f8003c15f83c5ull},
    {"shock_lobster", 200, 0xb09ac7af8eb9e65bull},
    {"shock_lobster", 300, 0x10362aee5aa9330full},
    {"shock_lobster", 400, 0x76a467eb8d9950b6ull},
    {"shock_lobster", 600, 0xf53714035adc290eull},
    {"shock_lobster", 800, 0x2f9218380a76d1d6ull},
    {"shock_lobster", 1200, 0xe978cb5fdb16aeaeull},
    // clang-format on
};

uint64_t fnv1a(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

constexpr int line_of(const char* name) {
  constexpr const char* names[] = {"right", "left", "up", "down", "a", "b", "select", "start"};
  for (int i = 0; i < 8; ++i) {
    const char* a = names[i];
    const char* b = name;
    while (*a && *a == *b) ++a, ++b;
    if (!*a && !*b) return i;
  }
  return -1;
}

// Frame -> (line, pressed) events, in the order given.
std::multimap<int, std::pair<int, bool>> parse_input(const std::string& spec) {
  std::multimap<int, std::pair<int, bool>> events;
  std::stringstream items(spec);
  std::string item;
  while (std::getline(items, item, ',')) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    const int frame = std::atoi(item.substr(0, colon).c_str());
    std::string button = item.substr(colon + 1);
    const bool pressed = button.empty() || button[0] != '-';
    if (!pressed) button.erase(0, 1);
    events.emplace(frame, std::make_pair(line_of(button.c_str()), pressed));
  }
  return events;
}

// Runs the game to its last listed frame from a copy in a scratch folder (so no battery file
// beside the shared one is read or written) and hashes the pictures at the listed frames.
std::map<int, uint64_t> picture_hashes(const game& g, const std::vector<int>& frames) {
  std::map<int, uint64_t> hashes;
  const test_support::scratch_folder folder;
  const std::string rom = folder.file("game.gb");
  if (!test_support::write_file(rom, test_support::read_file(std::string(MARVELO_SHARED_DIR) + "/" +
                                                              g.rom)))
    return hashes;
  test_support::console quiet;
  if (!emu_load_cart(rom.c_str())) return hashes;
  const auto events = parse_input(g.input);
  static std::vector<uint16_t> picture(lcd_width * lcd_height);
  emu_frame_io io;
  io.picture = picture.data();
  io.picture_pitch = lcd_width;
  int last = 0;
  for (int f : frames) last = std::max(last, f);
  for (int frame = 0; frame < last; ++frame) {
    const auto range = events.equal_range(frame);
    for (auto e = range.first; e != range.second; ++e) {
      const auto bit = static_cast<uint8_t>(1u << e->second.first);
      io.joypad = static_cast<uint8_t>(e->second.second ? io.joypad | bit : io.joypad & ~bit);
    }
    emu_run_frame(&io);
    if (std::find(frames.begin(), frames.end(), frame + 1) != frames.end())
      hashes[frame + 1] = fnv1a(0xcbf29ce484222325ull, picture.data(),
                                picture.size() * sizeof(uint16_t));
  }
  emu_unload();
  return hashes;
}

void PrintTo(const game& g, std::ostream* os) { *os << g.name; }

class GamePictures : public ::testing::TestWithParam<game> {};

TEST_P(GamePictures, MatchTheApprovedHashes) {
  const game& g = GetParam();
  MARVELO_NEED_SHARED(std::string(MARVELO_SHARED_DIR) + "/" + g.rom);
  const std::map<int, uint64_t> now = picture_hashes(g, g.frames);
  ASSERT_EQ(now.size(), g.frames.size()) << g.name << " did not load or run";
  // print_hashes.sh asks for the rows of the table as they are now.
  if (std::getenv("MARVELO_PRINT_GAME_HASHES")) {
    for (const auto& [frame, hash] : now)
      std::printf("    {\"%s\", %d, 0x%016llxull},\n", g.name, frame,
                  static_cast<unsigned long long>(hash));
    return;
  }
  for (const auto& [frame, hash] : now) {
    const expected_picture* approved = nullptr;
    for (const expected_picture& e : expected)
      if (g.name == std::string(e.game) && e.frame == frame) approved = &e;
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    if (!approved) {
      ADD_FAILURE() << g.name << " at frame " << frame << " has no approved hash (now 0x" << hex
                    << ")";
      continue;
    }
    EXPECT_EQ(hash, approved->hash) << g.name << " at frame " << frame << " is now 0x" << hex;
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, GamePictures, ::testing::ValuesIn(games),
                         [](const testing::TestParamInfo<game>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
