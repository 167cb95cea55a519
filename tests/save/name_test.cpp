/*
 * Checks how replace_extension builds save and state names from a ROM path, and that it keeps to a
 * 256-byte buffer.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "save/save.hpp"

namespace {

struct name_case {
  const char* source;
  const char* suffix;
  const char* expected;
};

// Only a dot in the last path component counts, and not one that starts it: "my.roms/game" and
// ".game" just gain the suffix, while "game.1.gb" loses only ".gb".
constexpr std::array<name_case, 9> name_cases = {{
    {"roms/game.gb", ".sav", "roms/game.sav"},
    {"roms/game.1.gb", ".sav", "roms/game.1.sav"},
    {"roms/game", ".sav", "roms/game.sav"},
    {"my.roms/game", ".sav", "my.roms/game.sav"},
    {"/a.b/c.d/game", ".st0", "/a.b/c.d/game.st0"},
    {".game", ".sav", ".game.sav"},
    {"game.gb", ".st12", "game.st12"},
    {"roms/game.", ".sav", "roms/game.sav"},
    {"roms/game.gb", ".pal.ini", "roms/game.pal.ini"},
}};

TEST(ReplaceExtension_, DerivesNamesByTheExtensionRule) {
  for (const name_case& c : name_cases) {
    std::array<char, 256> name;
    // With no zero byte left in the buffer, a missing terminator would show.
    name.fill('x');
    EXPECT_EQ(replace_extension(name.data(), c.source, c.suffix), 1) << c.source;
    EXPECT_STREQ(name.data(), c.expected) << c.source << " + " << c.suffix;
  }
}

TEST(ReplaceExtension_, NameOf255CharactersFitsAndLongerIsRefusedEmpty) {
  std::array<char, 256> name;
  const std::string fits = std::string(251, 'a') + ".gb";  // 251 + ".sav" = 255 characters
  EXPECT_EQ(replace_extension(name.data(), fits.c_str(), ".sav"), 1);
  EXPECT_EQ(std::string(name.data()), std::string(251, 'a') + ".sav");

  // 252 + 4 = 256 characters leave no room for the terminator.
  const std::string too_long = std::string(252, 'a') + ".gb";
  name.fill('x');
  EXPECT_EQ(replace_extension(name.data(), too_long.c_str(), ".sav"), 0);
  EXPECT_EQ(name[0], 0);
}

}  // namespace
