/*
 * Turns a pad press into an edit of menu_state plus a command for the caller, and builds the text
 * of each line from the same state. menu_press changes the state before it returns, so the caller
 * finds the new volume, picture mode or flag already stored when it gets the command. menu_line
 * only reads the state, so text made after a press shows its result.
 */
#include "shell/menu.hpp"

#include <cstdio>

namespace {

// Indexed by the numeric value of picture_mode, so the order must follow that enum; the count of 3
// is repeated in the wrap call of menu_press.
constexpr std::array<const char*, 3> picture_names = {"stretch", "aspect 10:9", "integer"};
constexpr int volume_step = 10;
constexpr int slot_count = 10;

// C++ % keeps the sign of the dividend, so count is added before a second remainder: wrap(-1, 10)
// goes through -1 to 9, and wrap(10, 10) gives 0.
int wrap(int value, int count) { return (value % count + count) % count; }

}  // namespace

menu_command menu_press(menu_state* m, shell_action action) {
  const menu_entry entry = static_cast<menu_entry>(m->entry);
  const int step = action == shell_action::right ? 1 : action == shell_action::left ? -1 : 0;
  switch (action) {
    case shell_action::up:
    case shell_action::down:
      m->entry = wrap(m->entry + (action == shell_action::down ? 1 : -1), menu_entry_count);
      return menu_command::none;
    case shell_action::left:
    case shell_action::right:
      if (entry == menu_entry::save_state || entry == menu_entry::load_state) {
        // Both state lines share this slot, so a change on one shows on the other.
        m->slot = wrap(m->slot + step, slot_count);
      } else if (entry == menu_entry::volume) {
        const int v = m->volume + step * volume_step;
        // Volume stops at the ends instead of wrapping: Right at 100 computes 110, stores 100 and
        // still reports volume_changed.
        m->volume = v < 0 ? 0 : v > 100 ? 100 : v;
        return menu_command::volume_changed;
      } else if (entry == menu_entry::picture) {
        m->picture = static_cast<picture_mode>(wrap(static_cast<int>(m->picture) + step, 3));
        return menu_command::picture_changed;
      }
      return menu_command::none;
    case shell_action::b:
      return menu_command::close;
    case shell_action::a:
      switch (entry) {
        case menu_entry::resume:
          return menu_command::close;
        case menu_entry::save_state:
          return menu_command::save_state;
        case menu_entry::load_state:
          return menu_command::load_state;
        case menu_entry::reset:
          return menu_command::reset;
        case menu_entry::fast_forward:
          m->fast_forward = !m->fast_forward;
          return menu_command::toggle_fast_forward;
        case menu_entry::colours:
          m->colours = !m->colours;
          return menu_command::toggle_colours;
        case menu_entry::screenshot:
          return menu_command::screenshot;
        case menu_entry::volume:
          return menu_command::none;
        case menu_entry::picture:
          return menu_command::none;
        case menu_entry::quit:
          return menu_command::quit;
      }
      // Reached only when entry matches no menu_entry value.
      return menu_command::none;
    default:
      return menu_command::none;
  }
}

// snprintf cuts the text to size, terminator included; an entry outside the enum leaves text
// untouched.
void menu_line(const menu_state& m, int entry, bool slot_has_file, char* text, int size) {
  switch (static_cast<menu_entry>(entry)) {
    case menu_entry::resume:
      std::snprintf(text, size, "Resume");
      break;
    case menu_entry::save_state:
    case menu_entry::load_state:
      std::snprintf(text, size, "%s state  - slot %d +  %s",
                    static_cast<menu_entry>(entry) == menu_entry::save_state ? "Save" : "Load",
                    m.slot, slot_has_file ? "(saved)" : "(empty)");
      break;
    case menu_entry::reset:
      std::snprintf(text, size, "Reset");
      break;
    case menu_entry::fast_forward:
      std::snprintf(text, size, "Fast forward: %s", m.fast_forward ? "on" : "off");
      break;
    case menu_entry::colours:
      std::snprintf(text, size, "Colours: %s", m.colours ? "on" : "off");
      break;
    case menu_entry::screenshot:
      std::snprintf(text, size, "Screenshot");
      break;
    case menu_entry::volume:
      std::snprintf(text, size, "Volume  - %d +", m.volume);
      break;
    case menu_entry::picture:
      std::snprintf(text, size, "Picture  - %s +", picture_names[static_cast<int>(m.picture)]);
      break;
    case menu_entry::quit:
      std::snprintf(text, size, "Quit");
      break;
  }
}
