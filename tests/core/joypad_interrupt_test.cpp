/*
 * Checks when the joypad requests interrupt 4, bit 4 of IF: when a line that P1 shows goes from
 * high to low, whether through a key press or a change of selection. Each case sets up keys and
 * P1, clears IF, takes one action and compares IF. Directions and buttons share four lines, so a
 * key may change nothing visible.
 */
#include "core/machine_fixture.hpp"

namespace {

using JoypadInterruptTest = machine_test;

using namespace joypad_line;

// P1 0x20 shows the directions, 0x10 the buttons, 0x00 both and 0x30 neither.
struct interrupt_case {
  const char* name;
  uint8_t p1_written;
  int already_held;  // -1: none
  int pressed;
  bool requests;
};

// The joypad interrupt follows what P1 shows: only a press that pulls a visible line low.
const interrupt_case interrupt_cases[] = {
    {"direction while directions selected", 0x20, -1, up, true},
    {"button while directions selected", 0x20, -1, start, false},
    {"button while buttons selected", 0x10, -1, a, true},
    {"direction while buttons selected", 0x10, -1, right, false},
    {"key already held", 0x20, left, left, false},
    {"second key of the group", 0x20, left, down, true},
    {"direction while both selected", 0x00, -1, down, true},
    {"button while both selected", 0x00, -1, joypad_line::select, true},
    {"button on a line the direction already holds low", 0x00, up, joypad_line::select, false},
    {"nothing selected", 0x30, -1, a, false},
};

TEST_F(JoypadInterruptTest, Joypad_PressPullingAVisibleLineLowRequestsInterrupt4) {
  for (const interrupt_case& c : interrupt_cases) {
    SCOPED_TRACE(c.name);
    // Keys stay held from one case to the next; without this, "direction while both selected"
    // would find Down already held and request nothing.
    for (int line = 0; line < 8; ++line) io_key_press(line, 0);
    mem_writeb(0xFF00, c.p1_written);
    if (c.already_held >= 0) io_key_press(c.already_held, 1);
    // Pressing the key held beforehand may itself have requested the interrupt, so IF is cleared
    // just before the press under test.
    mem_io[io_if] = 0x00;
    io_key_press(c.pressed, 1);
    EXPECT_EQ(mem_io[io_if], c.requests ? 0x10 : 0x00);
  }
}

struct selection_case {
  const char* name;
  uint8_t p1_before, p1_after;
  int held;
  bool requests;
};

// A change of selection that shows a held key pulls its line low, as a press does.
const selection_case selection_cases[] = {
    {"buttons to directions with Up held", 0x10, 0x20, up, true},
    {"nothing to buttons with Start held", 0x30, 0x10, start, true},
    {"directions to both with B held", 0x20, 0x00, b, true},
    {"both to directions with Left held", 0x00, 0x20, left, false},
    {"directions to buttons with Right held", 0x20, 0x10, right, false},
    {"to nothing", 0x20, 0x30, down, false},
};

// With Up held, going from 0x10 to 0x20 turns the low nibble from 0xF to 0xB: bit 2 falls and
// requests the interrupt.
TEST_F(JoypadInterruptTest, Joypad_SelectionShowingAHeldKeyRequestsInterrupt4) {
  for (const selection_case& c : selection_cases) {
    SCOPED_TRACE(c.name);
    for (int line = 0; line < 8; ++line) io_key_press(line, 0);
    mem_writeb(0xFF00, c.p1_before);
    io_key_press(c.held, 1);
    mem_io[io_if] = 0x00;
    mem_writeb(0xFF00, c.p1_after);
    EXPECT_EQ(mem_io[io_if], c.requests ? 0x10 : 0x00);
  }
}

TEST_F(JoypadInterruptTest, Joypad_ReleaseRequestsNothing) {
  mem_writeb(0xFF00, 0x20);
  io_key_press(up, 1);
  mem_io[io_if] = 0x00;
  io_key_press(up, 0);
  EXPECT_EQ(mem_io[io_if], 0x00);
}

}  // namespace
