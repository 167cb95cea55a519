/*
 * Offers the frontend two core options, the colour script switch and the default palette, and
 * turns its answers into a libretro_options. The same keys and values exist in three forms, and
 * libretro_options_declare offers them from newest to oldest. Reading asks for the current string
 * of each key and compares it with the values declared here, so the forms and the comparisons must
 * agree.
 */
#include "libretro/options.hpp"

#include <array>
#include <cstring>

namespace {

constexpr char script_key[] = "marvelo_colour_script";
constexpr char palette_key[] = "marvelo_palette";

// The value is the string matched on reading, the label is only shown. In 0x0FBC9B the red byte is
// 0x9B, green 0xBC and blue 0x0F.
struct palette_choice {
  const char* value;
  const char* label;
  std::array<uint32_t, 4> colours;  // 0x00BBGGRR, lightest first
};

// The standard four first; the others as the handhelds' own screens show the shades.
constexpr std::array<palette_choice, 4> palettes = {{
    {"standard", "Standard (warm grey)", {}},
    {"green", "Green (first handheld's screen)", {0x0FBC9B, 0x0FAC8B, 0x306230, 0x0F380F}},
    {"pocket", "Pocket (olive grey)", {0xA1CFC4, 0x6D958B, 0x3C534D, 0x1F1F1F}},
    {"grey", "Plain grey", {0xFFFFFF, 0xAAAAAA, 0x555555, 0x000000}},
}};

// The key "colour" must equal the category_key of the definitions below, which is what files them
// under this category.
retro_core_option_v2_category categories[] = {
    {"colour", "Colour", "How the game is coloured."},
    {nullptr, nullptr, nullptr},
};

constexpr char script_desc[] = "Colour script";
constexpr char script_info[] =
    "Colour each screen by the script found for the game (GAME.gb.pal.ini beside the ROM, beside "
    "its archive or inside it). Off: the game is drawn in the default palette.";
constexpr char palette_desc[] = "Default palette";
constexpr char palette_info[] = "The four colours of a game without a colour script.";

// Palettes are listed by index, so a new one needs a row here, in v1_definitions and in
// plain_variables.
retro_core_option_v2_definition v2_definitions[] = {
    {script_key,
     script_desc,
     nullptr,
     script_info,
     nullptr,
     "colour",
     {{"enabled", "On"}, {"disabled", "Off"}, {nullptr, nullptr}},
     "enabled"},
    {palette_key,
     palette_desc,
     nullptr,
     palette_info,
     nullptr,
     "colour",
     {{palettes[0].value, palettes[0].label},
      {palettes[1].value, palettes[1].label},
      {palettes[2].value, palettes[2].label},
      {palettes[3].value, palettes[3].label},
      {nullptr, nullptr}},
     palettes[0].value},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

retro_core_options_v2 v2_options = {categories, v2_definitions};

retro_core_option_definition v1_definitions[] = {
    {script_key,
     script_desc,
     script_info,
     {{"enabled", "On"}, {"disabled", "Off"}, {nullptr, nullptr}},
     "enabled"},
    {palette_key,
     palette_desc,
     palette_info,
     {{palettes[0].value, palettes[0].label},
      {palettes[1].value, palettes[1].label},
      {palettes[2].value, palettes[2].label},
      {palettes[3].value, palettes[3].label},
      {nullptr, nullptr}},
     palettes[0].value},
    {nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

// The oldest form: the first value listed is the default.
const retro_variable plain_variables[] = {
    {script_key, "Colour script; enabled|disabled"},
    {palette_key, "Default palette; standard|green|pocket|grey"},
    {nullptr, nullptr},
};

// Null when the frontend refuses the request or has no value for the key; callers then keep their
// default.
const char* value_of(retro_environment_t environment, const char* key) {
  retro_variable variable{key, nullptr};
  if (!environment(retro_env_get_variable, &variable)) return nullptr;
  return variable.value;
}

}  // namespace

// A frontend that does not answer the version query counts as version 0 and gets plain_variables.
// A refused form falls through to the next older one.
void libretro_options_declare(retro_environment_t environment) {
  if (!environment) return;
  unsigned version = 0;
  if (!environment(retro_env_get_core_options_version, &version)) version = 0;
  if (version >= 2 && environment(retro_env_set_core_options_v2, &v2_options)) return;
  if (version >= 1 && environment(retro_env_set_core_options, v1_definitions)) return;
  environment(retro_env_set_variables, const_cast<retro_variable*>(plain_variables));
}

libretro_options libretro_options_read(retro_environment_t environment) {
  libretro_options options;
  if (!environment) return options;
  // Anything but "disabled" counts as on.
  if (const char* script = value_of(environment, script_key))
    options.colour_script = std::strcmp(script, "disabled") != 0;
  // "green" matches at index 1. The pointer stays valid after the return because the table is
  // static; "standard" or an unknown value leaves the palette untouched.
  if (const char* palette = value_of(environment, palette_key)) {
    // The first choice is the standard four, which the colour tables know themselves.
    for (size_t i = 1; i < palettes.size(); ++i)
      if (std::strcmp(palette, palettes[i].value) == 0)
        options.palette = palettes[i].colours.data();
  }
  return options;
}

// Starting from false makes a refused query count as no change.
bool libretro_options_changed(retro_environment_t environment) {
  bool changed = false;
  return environment && environment(retro_env_get_variable_update, &changed) && changed;
}
