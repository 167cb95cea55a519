#pragma once
// The on-screen menu over the paused game: its entries, the chosen one, and what a press of
// the pad does. The program carries out the commands and draws the lines.
#include <array>
#include <cstdint>

#include "shell/input.hpp"

enum class menu_entry : uint8_t {
  resume,
  save_state,
  load_state,
  reset,
  fast_forward,
  colours,
  screenshot,
  volume,
  picture,
  quit,
};
constexpr int menu_entry_count = 10;

enum class menu_command : uint8_t {
  none,
  close,
  save_state,
  load_state,
  reset,
  toggle_fast_forward,
  toggle_colours,
  screenshot,
  volume_changed,
  picture_changed,
  quit,
};

struct menu_state {
  bool open = false;
  int entry = 0;  // the chosen line
  int slot = 0;   // 0-9, shared with the slot hot keys
  int volume = 100;
  picture_mode picture = picture_mode::stretch;
  bool fast_forward = false;
  bool colours = true;
};

// Up/Down move (wrapping), Left/Right change the slot, the volume (by 10) or the picture mode
// on their lines, A chooses, B closes. Other actions do nothing.
menu_command menu_press(menu_state* m, shell_action action);

// The text of a line; slot_has_file tells whether the shown slot has a state file.
void menu_line(const menu_state& m, int entry, bool slot_has_file, char* text, int size);
