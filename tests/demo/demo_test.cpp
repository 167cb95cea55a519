// Runs the colour demo headless and checks that each of its screens shows the colours of
// its own script section and the script's replacement icon tile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "headless/png_writer.hpp"
#include "support/files.hpp"
#include "support/headless.hpp"

namespace {

struct rgb {
  unsigned r, g, b;
  bool operator==(const rgb&) const = default;
};

void PrintTo(const rgb& c, std::ostream* os) {
  *os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A script colour as the PNG shows it: cut to RGB565 (green to 5 bits), then widened back
// to 8 bits per channel by repeating the top bits.
rgb shown(unsigned r, unsigned g, unsigned b) {
  const unsigned r5 = r >> 3, g6 = (g >> 3) << 1, b5 = b >> 3;
  return {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
}

// The script's 0xBBGGRR form.
rgb shown_bbggrr(uint32_t word) {
  return shown(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
}

struct screen_look {
  const char* name;
  rgb top_line;                          // picture line 0: top sky band / empty space
  rgb bar, text;                         // window palette 30: colours 0 and 3
  std::array<rgb, 4> icon;               // palette 31
  std::array<const char*, 8> icon_rows;  // the custom tile's colour numbers
  std::optional<rgb> sprite;             // a colour only the sprites show
};

// Colours copied from demo/demo.gb.pal.ini; the icon rows are the custom tiles it defines.
const screen_look meadow = {
    "meadow",
    shown(72, 120, 224),
    shown(32, 72, 40),
    shown(248, 240, 200),
    {shown(32, 72, 40), shown(255, 136, 184), shown(232, 64, 120), shown(255, 224, 64)},
    {"00011000", "01122110", "01233210", "12333321", "01233210", "01122110", "00011000",
     "00000000"},
    shown(255, 160, 32),  // butterfly wings
};

const screen_look space = {
    "space",
    shown_bbggrr(0x280808),
    shown_bbggrr(0x502418),
    shown_bbggrr(0xFFF080),
    {shown_bbggrr(0x502418), shown_bbggrr(0x40E0FF), shown_bbggrr(0x2090FF),
     shown_bbggrr(0xE0FFFF)},
    {"00011000", "00011000", "11123111", "01233210", "00122100", "01211210", "11000011",
     "00000000"},
    shown_bbggrr(0xFFFF80),  // saucer windows
};

// [default]: palette 0 for every tile, and the ROM's own icon, a framed box.
const screen_look grey_default = {
    "default",
    shown(224, 224, 216),
    shown(32, 32, 32),
    shown(224, 224, 216),
    {shown(32, 32, 32), shown(160, 160, 152), shown(96, 96, 96), shown(224, 224, 216)},
    {"33333333", "30000003", "30222203", "30200203", "30200203", "30222203", "30000003",
     "33333333"},
    std::nullopt,  // sprites share palette 0 with the background
};

const std::string demo_rom = MARVELO_BINARY_DIR "/demo/demo.gb";

std::string temp_name(const std::string& tag) {
  return testing::TempDir() + "demo_" + std::to_string(getpid()) + "_" + tag;
}

struct picture {
  std::vector<uint8_t> rgb8;
  int width = 0, height = 0;
  rgb at(int x, int y) const {
    const size_t i = 3 * (static_cast<size_t>(y) * width + x);
    return {rgb8[i], rgb8[i + 1], rgb8[i + 2]};
  }
};

// Runs the demo for `frames` frames with `input` and returns the picture after every
// 60th frame (index 0 is frame 60).
std::vector<picture> run_demo(const std::string& tag, const std::string& input, int frames,
                              const std::string& rom = demo_rom) {
  const std::string prefix = temp_name(tag);
  const std::vector<std::string> arguments = {
      rom, "--frames", std::to_string(frames), "--input", input, "--png-every", "60", prefix};
  EXPECT_EQ(test_support::run_headless(arguments).status, 0)
      << test_support::command_line(arguments);
  std::vector<picture> pictures;
  for (int frame = 60; frame <= frames; frame += 60) {
    char name[32];
    std::snprintf(name, sizeof name, "-%06d.png", frame);
    picture pic;
    const std::string path = prefix + name;
    EXPECT_EQ(png_read_rgb8(path.c_str(), &pic.rgb8, &pic.width, &pic.height), 1) << path;
    EXPECT_EQ(pic.width, 160);
    EXPECT_EQ(pic.height, 144);
    std::remove(path.c_str());
    pictures.push_back(std::move(pic));
  }
  return pictures;
}

// Lines that no sprite reaches and whose colour does not depend on the scroll position,
// the window's "M" (picture column 16) and the window icon (columns 0-7, lines 128-135).
void expect_screen(const picture& pic, const screen_look& look) {
  SCOPED_TRACE(look.name);
  for (int x : {0, 57, 159}) EXPECT_EQ(pic.at(x, 0), look.top_line) << "line 0, column " << x;
  EXPECT_EQ(pic.at(17, 129), look.text);
  EXPECT_EQ(pic.at(18, 129), look.bar);
  EXPECT_EQ(pic.at(4, 140), look.bar);
  int wrong_icon_pixels = 0;
  std::string first_wrong;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (pic.at(x, 128 + y) != look.icon[look.icon_rows[y][x] - '0'] && !wrong_icon_pixels++)
        first_wrong = testing::PrintToString(pic.at(x, 128 + y)) + " at " + std::to_string(x) +
                      ", " + std::to_string(y);
  EXPECT_EQ(wrong_icon_pixels, 0) << "first wrong icon pixel: " << first_wrong;
  if (!look.sprite) return;
  int sprite_pixels = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 160; ++x) sprite_pixels += pic.at(x, y) == *look.sprite;
  EXPECT_GT(sprite_pixels, 0) << "no sprite pixel in " << testing::PrintToString(*look.sprite);
}

class DemoSwitch : public testing::TestWithParam<const char*> {};

// The button at frame 100 shows space; five seconds later the timer brings back the meadow.
TEST_P(DemoSwitch, ButtonShowsSpaceAndTimerReturnsToMeadow) {
  const std::string button = GetParam();
  const auto pictures = run_demo(button, "100:" + button + ",102:-" + button, 420);
  ASSERT_EQ(pictures.size(), 7u);
  expect_screen(pictures[0], meadow);  // frame 60
  expect_screen(pictures[1], space);   // frame 120
  expect_screen(pictures[5], space);   // frame 360, 260 frames after the switch
  expect_screen(pictures[6], meadow);  // frame 420, past the 300 frames
}

INSTANTIATE_TEST_SUITE_P(Buttons, DemoSwitch, testing::Values("start", "a"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Demo, MeadowShowsSoilRowAndSwitchesByTimerAlone) {
  const auto pictures = run_demo("timer", "1:b,3:-b", 360);  // B does not switch
  ASSERT_EQ(pictures.size(), 6u);
  for (int x : {3, 80, 150})
    EXPECT_EQ(pictures[1].at(x, 120), shown(120, 80, 48)) << "soil, column " << x;
  expect_screen(pictures[3], meadow);  // frame 240
  expect_screen(pictures[5], space);   // frame 360
}

// With the meadow's section renamed, its tile set falls back to [default].
TEST(Demo, TileSetWithoutSectionGetsDefaultGreysAndRomIcon) {
  std::string script = test_support::read_text(demo_rom + ".pal.ini");
  const std::string meadow_label = "[32caa847]:";
  const size_t at = script.find(meadow_label);
  ASSERT_NE(at, std::string::npos);
  script.replace(at, meadow_label.size(), "[00000000]:");
  const std::string rom = temp_name("default.gb");
  test_support::write_file(rom, test_support::read_file(demo_rom));
  test_support::write_file(rom + ".pal.ini", script);
  const auto pictures = run_demo("default", "1:b,3:-b", 60, rom);
  ASSERT_EQ(pictures.size(), 1u);
  expect_screen(pictures[0], grey_default);
  for (const char* suffix : {"", ".pal.ini", ".sav"}) std::remove((rom + suffix).c_str());
}

}  // namespace

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The starter script from a run that visits both screens: two sections, no error from the
// checker, and beside the ROM every switch-on of the same run finds its own section.
TEST(DemoSkeleton, NamesBothScreensPassesTheCheckerAndMatchesEverySwitchOn) {
  const std::string input = "100:start,102:-start";
  const std::string rom = temp_name("skeleton.gb");
  const std::string script = rom + ".pal.ini";
  ASSERT_TRUE(test_support::write_file(rom, test_support::read_file(demo_rom)));
  const std::string written = temp_name("written.pal.ini");
  const std::vector<std::string> make = {rom,   "--frames", "700",     "--input",
                                         input, "--script-skeleton", written};
  ASSERT_EQ(test_support::run_headless(make).status, 0) << test_support::command_line(make);
  const std::string text = test_support::read_text(written);
  std::vector<std::string> sections;
  for (const std::string& line : lines_of(text))
    if (line.size() > 11 && line[0] == '[' && line[9] == ']' && line[10] == ':')
      sections.push_back(line.substr(0, 10));
  ASSERT_EQ(sections.size(), 2u) << text;
  EXPECT_NE(text.find("\n[default]:"), std::string::npos);

  const auto check = test_support::run_headless({"--check-script", written});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find(": error:"), std::string::npos) << check.output;

  ASSERT_TRUE(test_support::write_file(script, text));
  const auto run = test_support::run_headless({rom, "--frames", "700", "--input", input, "--sections"});
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> picked;
  for (const std::string& line : lines_of(run.output))
    if (line.rfind("frame=", 0) == 0) picked.push_back(line.substr(line.find("section=") + 8));
  // The demo switches at start-up, on the button and when its five seconds run out.
  ASSERT_EQ(picked.size(), 3u) << run.output;
  EXPECT_EQ(picked[0], sections[0]);
  EXPECT_EQ(picked[1], sections[1]);
  EXPECT_EQ(picked[2], sections[0]);
  for (const char* suffix : {"", ".pal.ini", ".sav"}) std::remove((rom + suffix).c_str());
  std::remove(written.c_str());
}

}  // namespace
