// The colour record of a save state applies only where it belongs: to a run whose script runs
// as it did at the save. With the script switched off the load keeps the default colours; a
// state saved with no script running is matched as a switch-on would be.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "colorit/colorit.hpp"
#include "core/emu.hpp"
#include "save/save.hpp"
#include "support/console.hpp"
#include "support/files.hpp"

namespace {

const std::string demo_rom = MARVELO_BINARY_DIR "/demo/demo.gb";
const std::string demo_script = MARVELO_BINARY_DIR "/demo/demo.gb.pal.ini";

std::vector<uint16_t> palettes() {
  return {std::begin(ColorIt_palette), std::end(ColorIt_palette)};
}

// What colours the screen: each tile's palette and custom tile, and palette 0.
std::vector<uint16_t> colouring() {
  std::vector<uint16_t> c(std::begin(ColorIt_tilePalette), std::end(ColorIt_tilePalette));
  c.insert(c.end(), std::begin(ColorIt_tileCustom), std::end(ColorIt_tileCustom));
  c.insert(c.end(), ColorIt_palette, ColorIt_palette + 4);
  return c;
}

std::vector<uint8_t> state_after(int frames) {
  for (int f = 0; f < frames; ++f) emu_do_frame(1);
  std::vector<uint8_t> state(save_state_size());
  EXPECT_EQ(save_state_to_buffer(state.data(), static_cast<uint32_t>(state.size())),
            state.size());
  return state;
}

class ColourState : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::exists(demo_rom)) GTEST_SKIP() << demo_rom << " was not built";
    const std::vector<uint8_t> rom = test_support::read_file(demo_rom);
    ASSERT_TRUE(test_support::write_file(scripted_.file("demo.gb"), rom));
    ASSERT_TRUE(test_support::write_file(scripted_.file("demo.gb.pal.ini"),
                                         test_support::read_file(demo_script)));
    ASSERT_TRUE(test_support::write_file(plain_.file("demo.gb"), rom));
  }
  void TearDown() override { emu_unload(); }
  test_support::scratch_folder scripted_, plain_;
  test_support::console quiet_;
};

TEST_F(ColourState, ScriptSwitchedOffKeepsTheDefaultColours) {
  ASSERT_TRUE(emu_load_cart(scripted_.file("demo.gb").c_str()));
  ASSERT_EQ(ColorIt_enabled, 1);
  const std::vector<uint8_t> state = state_after(150);
  const std::vector<uint16_t> coloured = colouring();
  ColorIt_stopScript();
  const std::vector<uint16_t> defaults = colouring();
  ASSERT_NE(coloured, defaults);
  ASSERT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 1);
  EXPECT_EQ(colouring(), defaults);
  EXPECT_EQ(ColorIt_enabled, 0);
}

TEST_F(ColourState, StateSavedWithoutTheScriptIsMatchedOnLoad) {
  ASSERT_TRUE(emu_load_cart(plain_.file("demo.gb").c_str()));
  ASSERT_EQ(ColorIt_enabled, 0);
  const std::vector<uint8_t> state = state_after(150);
  ASSERT_TRUE(emu_load_cart(scripted_.file("demo.gb").c_str()));
  const std::vector<uint8_t> scripted = state_after(150);  // the same screen, coloured
  const std::vector<uint16_t> coloured = palettes();
  const std::vector<uint16_t> coloured_tiles = colouring();
  ColorIt_stopScript();
  ASSERT_TRUE(emu_load_cart(scripted_.file("demo.gb").c_str()));  // init run only
  ASSERT_EQ(load_state_from_buffer(state.data(), static_cast<uint32_t>(state.size())), 1);
  EXPECT_EQ(palettes(), coloured) << "the load matched the screen it brought";
  EXPECT_EQ(colouring(), coloured_tiles);
  ASSERT_EQ(load_state_from_buffer(scripted.data(), static_cast<uint32_t>(scripted.size())), 1);
  EXPECT_EQ(palettes(), coloured);
}

}  // namespace
